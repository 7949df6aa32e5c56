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
    QString originals(const QString& id) const
    {
        return data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/originals/") + id);
    }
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

// A small title: an icon, its DDS, two numbered variants and one picture, copied from the
// standard title so every file has its own bytes.
const QString kSmall = QStringLiteral("CUSA00005");
const QString kSmallFolder = QStringLiteral("user/appmeta/CUSA00005/");
const QStringList kSmallFiles{"icon0.png", "icon0.dds", "icon0_01.png", "icon0_02.png", "pic1.png"};

QMap<QString, QByteArray> folderBytes(const QString& folder)
{
    QMap<QString, QByteArray> bytes;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(folder + QLatin1Char('/') + name);
        bytes.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable"));
    }
    return bytes;
}

QMap<QString, QByteArray> addSmallTitle(const ConsolePeer& peer)
{
    if (!QDir().mkpath(peer.file(kSmallFolder)))
        qFatal("can't make the small title");
    for (const QString& name : kSmallFiles) {
        if (!QFile::copy(peer.file(kTitle + name), peer.file(kSmallFolder + name)))
            qFatal("can't copy %s", qPrintable(name));
    }
    return folderBytes(peer.file(kSmallFolder));
}

// The transfers of the run's own FTP session, the last one opened.
QStringList lastSession(const ConsolePeer& peer)
{
    return peer.commandsByConnection()
        .value(peer.commandsByConnection().size() - 1)
        .filter(QRegularExpression(QStringLiteral("^(RETR|STOR) ")));
}

QStringList prefixed(const QString& command, const QStringList& names)
{
    QStringList lines;
    for (const QString& name : names)
        lines << command + name;
    return lines;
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

        Ui_ConfirmWindow* confirm = s.submit(s.picture(1024, 1024), s.picture(1920, 1080));
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
        const QStringList sent{"icon0.png", "icon0.dds", "icon0_01.png", "icon0_02.png", "pic1.png"};
        QCOMPARE(lastSession(peer), prefixed("RETR ", sent) + prefixed("STOR ", sent));
        QCOMPARE(folderBytes(s.originals(kSmall)), console);
        for (const QString& name : sent)
            QVERIFY2(peer.read(kSmallFolder + name) != console.value(name), qPrintable(name));
        QCOMPARE(
            confirm->Statement->text(),
            "You're all set. Thanks for using Orvelle, from the Orvelle project. The console's originals are kept in " +
                s.originals(kSmall) + ".");
        QVERIFY(s.editor->Restore_btn->isEnabled());

        // A second run asks for nothing and leaves the kept files alone (the picture is still on
        // show, so it is sent again).
        confirm = s.submit(s.picture(600, 600), QString());
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
        QCOMPARE(lastSession(peer), prefixed("STOR ", sent));
        QCOMPARE(folderBytes(s.originals(kSmall)), console);
        QCOMPARE(confirm->Statement->text(),
                 QStringLiteral("You're all set. Thanks for using Orvelle, from the Orvelle project."));

        QTest::mouseClick(s.editor->Restore_btn, Qt::LeftButton);
        confirm = s.editor->confirm.form<Ui_ConfirmWindow>();
        QVERIFY(confirm);
        QCOMPARE(confirm->Statement->text(), QStringLiteral("Restore the console's original files for this title?"));
        QStringList validation, convertion, sending;
        QObject::connect(confirm->CheckingBar, &QProgressBar::valueChanged,
                         [&](int v) { validation << QString::number(v); });
        QObject::connect(confirm->ResizingBar, &QProgressBar::valueChanged,
                         [&](int v) { convertion << QString::number(v); });
        QObject::connect(confirm->UploadingBar, &QProgressBar::valueChanged,
                         [&](int v) { sending << QString::number(v); });
        QTest::mouseClick(confirm->Yes, Qt::LeftButton);

        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Finished);
        QCOMPARE(confirm->Statement->text(), QStringLiteral("Restored. Give it some time & the console will show it."));
        QCOMPARE(confirm->Statement->styleSheet(), QStringLiteral("font: 10pt; color: rgb(5, 255, 20);"));
        QVERIFY(okShown(confirm) && confirm->Ok->isEnabled());
        QCOMPARE(lastSession(peer), prefixed("STOR ", console.keys()));
        QCOMPARE(folderBytes(peer.file(kSmallFolder)), console);
        QCOMPARE(validation, (QStringList{"10", "100"}));
        QCOMPARE(convertion, QStringList{"100"});
        QCOMPARE(sending, (QStringList{"20", "40", "60", "80", "100"}));
        // The editor shows the title afresh, with the console's icon; the kept files stay.
        QCOMPARE(s.data.read("Data/prxUserMeta/Tarnhold/metadata/CUSA00005.png"), console.value("icon0.png"));
        QVERIFY(s.editor->Icon->styleSheet().endsWith(QLatin1String("/metadata/CUSA00005.png\");")));
        QVERIFY(s.editor->changeIconPath.isEmpty() && !s.editor->bgImageChanged);
        QCOMPARE(folderBytes(s.originals(kSmall)), console);
        QVERIFY(s.editor->Restore_btn->isEnabled());
        QCOMPARE(s.log(), QByteArray());
    }

    // A backup that can't be made stops the run before anything is sent, and leaves no file
    // in the backup that isn't whole.
    void failedBackupSendsNothing_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("originalsFolder");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("dropped data connection")
            << QStringList{"--drop-data", "RETR icon0_01.png"} << true
            << "icon0_01.png: 426 Connection closed; transfer aborted" << QStringList{"icon0.dds", "icon0.png"};
        QTest::newRow("refused download")
            << QStringList{"--reply", "RETR icon0.dds=451 Local error in processing."} << true
            << "icon0.dds: 451 Local error in processing" << QStringList{"icon0.png"};
        QTest::newRow("no originals folder") << QStringList() << false << "the folder %1 is missing" << QStringList();
    }
    void failedBackupSendsNothing()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, originalsFolder);
        QFETCH(QString, reason);
        QFETCH(QStringList, kept);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> console = addSmallTitle(peer);
        Session s(peer);
        const QString root = s.data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/originals/"));
        if (!originalsFolder)
            QVERIFY(QDir(root).removeRecursively());
        s.show(kSmall);
        Ui_ConfirmWindow* confirm = s.submit(s.picture(512, 512), s.picture(1920, 1080));

        QCOMPARE(stores(peer), QStringList());
        QCOMPARE(folderBytes(peer.file(kSmallFolder)), console);
        const QString statement =
            "Couldn't back up the console's files: " + QString(reason).replace("%1", root) + ". Nothing was sent.";
        QCOMPARE(confirm->Statement->text(), statement);
        QCOMPARE(confirm->Statement->styleSheet(), QStringLiteral("font: 10pt; color: rgb(255, 70, 70);"));
        QVERIFY(okShown(confirm));
        QCOMPARE(confirm->state(), Ui_ConfirmWindow::State::Stopped);
        QVERIFY(s.log().contains(" | _DEV ERROR: " + statement.toUtf8()));
        // Only whole copies, and only of files downloaded before the failure.
        QCOMPARE(QDir(s.originals(kSmall)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), kept);
        for (const QString& name : kept)
            QCOMPARE(s.data.read("Data/prxUserMeta/Tarnhold/originals/CUSA00005/" + name), console.value(name));
        QCOMPARE(QFileInfo::exists(s.originals(kSmall)), !kept.isEmpty());
        QCOMPARE(QFileInfo::exists(root), originalsFolder); // never made by the run
        QCOMPARE(s.editor->Restore_btn->isEnabled(), !kept.isEmpty());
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
