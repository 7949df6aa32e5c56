#include "ChangeIcon/ChangeIconWindow.h"
#include "Confirm/ConfirmWindow.h"
#include "platform/FilePicker.h"
#include "platform/ImageLib.h"
#include "shell/IPortWindow.h"
#include "shell/Progress.h"
#include "support/ConsolePeer.h"
#include "support/ImageHeader.h"
#include "support/TestDataDir.h"

#include <QComboBox>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QtDebug>
#include <QtTest>

namespace {

const QString kTitle = QStringLiteral("user/appmeta/CUSA00001/");

QStringList folderNames(const ConsolePeer& peer, const QString& folder)
{
    return QDir(peer.file(folder)).entryList(QDir::Files, QDir::Name);
}

// From "Connect PS4" to the confirm dialog, the way a user does it.
struct Session {
    TestDataDir data;
    AppState state;
    QMainWindow window;
    Ui_IPortWindow ui{state};
    Ui_ChangeIconWindow* editor = nullptr;

    explicit Session(const ConsolePeer& peer)
    {
        FilePicker::resetForTesting();
        QDir().mkpath(data.file(QStringLiteral("pictures")));
        data.write(QStringLiteral("Data/Pref/pref.ini"),
                   ("F:DejaVu Sans\nP:" + peer.portText() + "\nIP:127.0.0.1\nIPath:" + data.file("pictures") +
                    "\nDPath:" + data.path() + "\nHB:False")
                       .toUtf8());
        ui.setupUi(&window, 1920, 1080);
        window.show();
        QTest::mouseClick(ui.Connect_btn, Qt::LeftButton);
        editor = ui.window.form<Ui_ChangeIconWindow>();
    }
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
    Ui_ConfirmWindow* submit(const QString& icon, const QString& bg)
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
        auto* confirm = editor->confirm.form<Ui_ConfirmWindow>();
        if (confirm)
            QTest::mouseClick(confirm->Yes, Qt::LeftButton);
        return confirm;
    }
    QByteArray log() const { return data.read(QStringLiteral("Logs.txt")); }
};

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

} // namespace

class TestIconRun : public QObject {
    Q_OBJECT
private slots:
    // The caching animation is not what these tests look at.
    void initTestCase() { Progress::setPauseForTesting(0); }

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
        QVERIFY(s.log().contains(" | _DEV ERROR: 553 Could not create file."));
    }

    void missingTitleFolderStopsBeforeAnything()
    {
        ConsolePeer peer(QStringLiteral("standard"), {"--reply", "CWD user/appmeta/CUSA00001=550 Invalid directory."});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Session s(peer);
        Ui_ConfirmWindow* confirm = s.submit(s.picture(512, 512), s.picture(1920, 1080));

        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Stopped);
        QVERIFY(!okShown(confirm));
        QVERIFY(!confirm->Yes->isEnabled() && !confirm->No->isEnabled());
        QCOMPARE(confirm->CheckingBar->value(), 10);
        QCOMPARE(stores(peer), QStringList());
        QVERIFY(s.log().contains(" | _DEV ERROR: 550 Invalid directory."));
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
        QTest::mouseClick(confirm->Yes, Qt::LeftButton);
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Stopped);
        QCOMPARE(stores(peer), QStringList());
        QCOMPARE(s.log(), QByteArray());
    }
};

QTEST_MAIN(TestIconRun)
#include "tst_iconrun.moc"
