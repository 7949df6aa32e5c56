#include "core/WholeFile.h"
#include "gui/ChangeIconWindow.h"
#include "gui/ConfirmWindow.h"
#include "gui/FilePicker.h"
#include "gui/FramingChoice.h"
#include "gui/IPortWindow.h"
#include "gui/PanelPicture.h"
#include "gui/Progress.h"
#include "platform/ImageLib.h"
#include "support/ConsolePeer.h"
#include "support/EditorSession.h"
#include "support/ImageHeader.h"
#include "support/PictureDiff.h"
#include "support/PictureKinds.h"
#include "support/TestDataDir.h"

#include <QComboBox>
#include <QDirIterator>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtDebug>
#include <QtTest>

namespace {

const QString kTitle = QStringLiteral("user/appmeta/CUSA00001/");

QStringList folderNames(const ConsolePeer& peer, const QString& folder)
{
    return QDir(peer.file(folder)).entryList(QDir::Files, QDir::Name);
}

// From "Connect PS4" to the confirm dialog, the way a user does it.
struct Session : EditorSession {
    explicit Session(const ConsolePeer& peer) : EditorSession(peer, QStringLiteral("pictures")) {}
    QString picture(int w, int h)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, 128, 255));
        const QString path = data.file(QStringLiteral("pictures/%1x%2.png").arg(w).arg(h));
        image.save(path, "PNG");
        return path;
    }
    void show(const QString& id)
    {
        editor->GameTitles->setCurrentIndex(editor->imgs.indexOf(id + QStringLiteral(".png")));
        QTest::mouseClick(editor->Select_btn, Qt::LeftButton);
    }
    // The confirm dialog for the choices, still asking.
    Ui_ConfirmWindow* open(const QString& icon, const QString& bg)
    {
        if (!icon.isEmpty()) {
            FilePicker::setNextAnswer(icon);
            QTest::mouseClick(editor->ChangeIcon_btn, Qt::LeftButton);
        }
        if (!bg.isEmpty()) {
            FilePicker::setNextAnswer(bg);
            QTest::mouseClick(editor->bg_change_browse_btn, Qt::LeftButton);
        }
        QTest::mouseClick(editor->Submit_btn, Qt::LeftButton);
        return editor->confirm.form<Ui_ConfirmWindow>();
    }
    // The confirm dialog for the choices, after its run.
    Ui_ConfirmWindow* submit(const QString& icon, const QString& bg)
    {
        auto* confirm = open(icon, bg);
        if (confirm)
            run(confirm);
        return confirm;
    }
    // The Restore original dialog for the title shown, after its run.
    Ui_ConfirmWindow* restore()
    {
        QTest::mouseClick(editor->Restore_btn, Qt::LeftButton);
        auto* confirm = editor->confirm.form<Ui_ConfirmWindow>();
        if (confirm)
            run(confirm);
        return confirm;
    }
    // Yes, and the run to its end: it works on its own thread while the dialog shows it.
    static void run(Ui_ConfirmWindow* confirm)
    {
        QTest::mouseClick(confirm->Yes, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([confirm] { return !confirm->busy(); }, 60000));
    }
    QByteArray log() const { return data.read(QStringLiteral("Logs.txt")); }
    QString originals(const QString& id) const
    {
        return data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/originals/") + id);
    }
};

const QString kRed = QStringLiteral("font: 10pt; color: rgb(255, 120, 120);");

// Every aside file a write left anywhere below a folder: a whole write leaves none.
QStringList asideFiles(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (WholeFile::isAsideName(it.fileName()))
            found << path;
    }
    return found;
}

// The Ok button shows only once raised above the backdrop.
bool okShown(const Ui_ConfirmWindow* c)
{
    const QObjectList stack = c->dialog->children();
    return c->Ok->isVisible() && stack.indexOf(c->Ok) > stack.indexOf(static_cast<QObject*>(c->graphicsView));
}

QStringList stores(const ConsolePeer& peer)
{
    return peer.commands().filter(QRegularExpression(QStringLiteral("^STOR ")));
}

// A small title: an icon, its DDS, two numbered variants and one picture, copied from the
// standard title so every file has its own bytes.
const QString kSmall = QStringLiteral("CUSA00005");
const QString kSmallFolder = QStringLiteral("user/appmeta/CUSA00005/");
const QStringList kSmallFiles{"icon0.png", "icon0.dds", "icon0_01.png", "icon0_02.png", "pic1.png"};

// The files of a folder; in a kept folder, the copies without the record beside them.
QMap<QString, QByteArray> folderBytes(const QString& folder)
{
    QMap<QString, QByteArray> bytes;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (name == QLatin1String("kept.json"))
            continue;
        QFile f(folder + QLatin1Char('/') + name);
        bytes.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable"));
    }
    return bytes;
}

// A title folder holding the named files, copied from the standard title.
QMap<QString, QByteArray> addTitle(const ConsolePeer& peer, const QString& folder, const QStringList& files)
{
    if (!QDir().mkpath(peer.file(folder)))
        qFatal("can't make %s", qPrintable(folder));
    for (const QString& name : files) {
        if (!QFile::copy(peer.file(kTitle + name), peer.file(folder + name)))
            qFatal("can't copy %s", qPrintable(name));
    }
    return folderBytes(peer.file(folder));
}

QMap<QString, QByteArray> addSmallTitle(const ConsolePeer& peer)
{
    return addTitle(peer, kSmallFolder, kSmallFiles);
}

// The transfers the console was asked for after the first `mark` commands, in the order they came,
// on every connection: a run fetches the originals it keeps on a connection of their own.
QStringList transfersSince(const ConsolePeer& peer, int mark)
{
    return peer.commands().mid(mark).filter(QRegularExpression(QStringLiteral("^(RETR|STOR) ")));
}

// The file a later run's console check downloads: the smallest of those last sent, the first by
// name among equals.
QString smallestSent(const ConsolePeer& peer, const QString& folder, QStringList names)
{
    names.sort();
    QString smallest;
    for (const QString& name : names) {
        if (smallest.isEmpty() || peer.read(folder + name).size() < peer.read(folder + smallest).size())
            smallest = name;
    }
    return smallest;
}

QStringList prefixed(const QString& command, const QStringList& names)
{
    QStringList lines;
    for (const QString& name : names)
        lines << command + name;
    return lines;
}

// Each transfer of a binary file, as the console sees it: the type, a passive port, the command.
QStringList binaryTransfers(const QString& command, const QStringList& names)
{
    QStringList lines;
    for (const QString& name : names)
        lines << QStringLiteral("TYPE I") << QStringLiteral("PASV") << command + name;
    return lines;
}

// A file the console got, decoded by the application's own library (DDS included).
QImage sent(const ConsolePeer& peer, const TestDataDir& data, const QString& remote)
{
    const QString copy = data.file(QStringLiteral("sent-") + QFileInfo(remote).fileName());
    QFile file(copy);
    if (!file.open(QIODevice::WriteOnly))
        return QImage();
    file.write(peer.read(remote));
    file.close();
    return ImageLib::Image::open(copy, ImageLib::Accept::PicturesOrDds).toQImage();
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Every value each bar of a confirm dialog takes from now on.
struct BarValues {
    QStringList validation, convertion, sending;
    QObject context;

    explicit BarValues(const Ui_ConfirmWindow* c)
    {
        record(c->CheckingBar, validation);
        record(c->ResizingBar, convertion);
        record(c->UploadingBar, sending);
    }
    void record(QProgressBar* bar, QStringList& values)
    {
        QObject::connect(bar, &QProgressBar::valueChanged, &context,
                         [&values](int v) { values << QString::number(v); });
    }
};

bool strictlyRising(const QStringList& values)
{
    for (int i = 1; i < values.size(); ++i) {
        if (values.at(i).toInt() <= values.at(i - 1).toInt())
            return false;
    }
    return true;
}

} // namespace

class TestIconRun : public QObject {
    Q_OBJECT
private slots:
    // The caching animation is not what these tests look at.
    void initTestCase()
    {
        Progress::setPauseForTesting(0);
        // The dialogues checked here are the runs' alone: the editor fetches no background.
        Ui_ChangeIconWindow::setBackgroundDelayForTesting(-1);
    }

    void everyPresentVariantIsReplaced()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QStringList before = folderNames(peer, kTitle);
        Session s(peer);
        QVERIFY(s.editor);
        QCOMPARE(s.editor->GameID->text(), QStringLiteral("CUSA00001"));

        Ui_ConfirmWindow* confirm = s.submit(s.picture(1024, 1024), s.picture(1920, 1080));
        QVERIFY(confirm);

        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
        QVERIFY2(confirm->Statement->text().startsWith(QLatin1String("You're all set.")),
                 qPrintable(confirm->Statement->text() + s.log()));
        QVERIFY(okShown(confirm) && confirm->Ok->isEnabled());
        QVERIFY(!confirm->Yes->isVisible() && !confirm->No->isVisible());
        for (QProgressBar* bar : {confirm->CheckingBar, confirm->ResizingBar, confirm->UploadingBar})
            QCOMPARE(bar->value(), 100);

        // The upload order, each name only if the folder held it.
        QStringList order{"STOR icon0.png", "STOR icon0.dds"};
        for (int n = 1; n <= 41; ++n) {
            const QString base = QStringLiteral("icon0_%1").arg(n, 2, 10, QLatin1Char('0'));
            order << "STOR " + base + ".png"
                  << "STOR " + base + ".dds";
        }
        order << "STOR pic0.png"
              << "STOR pic1.png"
              << "STOR pic0.dds"
              << "STOR pic1.dds";
        QCOMPARE(stores(peer), order);
        QCOMPARE(folderNames(peer, kTitle), before); // nothing made that the folder didn't hold

        for (const QString& name : before) {
            const ImageHeader h = imageHeader(peer.read(kTitle + name));
            const bool pic = name.startsWith(QLatin1String("pic"));
            if (name.endsWith(QLatin1String(".png"))) {
                QCOMPARE(h.magic, QByteArray("PNG"));
                QCOMPARE(h.depth, 8);
            } else if (name.endsWith(QLatin1String(".dds"))) {
                QCOMPARE(h.fourCC, QByteArray("DXT1"));
            } else {
                continue;
            }
            QCOMPARE(QSize(h.width, h.height), pic ? QSize(1920, 1080) : QSize(512, 512));
        }
        QCOMPARE(s.data.read("Data/prxUserMeta/Tarnhold/metadata/CUSA00001.png"), peer.read(kTitle + "icon0.png"));
        QVERIFY(!QFile::exists(s.data.file("Data/prxUserMeta/Tarnhold/icon0.png"))); // moved into the cache
        QVERIFY(QFile::exists(s.data.file("Data/prxUserMeta/Tarnhold/icon0_41.dds")));
        QCOMPARE(s.log(), QByteArray());
    }

    // A wide icon, red on its left half and blue on its right: Fill with the crop moved to the left
    // edge (arrow keys in the preview) makes every variant from the left square, all red.
    void fillMovedToTheLeftReachesEveryVariant()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        addSmallTitle(peer);
        Session s(peer);
        s.show(kSmall);
        QImage wide(1024, 512, QImage::Format_RGB32);
        wide.fill(qRgb(20, 40, 220));
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x)
                wide.setPixel(x, y, qRgb(220, 20, 20));
        const QString path = s.data.file(QStringLiteral("pictures/wide.png"));
        QVERIFY(wide.save(path, "PNG"));
        FilePicker::setNextAnswer(path);
        QTest::mouseClick(s.editor->ChangeIcon_btn, Qt::LeftButton);
        QVERIFY(s.editor->iconFraming->row->isVisible());
        QVERIFY(s.editor->iconFraming->fill->isChecked());
        s.editor->Icon->setFocus();
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(s.editor->Icon, Qt::Key_Left);
        QCOMPARE(s.editor->iconFraming->framing().offset, 0.0);
        QCOMPARE(s.editor->GameID->text(), kSmall); // Left moved the crop, not the title
        QTest::mouseClick(s.editor->Submit_btn, Qt::LeftButton);
        Ui_ConfirmWindow* confirm = s.editor->confirm.form<Ui_ConfirmWindow>();
        QVERIFY(confirm);
        Session::run(confirm);
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);

        for (const QString name : {"icon0.png", "icon0_01.png", "icon0_02.png", "icon0.dds"}) {
            const QString copy = s.data.file(QStringLiteral("sent-") + name);
            QFile file(copy);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(peer.read(kSmallFolder + name));
            file.close();
            const QImage image = ImageLib::Image::open(copy, ImageLib::Accept::PicturesOrDds).toQImage();
            QCOMPARE(image.size(), QSize(512, 512));
            for (const QPoint& p : {QPoint(10, 10), QPoint(256, 256), QPoint(500, 500), QPoint(500, 10)}) {
                const QRgb c = image.pixel(p);
                QVERIFY2(qRed(c) > 180 && qBlue(c) < 80, qPrintable(QStringLiteral("%1 at %2,%3: %4,%5,%6")
                                                                        .arg(name)
                                                                        .arg(p.x())
                                                                        .arg(p.y())
                                                                        .arg(qRed(c))
                                                                        .arg(qGreen(c))
                                                                        .arg(qBlue(c))));
            }
        }
        QCOMPARE(peer.read(kSmallFolder + "pic1.png").isEmpty(), false);
    }

    // A transparent icon on the bar colour the user picked and a sideways phone photo, as the
    // console gets them: opaque, upright, the same in the PNG and the DDS,
    // and as the editor's previews showed them.
    void picturesReachTheConsoleAsShown()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        addSmallTitle(peer);
        Session s(peer);
        s.show(kSmall);
        // Opaque red on the left, transparent on the right.
        QImage icon(600, 600, QImage::Format_ARGB32);
        icon.fill(qRgba(0, 0, 255, 0));
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 300; ++x)
                icon.setPixel(x, y, qRgb(220, 20, 20));
        const QString iconPath = s.data.file(QStringLiteral("pictures/transparent.png"));
        QVERIFY(icon.save(iconPath, "PNG"));
        // Upright 1920x1080, stored as a phone held upright stores it: 1080 wide as stored, too narrow.
        const QString bgPath = s.data.file(QStringLiteral("pictures/sideways.jpg"));
        QFile bg(bgPath);
        QVERIFY(bg.open(QIODevice::WriteOnly));
        bg.write(
            PictureKinds::jpegWithOrientation(PictureKinds::stored(PictureKinds::quadrants(QSize(1920, 1080)), 6), 6));
        bg.close();

        FilePicker::setNextAnswer(iconPath);
        QTest::mouseClick(s.editor->ChangeIcon_btn, Qt::LeftButton);
        QTRY_VERIFY(s.editor->iconFraming->transparent());
        QVERIFY(s.editor->iconFraming->colour->isVisibleTo(s.editor->iconFraming->row->parentWidget()));
        const QRgb pad = qRgb(0, 160, 0);
        s.editor->iconFraming->setPad(pad);
        QTRY_VERIFY(!s.editor->iconPreview.isNull() &&
                    near(s.editor->iconPreview.pixel(s.editor->iconPreview.width() * 3 / 4, 10), pad, 2));
        FilePicker::setNextAnswer(bgPath);
        QTest::mouseClick(s.editor->bg_change_browse_btn, Qt::LeftButton);
        QVERIFY2(s.editor->bgImageChanged, "the picture is taken upright");
        QTRY_VERIFY(!s.editor->bgPreview.isNull());
        // Said once, the first time.
        const QString told = QStringLiteral("The picture has transparent parts");
        QCOMPARE(s.editor->logging.count(told), 1);
        const QImage iconPreview = s.editor->iconPreview;
        const QImage bgPreview = s.editor->bgPreview;

        QTest::mouseClick(s.editor->Submit_btn, Qt::LeftButton);
        Ui_ConfirmWindow* confirm = s.editor->confirm.form<Ui_ConfirmWindow>();
        QVERIFY(confirm);
        Session::run(confirm);
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);

        const QByteArray png = peer.read(kSmallFolder + "icon0.png");
        QCOMPARE(png.at(25), char(2)); // RGB: nothing transparent reaches the console
        for (const QString name : {"icon0.png", "icon0_01.png", "icon0.dds"}) {
            const QImage got = sent(peer, s.data, kSmallFolder + name);
            QCOMPARE(got.size(), QSize(512, 512));
            const int tolerance = name.endsWith(QLatin1String(".dds")) ? 10 : 2;
            QVERIFY2(near(got.pixel(100, 256), qRgb(220, 20, 20), tolerance), qPrintable(name));
            QVERIFY2(near(got.pixel(400, 256), pad, tolerance), qPrintable(name));
        }
        const QImage picture = sent(peer, s.data, kSmallFolder + "pic1.png");
        QCOMPARE(picture.size(), QSize(1920, 1080));
        for (const QPointF at : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)})
            QVERIFY(near(picture.pixel(int(at.x() * 1920), int(at.y() * 1080)),
                         PictureKinds::quadrantColour(at.x(), at.y()), 16));
        // The previews are what the console got, scaled down.
        const QImage icon0 = QImage::fromData(png);
        QVERIFY(meanDifference(iconPreview, icon0.scaled(iconPreview.size(), Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation)) < 3.0);
        QVERIFY(meanDifference(bgPreview, picture.scaled(bgPreview.size(), Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation)) < 3.0);
    }

    void externalTitleWithOnlyAnIcon()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Session s(peer);
        s.show(QStringLiteral("CUSA10001"));
        QCOMPARE(s.editor->Ex_In->text(), QStringLiteral("External"));
        Ui_ConfirmWindow* confirm = s.submit(s.picture(600, 600), QString());
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
        const QStringList sent = peer.commands();
        QVERIFY(sent.contains(QStringLiteral("CWD user/appmeta/external/CUSA10001")));
        QCOMPARE(stores(peer), (QStringList{"STOR icon0.png", "STOR icon0.dds"})); // pic1.png kept: no picture chosen
        QCOMPARE(imageHeader(peer.read("user/appmeta/external/CUSA10001/icon0.png")).width, 512);
    }

    void refusedStorIsReportedNotCelebrated()
    {
        ConsolePeer peer(QStringLiteral("standard"), {"--reply", "STOR icon0.png=553 Could not create file."});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QByteArray original = peer.read(kTitle + "icon0_01.png");
        Session s(peer);
        Ui_ConfirmWindow* confirm = s.submit(s.picture(512, 512), QString());

        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
        QVERIFY(okShown(confirm));
        QVERIFY(!confirm->Statement->text().contains(QLatin1String("all set")));
        QVERIFY(confirm->Statement->text().contains(QLatin1String("553 Could not create file.")));
        QVERIFY(confirm->UploadingBar->value() < 100);
        QCOMPARE(stores(peer), QStringList{"STOR icon0.png"}); // the rest is skipped
        QCOMPARE(peer.read(kTitle + "icon0_01.png"), original);
        // The line names the run, the title and the file, then the reason.
        QVERIFY(s.log().contains(" | _DEV ERROR: Icon run CUSA00001, STOR icon0.png: 553 Could not create file."));
    }

    void missingTitleFolderStopsBeforeAnything()
    {
        ConsolePeer peer(QStringLiteral("standard"), {"--reply", "CWD user/appmeta/CUSA00001=550 Invalid directory."});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Session s(peer);
        Ui_ConfirmWindow* confirm = s.submit(s.picture(512, 512), s.picture(1920, 1080));

        // Stopped at once, and said so: never a dialog left on its question.
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Stopped);
        QCOMPARE(confirm->Statement->text(), QStringLiteral("Stopped before sending anything: 550 Invalid directory."));
        QCOMPARE(confirm->Statement->styleSheet(), kRed);
        QVERIFY(okShown(confirm) && confirm->Ok->isEnabled());
        QCOMPARE(confirm->CheckingBar->value(), 10);
        QCOMPARE(stores(peer), QStringList());
        QVERIFY(
            s.log().contains(" | _DEV ERROR: Icon run CUSA00001, CWD user/appmeta/CUSA00001: 550 Invalid directory."));
    }

    // Before the first file goes up, the console's own copies of every file the run replaces are
    // kept, once; Restore original sends them back.
    void originalsAreKeptOnceAndRestored()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> console = addSmallTitle(peer);
        Session s(peer);
        s.show(kSmall);
        QCOMPARE(s.editor->GameID->text(), kSmall);
        QVERIFY(!s.editor->Restore_btn->isEnabled());

        int mark = peer.commands().size();
        Ui_ConfirmWindow* confirm = s.submit(s.picture(1024, 1024), s.picture(1920, 1080));
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
        const QStringList sent{"icon0.png", "icon0.dds", "icon0_01.png", "icon0_02.png", "pic1.png"};
        // Every original is kept before the first file goes up; they came on a connection of
        // their own while the run made its files.
        QCOMPARE(transfersSince(peer, mark), prefixed("RETR ", sent) + prefixed("STOR ", sent));
        QCOMPARE(peer.commandsByConnection().last().filter(QRegularExpression(QStringLiteral("^(RETR|STOR) "))),
                 prefixed("RETR ", sent));
        QCOMPARE(folderBytes(s.originals(kSmall)), console);
        for (const QString& name : sent)
            QVERIFY2(peer.read(kSmallFolder + name) != console.value(name), qPrintable(name));
        QCOMPARE(
            confirm->Statement->text(),
            "You're all set. Thanks for using Orvelle, from the Orvelle project. The console's originals are kept in " +
                s.originals(kSmall) + ".");
        QVERIFY(s.editor->Restore_btn->isEnabled());

        // A second run keeps nothing more and leaves the kept files alone (the picture is still on
        // show, so it is sent again); it only checks that the console holds what was sent last.
        QString checked = smallestSent(peer, kSmallFolder, sent);
        mark = peer.commands().size();
        confirm = s.submit(s.picture(600, 600), QString());
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
        QCOMPARE(transfersSince(peer, mark), QStringList{"RETR " + checked} + prefixed("STOR ", sent));
        QCOMPARE(folderBytes(s.originals(kSmall)), console);
        QCOMPARE(confirm->Statement->text(),
                 QStringLiteral("You're all set. Thanks for using Orvelle, from the Orvelle project."));

        checked = smallestSent(peer, kSmallFolder, sent);
        mark = peer.commands().size();
        QTest::mouseClick(s.editor->Restore_btn, Qt::LeftButton);
        confirm = s.editor->confirm.form<Ui_ConfirmWindow>();
        QVERIFY(confirm);
        QCOMPARE(confirm->Statement->text(), "Restore the console's original files for " + kSmall + " (Unknown)?");
        QStringList validation, convertion, sending;
        QObject::connect(confirm->CheckingBar, &QProgressBar::valueChanged,
                         [&](int v) { validation << QString::number(v); });
        QObject::connect(confirm->ResizingBar, &QProgressBar::valueChanged,
                         [&](int v) { convertion << QString::number(v); });
        QObject::connect(confirm->UploadingBar, &QProgressBar::valueChanged,
                         [&](int v) { sending << QString::number(v); });
        Session::run(confirm);

        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
        QCOMPARE(confirm->Statement->text(), QStringLiteral("Restored. Give it some time & the console will show it."));
        QCOMPARE(confirm->Statement->styleSheet(), QStringLiteral("font: 10pt; color: rgb(5, 255, 20);"));
        QVERIFY(okShown(confirm) && confirm->Ok->isEnabled());
        QCOMPARE(transfersSince(peer, mark), QStringList{"RETR " + checked} + prefixed("STOR ", console.keys()));
        QCOMPARE(folderBytes(peer.file(kSmallFolder)), console);
        QCOMPARE(validation, (QStringList{"10", "100"}));
        QCOMPARE(convertion, QStringList{"100"});
        QCOMPARE(sending, (QStringList{"20", "40", "60", "80", "100"}));
        // The editor shows the title afresh, with the console's icon; the kept files stay.
        QCOMPARE(s.data.read("Data/prxUserMeta/Tarnhold/metadata/CUSA00005.png"), console.value("icon0.png"));
        QVERIFY(s.editor->iconPanel->path().endsWith(QLatin1String("/metadata/CUSA00005.png")));
        QVERIFY(s.editor->changeIconPath.isEmpty() && !s.editor->bgImageChanged);
        QCOMPARE(folderBytes(s.originals(kSmall)), console);
        QVERIFY(s.editor->Restore_btn->isEnabled());
        QCOMPARE(s.log(), QByteArray());
    }

    // The originals come on a second connection while the run makes its files; a console that
    // takes one client at a time refuses it, and the run's own connection fetches them.
    void originalsWithoutASecondConnection()
    {
        ConsolePeer peer(QStringLiteral("standard"), {"--max-clients", "1"});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> console = addSmallTitle(peer);
        Session s(peer);
        s.show(kSmall);
        const int connections = peer.commandsByConnection().size();
        Ui_ConfirmWindow* confirm = s.submit(s.picture(1024, 1024), s.picture(1920, 1080));

        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
        QCOMPARE(folderBytes(s.originals(kSmall)), console);
        const QRegularExpression transfer(QStringLiteral("^(RETR|STOR) "));
        const QList<QStringList> sessions = peer.commandsByConnection().mid(connections);
        QCOMPARE(sessions.value(0).filter(transfer), prefixed("RETR ", kSmallFiles) + prefixed("STOR ", kSmallFiles));
        QCOMPARE(sessions.value(1).filter(transfer), QStringList());
        QCOMPARE(s.log(), QByteArray());
    }

    // A backup that can't be made stops the run before anything is sent, and leaves no file
    // in the backup that isn't whole.
    void failedBackupSendsNothing_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("dropped data connection")
            << QStringList{"--drop-data", "RETR icon0_01.png"}
            << "icon0_01.png: 426 Connection closed; transfer aborted" << QStringList{"icon0.dds", "icon0.png"};
        QTest::newRow("refused download") << QStringList{"--reply", "RETR icon0.dds=451 Local error in processing."}
                                          << "icon0.dds: 451 Local error in processing" << QStringList{"icon0.png"};
    }
    void failedBackupSendsNothing()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, reason);
        QFETCH(QStringList, kept);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> console = addSmallTitle(peer);
        Session s(peer);
        const QString root = s.data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/originals/"));
        s.show(kSmall);
        Ui_ConfirmWindow* confirm = s.submit(s.picture(512, 512), s.picture(1920, 1080));

        QCOMPARE(stores(peer), QStringList());
        QCOMPARE(folderBytes(peer.file(kSmallFolder)), console);
        const QString statement =
            "Couldn't back up the console's files: " + QString(reason).replace("%1", root) + ". Nothing was sent.";
        QCOMPARE(confirm->Statement->text(), statement);
        QCOMPARE(confirm->Statement->styleSheet(), QStringLiteral("font: 10pt; color: rgb(255, 120, 120);"));
        QVERIFY(okShown(confirm));
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Stopped);
        QVERIFY(s.log().contains(" | _DEV ERROR: Icon run " + kSmall.toUtf8() +
                                 ", keeping the console's originals: " + QString(reason).replace("%1", root).toUtf8()));
        // Only whole copies, and only of files downloaded before the failure, with their record.
        QCOMPARE(QDir(s.originals(kSmall)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 kept + QStringList{"kept.json"});
        for (const QString& name : kept)
            QCOMPARE(s.data.read("Data/prxUserMeta/Tarnhold/originals/CUSA00005/" + name), console.value(name));
        QCOMPARE(s.editor->Restore_btn->isEnabled(), !kept.isEmpty());
    }

    // The console empties a file as its STOR begins: a run that stops at its fifth file puts the
    // four before it (and the fifth, when its transfer had begun) back from the kept copies, so
    // the title's folder ends byte for byte as it was, and the statement quotes the console.
    void stoppedRunPutsTheTitleBack_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("putBack"); // how many STORs put files back
        QTest::newRow("refused") << QStringList{"--reply", "STOR#5=502 Command not implemented."}
                                 << "502 Command not implemented" << 4;
        QTest::newRow("disk full after the data")
            << QStringList{"--late-reply", "STOR#5=451 Local error in processing."} << "451 Local error in processing"
            << 5;
        QTest::newRow("connection dropped")
            << QStringList{"--drop-data", "STOR#5"} << "426 Connection closed; transfer aborted" << 5;
    }
    void stoppedRunPutsTheTitleBack()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, reason);
        QFETCH(int, putBack);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> before = folderBytes(peer.file(kTitle));
        Session s(peer);
        Ui_ConfirmWindow* confirm = s.submit(s.picture(512, 512), s.picture(1920, 1080));
        QVERIFY(confirm);

        const QStringList stored = stores(peer);
        QCOMPARE(stored.size(), 5 + putBack);
        QCOMPARE(stored.mid(5), stored.mid(0, putBack)); // the same names, in the order sent
        QCOMPARE(folderBytes(peer.file(kTitle)), before);
        QCOMPARE(confirm->Statement->text(), "Sending stopped at " + stored.at(4).mid(5) + ": " + reason +
                                                 ". The files already sent were put back.");
        QCOMPARE(confirm->Statement->styleSheet(), QStringLiteral("font: 10pt; color: rgb(255, 120, 120);"));
        QVERIFY(okShown(confirm) && confirm->Ok->isEnabled());
        // The editor shows the console's icon again.
        QCOMPARE(s.data.read("Data/prxUserMeta/Tarnhold/metadata/CUSA00001.png"), before.value("icon0.png"));
    }

    // The whole dialogue of one run, as the console sees it: the folder's listing in text mode,
    // then, the first time only, the console's own files fetched, then one binary STOR per file.
    void theRunsWholeDialogue()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        addSmallTitle(peer);
        Session s(peer);
        s.show(kSmall);
        const QStringList login{"USER anonymous", "PASS anonymous@", "CWD " + kSmallFolder.chopped(1)};
        const QStringList opening = login + QStringList{"TYPE A", "PASV", "LIST"};
        const QStringList icons{"icon0.png", "icon0.dds", "icon0_01.png", "icon0_02.png"};

        // The run's own connection sends; the originals come on a second one, opened once the
        // listing names them.
        Ui_ConfirmWindow* confirm = s.submit(s.picture(1024, 1024), QString());
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
        QCOMPARE(confirm->image, ImageLib::bindingName());
        QList<QStringList> sessions = peer.commandsByConnection();
        QCOMPARE(sessions.value(sessions.size() - 2), opening + binaryTransfers("STOR ", icons));
        QCOMPARE(sessions.last(), login + binaryTransfers("RETR ", icons));

        // The console check downloads the smallest file sent last (the run's own listing gave the
        // sizes); pic1.png is the one file not kept yet.
        const QString checked = smallestSent(peer, kSmallFolder, icons);
        confirm = s.submit(s.picture(600, 600), s.picture(1920, 1080));
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
        sessions = peer.commandsByConnection();
        QCOMPARE(sessions.value(sessions.size() - 2), opening + binaryTransfers("RETR ", {checked}) +
                                                          binaryTransfers("STOR ", icons + QStringList{"pic1.png"}));
        QCOMPARE(sessions.last(), login + binaryTransfers("RETR ", {"pic1.png"}));
        QCOMPARE(s.log(), QByteArray());
    }

    // What the three bars show on their way, for what the user chose.
    void barsStepThroughTheRun_data()
    {
        QTest::addColumn<bool>("icon");
        QTest::addColumn<bool>("background");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("only a background") << false << true << QStringList{"pic1.png"};
        QTest::newRow("only an icon") << true << false
                                      << QStringList{"icon0.png", "icon0.dds", "icon0_01.png", "icon0_02.png"};
        QTest::newRow("both") << true << true
                              << QStringList{"icon0.png", "icon0.dds", "icon0_01.png", "icon0_02.png", "pic1.png"};
    }
    void barsStepThroughTheRun()
    {
        QFETCH(bool, icon);
        QFETCH(bool, background);
        QFETCH(QStringList, sent);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        addSmallTitle(peer);
        Session s(peer);
        s.show(kSmall);
        Ui_ConfirmWindow* confirm =
            s.open(icon ? s.picture(1024, 1024) : QString(), background ? s.picture(1920, 1080) : QString());
        QVERIFY(confirm);
        const BarValues bars(confirm);
        Session::run(confirm);
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
        QCOMPARE(stores(peer), prefixed("STOR ", sent));

        QCOMPARE(bars.validation, (QStringList{"10", "50", "95", "100"}));

        // Convertion: 1 once the listing is read; 10 once icon0 is made, then up with the numbered
        // variants, never past 44; 45 once the icon is done; 50 and 75 for the picture; 100.
        const QStringList head = icon ? QStringList{"1", "10"} : QStringList{"1"};
        const QStringList tail = background ? QStringList{"45", "50", "75", "100"} : QStringList{"45", "100"};
        QVERIFY2(bars.convertion.size() >= head.size() + tail.size(), qPrintable(bars.convertion.join(',')));
        QCOMPARE(bars.convertion.mid(0, head.size()), head);
        QCOMPARE(bars.convertion.mid(bars.convertion.size() - tail.size()), tail);
        const QStringList variants =
            bars.convertion.mid(head.size(), bars.convertion.size() - head.size() - tail.size());
        QCOMPARE(variants.isEmpty(), !icon);
        QVERIFY2(strictlyRising(QStringList{"10"} + variants + QStringList{"45"}), qPrintable(variants.join(',')));

        // Sending: 1 before the first file, a step per file sent, 100 at the end.
        QCOMPARE(bars.sending.size(), sent.size() + 2);
        QCOMPARE(bars.sending.first(), QStringLiteral("1"));
        QCOMPARE(bars.sending.last(), QStringLiteral("100"));
        QVERIFY2(strictlyRising(bars.sending), qPrintable(bars.sending.join(',')));
    }

    // A numbered variant from 10 up that can't be made is left out with a warning (its PNG) or
    // an error (its DDS) and the run goes on; icon0, variants 01 to 09 and the pictures can't be
    // done without: the run stops with an error line and nothing is sent. A folder in the work
    // folder, where the file must be written, is what makes it fail.
    void variantThatCantBeMade_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("background");
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QStringList>("sent"); // empty: the run stops
        QTest::addColumn<QByteArray>("level");
        const QByteArray warning(" | _DEV Warning: ");
        const QByteArray error(" | _DEV ERROR: ");
        QTest::newRow("PNG of variant 12") << QStringList{"icon0.png", "icon0_12.png", "icon0_13.png"} << false
                                           << "icon0_12.png" << QStringList{"icon0.png", "icon0_13.png"} << warning;
        QTest::newRow("DDS of variant 10") << QStringList{"icon0.png", "icon0_10.dds", "icon0_11.dds"} << false
                                           << "icon0_10.dds" << QStringList{"icon0.png", "icon0_11.dds"} << error;
        QTest::newRow("PNG of variant 09") << QStringList{"icon0.png", "icon0_09.png", "icon0_12.png"} << false
                                           << "icon0_09.png" << QStringList() << error;
        QTest::newRow("DDS of variant 01") << QStringList{"icon0.png", "icon0_01.dds", "icon0_12.png"} << false
                                           << "icon0_01.dds" << QStringList() << error;
        QTest::newRow("DDS of icon0") << QStringList{"icon0.png", "icon0.dds", "icon0_12.png"} << false << "icon0.dds"
                                      << QStringList() << error;
        QTest::newRow("picture PNG") << QStringList{"icon0.png", "icon0_12.png", "pic0.png"} << true << "pic0.png"
                                     << QStringList() << error;
        QTest::newRow("picture DDS") << QStringList{"icon0.png", "icon0_12.png", "pic0.dds"} << true << "pic0.dds"
                                     << QStringList() << error;
    }
    void variantThatCantBeMade()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, background);
        QFETCH(QString, blocked);
        QFETCH(QStringList, sent);
        QFETCH(QByteArray, level);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString folder = QStringLiteral("user/appmeta/CUSA00006/");
        const QMap<QString, QByteArray> console = addTitle(peer, folder, files);
        Session s(peer);
        s.show(QStringLiteral("CUSA00006"));
        QVERIFY(QDir().mkpath(s.data.file("Data/prxUserMeta/Tarnhold/" + blocked)));

        Ui_ConfirmWindow* confirm = s.submit(s.picture(512, 512), background ? s.picture(1920, 1080) : QString());

        QCOMPARE(stores(peer), prefixed("STOR ", sent));
        QVERIFY2(s.log().count('\n') == 1 && s.log().contains(level) && s.log().contains(blocked.toUtf8()),
                 s.log().constData());
        const QMap<QString, QByteArray> after = folderBytes(peer.file(folder));
        for (const QString& name : files)
            QCOMPARE(after.value(name) == console.value(name), !sent.contains(name));
        if (sent.isEmpty()) {
            // Stopped before anything went up, and said so in red, with Ok.
            QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Stopped);
            QCOMPARE(confirm->Statement->text(), "Stopped before sending anything: Couldn't write " +
                                                     s.data.file("Data/prxUserMeta/Tarnhold/" + blocked) +
                                                     ": Is a directory.");
            QCOMPARE(confirm->Statement->styleSheet(), kRed);
            QVERIFY(okShown(confirm) && confirm->Ok->isEnabled());
            QVERIFY(!confirm->Yes->isEnabled());
            QCOMPARE(confirm->UploadingBar->value(), 0);
            QVERIFY(!QFileInfo::exists(s.originals(QStringLiteral("CUSA00006")))); // nothing fetched either
        } else {
            QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
            QVERIFY(confirm->Statement->text().startsWith(QLatin1String("You're all set.")));
            QVERIFY(okShown(confirm));
        }
    }

    // The kept files went away after the title was shown: the restore says so and sends nothing.
    void restoreWithNothingKept()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> console = addSmallTitle(peer);
        Session s(peer);
        QVERIFY(QDir().mkpath(s.originals(kSmall)));
        s.data.write("Data/prxUserMeta/Tarnhold/originals/CUSA00005/icon0.png", console.value("icon0.png"));
        s.show(kSmall);
        QVERIFY(s.editor->Restore_btn->isEnabled());
        QVERIFY(QDir(s.originals(kSmall)).removeRecursively());

        Ui_ConfirmWindow* confirm = s.restore();
        QVERIFY(confirm);
        QCOMPARE(confirm->Statement->text(),
                 "Nothing to restore: no original file is kept in " + s.originals(kSmall) + "/");
        QCOMPARE(confirm->Statement->styleSheet(), QStringLiteral("font: 10pt; color: rgb(255, 120, 120);"));
        QVERIFY(okShown(confirm) && confirm->Ok->isEnabled());
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Stopped);
        QVERIFY(confirm->image.isEmpty()); // a restore converts nothing
        QCOMPARE(stores(peer), QStringList());
        QCOMPARE(folderBytes(peer.file(kSmallFolder)), console);
        QVERIFY(!s.editor->Restore_btn->isEnabled());
        QCOMPARE(s.log(), QByteArray());
    }

    // A STOR refused part-way through a restore: what went up stays, the rest is not sent, and
    // the dialog says what stopped it.
    void restoreStopsAtARefusedStor()
    {
        ConsolePeer peer(QStringLiteral("standard"), {"--reply", "STOR icon0.png=553 Could not create file."});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> console = addSmallTitle(peer);
        Session s(peer);
        // Kept by an earlier run: another title's files, so every byte tells where it came from.
        QVERIFY(QDir().mkpath(s.originals(kSmall)));
        const QStringList kept{"icon0.dds", "icon0.png", "icon0_01.png"};
        for (const QString& name : kept)
            s.data.write("Data/prxUserMeta/Tarnhold/originals/CUSA00005/" + name,
                         peer.read("user/appmeta/CUSA00004/" + name));
        const QMap<QString, QByteArray> keptBytes = folderBytes(s.originals(kSmall));
        const QByteArray cached = s.data.read("Data/prxUserMeta/Tarnhold/metadata/CUSA00005.png");
        s.show(kSmall);

        Ui_ConfirmWindow* confirm = s.restore();
        QVERIFY(confirm);
        QCOMPARE(stores(peer), (QStringList{"STOR icon0.dds", "STOR icon0.png"}));
        QCOMPARE(peer.read(kSmallFolder + "icon0.dds"), keptBytes.value("icon0.dds"));
        QCOMPARE(peer.read(kSmallFolder + "icon0.png"), console.value("icon0.png"));
        QCOMPARE(peer.read(kSmallFolder + "icon0_01.png"), console.value("icon0_01.png"));
        QCOMPARE(confirm->Statement->text(),
                 QStringLiteral("Restoring stopped at icon0.png: 553 Could not create file."));
        QCOMPARE(confirm->Statement->styleSheet(), QStringLiteral("font: 10pt; color: rgb(255, 120, 120);"));
        QVERIFY(okShown(confirm) && confirm->Ok->isEnabled());
        QVERIFY(confirm->UploadingBar->value() > 0 && confirm->UploadingBar->value() < 100);
        QVERIFY(s.log().contains(" | _DEV ERROR: ") && s.log().contains("553 Could not create file."));
        // The icon cache keeps what the console still shows; the kept files stay for another try.
        QCOMPARE(s.data.read("Data/prxUserMeta/Tarnhold/metadata/CUSA00005.png"), cached);
        QCOMPARE(folderBytes(s.originals(kSmall)), keptBytes);
        QVERIFY(s.editor->Restore_btn->isEnabled());
    }

    // A disk that fills at any step of a run (the listing written, the free space checked, the
    // originals fetched and kept, the files made, the record noted): the console ends whole, each
    // kept original is the console's byte for byte, and the dialog ends on a red statement that
    // says why, with Ok. Then a restore that can't write its record sends nothing. One session
    // serves every step: each starts from the console as it was and no originals kept.
    void fullDiskAtEachStep()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> before = addSmallTitle(peer);
        Session s(peer);
        s.show(kSmall);
        const QString icon = s.picture(512, 512);
        const QString bg = s.picture(1920, 1080);
        // A run with `space` bytes left; what it wrote goes to `written`.
        qint64 written = 0;
        auto runWith = [&](qint64 space) {
            QVERIFY(QDir(s.originals(kSmall)).removeRecursively());
            WholeFile::setSpaceForTesting(space);
            Ui_ConfirmWindow* confirm = s.submit(icon, bg);
            written = WholeFile::writtenForTesting();
            WholeFile::setSpaceForTesting(-1);
            QVERIFY(confirm);
            QVERIFY(okShown(confirm) && confirm->Ok->isEnabled());
            QVERIFY2(asideFiles(s.data.path()).isEmpty(), qPrintable(asideFiles(s.data.path()).join(' ')));
            const QMap<QString, QByteArray> kept = folderBytes(s.originals(kSmall));
            for (auto it = kept.begin(); it != kept.end(); ++it)
                QVERIFY2(it.value() == before.value(it.key()), qPrintable(it.key()));
        };
        auto putBack = [&] {
            QCOMPARE(s.restore()->state(), Ui_ConfirmWindow::State::Finished);
            QCOMPARE(folderBytes(peer.file(kSmallFolder)), before);
        };

        // What a run that goes well writes, and sends.
        runWith(-1);
        const qint64 whole = written;
        QCOMPARE(s.editor->confirm.form<Ui_ConfirmWindow>()->Statement->styleSheet(),
                 QStringLiteral("font: 10pt; color: rgb(5, 255, 20);"));
        const QMap<QString, QByteArray> sent = folderBytes(peer.file(kSmallFolder));
        putBack();

        // Nothing, a little (the free space check), a third (the files made while the originals
        // come), and all but one byte (the note of what was sent, after the last file went up).
        for (const qint64 space : {qint64(0), whole * 3 / 100, whole / 3, whole - 1}) {
            runWith(space);
            const Ui_ConfirmWindow* confirm = s.editor->confirm.form<Ui_ConfirmWindow>();
            const QString statement = confirm->Statement->text();
            QCOMPARE(confirm->Statement->styleSheet(), kRed);
            // Said in words: the free space checked before the run, or the write that failed.
            QVERIFY2(statement.contains(QLatin1String("No space left on device")) ||
                         statement.contains(QRegularExpression(
                             " to keep the console's originals: [0-9]+ KiB needed, [0-9]+ KiB free\\.$")),
                     qPrintable(statement));
            // Whole files only: the console's own, or (when only the last note failed) all the new ones.
            if (statement.startsWith(QLatin1String("The files were sent"))) {
                QCOMPARE(folderBytes(peer.file(kSmallFolder)), sent);
                putBack();
            } else {
                QCOMPARE(folderBytes(peer.file(kSmallFolder)), before);
            }
        }

        runWith(-1);
        const int mark = peer.commands().size();
        WholeFile::setSpaceForTesting(0);
        Ui_ConfirmWindow* confirm = s.restore();
        WholeFile::setSpaceForTesting(-1);
        QVERIFY(confirm);
        QCOMPARE(confirm->Statement->styleSheet(), kRed);
        QVERIFY(okShown(confirm) && confirm->Ok->isEnabled());
        QCOMPARE(confirm->Statement->text(), "Restoring stopped at the restore: Couldn't write " + s.originals(kSmall) +
                                                 "/kept.json: No space left on device.");
        QCOMPARE(transfersSince(peer, mark).filter(QRegularExpression("^STOR ")), QStringList());
        QCOMPARE(folderBytes(peer.file(kSmallFolder)), sent);
    }

    void missingChosenFileStopsWithoutALogLine()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Session s(peer);
        const QString icon = s.picture(512, 512);
        FilePicker::setNextAnswer(icon);
        QTest::mouseClick(s.editor->ChangeIcon_btn, Qt::LeftButton);
        QVERIFY(QFile::remove(icon));
        QTest::mouseClick(s.editor->Submit_btn, Qt::LeftButton);
        auto* confirm = s.editor->confirm.form<Ui_ConfirmWindow>();
        Session::run(confirm);
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Stopped);
        QCOMPARE(stores(peer), QStringList());
        QCOMPARE(s.log(), QByteArray());
    }
};

QTEST_MAIN(TestIconRun)
#include "tst_iconrun.moc"
