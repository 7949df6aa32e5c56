/*
 * Checks, by pixels, the shape, size and placement of the pictures drawn by the icon and avatar
 * windows. Each row plants solid PNGs where the windows find cached pictures, or serves one from a
 * ConsolePeer for the console background, and paints exactly one of them in the marker colour. It
 * then builds and shows the window and grabs what the panel draws on. markerBox finds the marker's
 * bounding box, whose width over height must be within 3 % of the row's aspect. The box must also
 * nearly fill one dimension of the grab, with opposite margins equal within 2 pixels.
 */
#include "core/BackgroundFetch.h"
#include "core/ProfileRecord.h"
#include "gui/ChangeAvatarWin.h"
#include "gui/ChangeIconWindow.h"
#include "gui/FilePicker.h"
#include "gui/PanelPicture.h"
#include "support/ConsolePeer.h"
#include "support/TestDataDir.h"

#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

#include <memory>

// Every picture panel draws its picture in the picture's own shape (a chosen one in the shape the
// run makes of it), centred, with the panel's background beside it.
namespace {

// A colour none of the window's own pictures has: where it shows, the picture is.
const QColor kMarker(250, 20, 210);
// These folders sit under the test data directory. The test plants cached pictures there, named
// after the entry or account id each window is given.
const QString kIcons = QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/");
const QString kProfiles = QStringLiteral("Data/prxUserMeta/Tarnhold/metaprodata/");

// Writes a w by h PNG of one colour at relative under the data folder, making its parent folders.
// It returns the absolute path so the path can also be handed to FilePicker. A failed write ends
// the test process through qFatal.
QString solid(const TestDataDir& data, const QString& relative, int w, int h, const QColor& colour = kMarker)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = data.file(relative);
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path, "PNG"))
        qFatal("can't write %s", qPrintable(path));
    return path;
}

// The rectangle the marker colour covers in a drawn widget; empty when it shows nowhere.
QRect markerBox(const QImage& drawn)
{
    // Converting first means pixelColor reads plain RGB whatever format the grab came in.
    const QImage image = drawn.convertToFormat(QImage::Format_RGB32);
    // Starts as a null QRect. Uniting it with the first 1×1 pixel rectangle gives that rectangle,
    // and each later match widens it.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as marker when each channel is within 23 of the marker's, so slightly
            // shifted pixels still count.
            if (qAbs(c.red() - kMarker.red()) < 24 && qAbs(c.green() - kMarker.green()) < 24 &&
                qAbs(c.blue() - kMarker.blue()) < 24)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The widget alone, its children left out: what the window itself paints behind them.
QImage windowAlone(QWidget* window)
{
    // The image is filled white first, then only the window's background is rendered, so child
    // widgets can neither cover nor add to the picture.
    QImage image(window->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    window->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

} // namespace

class TestPanels : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        FilePicker::resetForTesting();
        Ui_ChangeIconWindow::setBackgroundDelayForTesting(0);
    }

    // Three shapes times six panels give 18 rows, named like console icon, landscape.
    void pictureKeepsItsShape_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("aspect"); // of the drawn picture
        const QList<QPair<const char*, QSize>> shapes{
            {"square", {600, 600}}, {"landscape", {1200, 600}}, {"portrait", {600, 1200}}};
        for (const auto& shape : shapes) {
            const int w = shape.second.width();
            const int h = shape.second.height();
            // The source's own aspect: 1.0 for square, 2.0 for 1200×600 and 0.5 for 600×1200.
            const double own = double(w) / h;
            auto row = [&](const char* panel, double aspect) {
                QTest::addRow("%s, %s", panel, shape.first) << QString::fromLatin1(panel) << w << h << aspect;
            };
            // What the console has is drawn in its own shape; a chosen picture as the run frames it.
            row("console icon", own);
            // A chosen picture is expected at 1.0 whatever its source shape.
            row("chosen icon", 1.0);
            row("console avatar", own);
            row("chosen avatar", 1.0);
            row("original avatar", own);
            row("console background", own);
        }
    }
    void pictureKeepsItsShape()
    {
        QFETCH(QString, panel);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, aspect);
        TestDataDir data;
        QWidget window;
        QWidget* drawnOn = nullptr;
        PanelPicture* picture = nullptr;
        std::unique_ptr<ConsolePeer> peer;
        Ui_ChangeIconWindow* icons = nullptr;

        // The icon rows and the console background use the icon window; every avatar row uses the
        // avatar window.
        if (panel.contains(QLatin1String("icon")) || panel == QLatin1String("console background")) {
            // A closed port means the window finds no console unless this row starts a peer.
            QString port = ConsolePeer::closedPort();
            if (panel == QLatin1String("console background")) {
                peer = std::make_unique<ConsolePeer>();
                QVERIFY2(peer->isReady(), qPrintable(peer->error()));
                // The console's picture is twice the row's size in each direction, so its aspect
                // is still the row's own.
                QImage pic(w * 2, h * 2, QImage::Format_RGB32);
                pic.fill(kMarker);
                QVERIFY(pic.save(peer->file(QStringLiteral("user/appmeta/CUSA00001/pic1.png")), "PNG"));
                port = peer->portText();
            }
            // Only the console-icon row paints the cached icon in the marker colour, at the row's
            // size. The other rows get a 512×512 green icon that markerBox ignores.
            const bool marked = panel == QLatin1String("console icon");
            solid(data, QStringLiteral("%1CUSA00001.png").arg(kIcons), marked ? w : 512, marked ? h : 512,
                  marked ? kMarker : QColor(20, 90, 40));
            icons = new Ui_ChangeIconWindow(&window);
            icons->setupUi(&window, QStringLiteral("127.0.0.1"), port, {{"CUSA00001", "Astral Tide"}},
                           QStringLiteral("DejaVu Sans"), data.file(QStringLiteral("pictures")), data.path(),
                           QStringLiteral("False"), {}, 1920, 1080);
            window.show();
            // Waits until the window is active, so it has been shown before any grab.
            QVERIFY(QTest::qWaitForWindowActive(&window));
            picture = icons->iconPanel;
            drawnOn = icons->Icon;
            if (panel == QLatin1String("chosen icon")) {
                // The picker returns a marker PNG of the row's shape, and the click stores its
                // path in changeIconPath.
                FilePicker::setNextAnswer(solid(data, QStringLiteral("pictures/chosen.png"), w, h));
                QTest::mouseClick(icons->ChangeIcon_btn, Qt::LeftButton);
                QCOMPARE(icons->changeIconPath, data.file(QStringLiteral("pictures/chosen.png")));
            }
        } else {
            const QString id = QStringLiteral("0x10000001");
            // The panel of the row gets the marker picture of the row's shape; the other a plain one.
            auto cached = [&](const QString& name, bool marked) {
                solid(data, QStringLiteral("%1%2").arg(kProfiles, name), marked ? w : 440, marked ? h : 440,
                      marked ? kMarker : QColor(20, 90, 40));
            };
            cached(id + QStringLiteral(".png"), panel == QLatin1String("console avatar"));
            cached(id + QStringLiteral("Original.png"), panel == QLatin1String("original avatar"));
            // A profile record for the same id is written next to the cached pictures.
            data.write(
                QStringLiteral("%1%2.json").arg(kProfiles, id),
                ProfileRecord::encode(ProfileRecord::renameRecord(QStringLiteral("Ann"), QStringLiteral("Lee"))));
            auto* avatars = new Ui_ChangeAvatarWin(&window);
            avatars->setupUi(&window, {id}, QStringLiteral("127.0.0.1"), ConsolePeer::closedPort(), 1920, 1080);
            window.show();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            // The original-avatar row reads originalPanel and grabs Originalcon; the other avatar
            // rows use avatarPanel drawn on ChangeAvatar.
            picture = panel == QLatin1String("original avatar") ? avatars->originalPanel : avatars->avatarPanel;
            drawnOn = panel == QLatin1String("original avatar") ? avatars->Originalcon : avatars->ChangeAvatar;
            if (panel == QLatin1String("chosen avatar")) {
                FilePicker::setNextAnswer(solid(data, QStringLiteral("pictures/chosen.png"), w, h));
                QTest::mouseClick(avatars->Change_btn, Qt::LeftButton);
                // An enabled ResizeUpload_btn shows the pick was taken.
                QVERIFY(avatars->ResizeUpload_btn->isEnabled());
            }
        }

        QImage drawn;
        if (panel == QLatin1String("console background")) {
            // Fetched from the console, then drawn behind the whole window.
            QTRY_VERIFY_WITH_TIMEOUT(!icons->consoleBackground().isNull(), 20000);
            drawnOn = &window;
            drawn = windowAlone(&window);
        } else {
            // Retries until the panel holds a picture, since loading may finish after the window
            // shows.
            QTRY_VERIFY(!picture->image().isNull());
            // The focus ring would cover the picture's edges.
            drawnOn->clearFocus();
            drawn = drawnOn->grab().toImage();
        }
        const QRect box = markerBox(drawn);
        QVERIFY2(!box.isEmpty(), qPrintable(panel));
        // For example, a landscape row drawn at 400×200 gives 2.0, and 2.0 / 2.0 − 1 = 0 is within
        // the 3 % allowed.
        const double shown = double(box.width()) / box.height();
        QVERIFY2(qAbs(shown / aspect - 1) < 0.03,
                 qPrintable(QStringLiteral("%1x%2 drawn, %3 wanted").arg(box.width()).arg(box.height()).arg(aspect)));
        // As large as the panel allows, and centred in it.
        const QSize area = drawn.size();
        // At least one side of the box must reach within 4 pixels of the grab's size.
        QVERIFY2(box.width() >= area.width() - 4 || box.height() >= area.height() - 4,
                 qPrintable(QStringLiteral("%1x%2 drawn in %3x%4")
                                .arg(box.width())
                                .arg(box.height())
                                .arg(area.width())
                                .arg(area.height())));
        // right() is inclusive, so the right margin is width − 1 − right(). For example, a
        // 100-wide grab with the box from 10 to 89 has margins of 10 and 10.
        QVERIFY(qAbs(box.left() - (area.width() - 1 - box.right())) <= 2);
        QVERIFY(qAbs(box.top() - (area.height() - 1 - box.bottom())) <= 2);
    }

    // What an empty panel shows: nothing of a picture.
    void nothingShowsNoPicture()
    {
        TestDataDir data;
        QWidget window;
        solid(data, QStringLiteral("%1CUSA00001.png").arg(kIcons), 512, 512);
        auto* icons = new Ui_ChangeIconWindow(&window);
        icons->setupUi(&window, QStringLiteral("127.0.0.1"), ConsolePeer::closedPort(), {{"CUSA00001", "Astral Tide"}},
                       QStringLiteral("DejaVu Sans"), data.path(), data.path(), QStringLiteral("False"), {}, 1920,
                       1080);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The cached icon is in the marker colour here, so the marker must show first; only then
        // can showNothing be seen to remove it.
        QTRY_VERIFY(!markerBox(icons->Icon->grab().toImage()).isEmpty());
        icons->iconPanel->showNothing();
        // After showNothing the panel holds no image, and the marker shows nowhere in the grab.
        QVERIFY(icons->iconPanel->image().isNull());
        QVERIFY(markerBox(icons->Icon->grab().toImage()).isEmpty());
    }
};

QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
