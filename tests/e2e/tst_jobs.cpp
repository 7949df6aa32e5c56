#include "gui/ChangeAvatarWin.h"
#include "gui/ChangeIconWindow.h"
#include "gui/ConfirmWindow.h"
#include "gui/IPortWindow.h"
#include "gui/LoadingRow.h"
#include "gui/Message.h"
#include "gui/Progress.h"
#include "support/ConsolePeer.h"
#include "support/TestDataDir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

// The work that talks to the console runs off the GUI thread: the windows go on handling events
// meanwhile, every wait can be cancelled, and whatever way an attempt or a run ends, the window
// is ready for the next one.

namespace {

const QString kProfiles = QStringLiteral("system_data/priv/cache/profile/");

// Far shorter than any wait the console could hold the work in (30 s): a cancel that only ended
// with the console's time-out would miss it by far.
constexpr int kSettleMs = 5000;

QStringList stores(const ConsolePeer& peer)
{
    return peer.commands().filter(QRegularExpression(QStringLiteral("^STOR ")));
}

// Whatever the peer logs once the work has ended: the connections are closed, so nothing more.
void expectNoFurtherCommand(const ConsolePeer& peer)
{
    const int seen = peer.commands().size();
    QTest::qWait(300); // a command still in flight would be logged by now
    QCOMPARE(peer.commands().size(), seen);
}

// The main window, as a user meets it.
struct Main {
    TestDataDir data;
    AppState state;
    QMainWindow window;
    Ui_IPortWindow ui{state};

    explicit Main(const QString& port)
    {
        data.write(QStringLiteral("Data/Pref/pref.ini"), ("F:DejaVu Sans\nP:" + port + "\nIP:127.0.0.1\nIPath:" +
                                                          data.path() + "\nDPath:" + data.path() + "\nHB:False")
                                                             .toUtf8());
        ui.setupUi(&window, 1920, 1080);
        window.show();
    }
    void press(bool avatars)
    {
        (avatars ? ui.ChangeAvatar : ui.GameIcon)->setChecked(true);
        QTest::mouseClick(ui.Connect_btn, Qt::LeftButton);
    }
    bool ready() const
    {
        return !ui.busy() && ui.Connect_btn->isEnabled() && ui.GameIcon->isEnabled() && ui.ChangeAvatar->isEnabled() &&
               ui.Connect_btn->text() == QLatin1String("Connect PS4") && ui.CacheBar->value() == 0 &&
               window.isVisible();
    }
    // Every file of a cache folder equals the console's file it was made from.
    void expectWholeFiles(const ConsolePeer& peer, const QString& cache, const QString& consoleFile) const
    {
        for (const QString& name : QDir(data.file(cache)).entryList(QDir::Files)) {
            const QString id = name.section(QLatin1Char('.'), 0, 0);
            if (id.endsWith(QLatin1String("Original")))
                continue;
            const QString source = QString(consoleFile).replace(QStringLiteral("%1"), id);
            if (name.endsWith(QLatin1String(".png")))
                QVERIFY2(data.read(cache + name) == peer.read(source), qPrintable(name));
        }
    }
};

// The confirm dialog in avatar mode for the standard tree's first account: an avatar run, or a
// restore, in the data folder of `data` (several dialogs may share one, as one Orvelle meets
// several consoles).
struct AvatarDialog {
    const TestDataDir& data;
    QWidget widget;
    Ui_ConfirmWindow ui;

    AvatarDialog(const TestDataDir& data, const ConsolePeer& peer, bool restore = false) : data(data)
    {
        const QString picture = data.file(QStringLiteral("picture.png"));
        QImage image(500, 500, QImage::Format_RGB32);
        image.fill(qRgb(20, 140, 220));
        image.save(picture, "PNG");
        ui.setupUi(&widget, picture, QStringLiteral("127.0.0.1"), peer.portText(), QString(),
                   Ui_ConfirmWindow::AvatarMode, {}, QStringLiteral("0x10000001"), QString(), restore);
        widget.show();
    }
    void yes()
    {
        QTest::mouseClick(ui.Yes, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return !ui.busy() || ui.Yes->isEnabled(); }, 60000));
    }
};

} // namespace

class TestJobs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Progress::setPauseForTesting(0); }

    // Cancel, wherever the attempt is: its connections close at once, no partial cache file
    // stays, the window is ready, and the next attempt works.
    void cancelConnect_data()
    {
        QTest::addColumn<bool>("avatars");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("reached"); // the command the console has seen when Cancel is pressed
        QTest::newRow("discovery") << false << QStringList{"--hang-after", "CWD user/appmeta"} << "CWD user/appmeta";
        QTest::newRow("caching a title's icon")
            << false << QStringList{"--drip", "RETR icon0.png=5"} << "RETR icon0.png";
        QTest::newRow("caching an account's avatar")
            << true << QStringList{"--drip", "RETR avatar.png=5"} << "RETR avatar.png";
    }
    void cancelConnect()
    {
        QFETCH(bool, avatars);
        QFETCH(QStringList, faults);
        QFETCH(QString, reached);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Main m(peer.portText());

        m.press(avatars);
        QCOMPARE(m.ui.Connect_btn->text(), QStringLiteral("Cancel"));
        QVERIFY(!m.ui.GameIcon->isEnabled() && !m.ui.ChangeAvatar->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(peer.commands().contains(reached), 10000);
        // Cancel where the user has it: the main window's button, or the editor's once it shows
        // the listed titles or accounts.
        LoadingRow* row = nullptr;
        if (auto* accounts = m.ui.window.form<Ui_ChangeAvatarWin>())
            row = accounts->loadingRow;
        else if (auto* titles = m.ui.window.form<Ui_ChangeIconWindow>())
            row = titles->loadingRow;
        QTest::mouseClick(row ? row->CancelLoading_btn : m.ui.Connect_btn, Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(!m.ui.busy(), kSettleMs);
        // What arrived before the Cancel stays in the editor; closing it brings the main window back.
        const bool kept = m.ui.window.window() != nullptr;
        if (kept) {
            QVERIFY(row && !row->loading());
            m.ui.window.window()->close();
        }
        QVERIFY(m.ready());
        QCOMPARE(m.ui.Status->text(), kept ? QStringLiteral("Waiting to connect...") : QStringLiteral("Cancelled"));
        if (!kept)
            QCOMPARE(m.ui.Status->styleSheet(), QStringLiteral("color: rgb(255, 0, 0);"));
        QVERIFY(!m.ui.window.form<Ui_Message>()); // a cancel is no failure to report
        expectNoFurtherCommand(peer);
        m.expectWholeFiles(peer, QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/"),
                           QStringLiteral("user/appmeta/%1/icon0.png"));
        m.expectWholeFiles(peer, QStringLiteral("Data/prxUserMeta/Tarnhold/metaprodata/"),
                           kProfiles + QStringLiteral("%1/avatar.png"));

        ConsolePeer working;
        QVERIFY2(working.isReady(), qPrintable(working.error()));
        m.ui.Port_input->setText(working.portText());
        m.press(avatars);
        QTRY_VERIFY_WITH_TIMEOUT(!m.ui.busy(), 60000);
        if (avatars)
            QVERIFY(m.ui.window.form<Ui_ChangeAvatarWin>());
        else
            QVERIFY(m.ui.window.form<Ui_ChangeIconWindow>());
    }

    // No or closing the dialog while a run goes on: before the first STOR nothing is sent; after
    // it, the file being sent is finished, the run stops there and puts back what it replaced,
    // saying so in red. Either way the account's folder ends as it was.
    void cancelRun_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("reached");
        QTest::addColumn<bool>("close"); // close the window rather than press No
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("statement");
        QTest::newRow("No while keeping the originals")
            << QStringList{"--hang-after", "RETR avatar.png"} << "RETR avatar.png" << false << QStringList()
            << "Cancelled. Nothing was sent.";
        // Only the run's own avatar64.dds comes slowly, not the copy put back after it.
        QTest::newRow("No while sending")
            << QStringList{"--drip", "STOR#2=1"} << "STOR avatar64.dds" << false
            << QStringList{"STOR avatar.png", "STOR avatar64.dds", "STOR avatar.png", "STOR avatar64.dds"}
            << "Sending stopped at avatar64.dds: Cancelled. The files already sent were put back.";
        QTest::newRow("closing the window") << QStringList{"--hang-after", "RETR avatar.png"} << "RETR avatar.png"
                                            << true << QStringList() << QString();
    }
    void cancelRun()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, reached);
        QFETCH(bool, close);
        QFETCH(QStringList, stored);
        QFETCH(QString, statement);
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString folder = kProfiles + QStringLiteral("0x10000001/");
        const QMap<QString, QByteArray> before = peer.folderBytes(folder);
        TestDataDir data;
        AvatarDialog d(data, peer);

        QTest::mouseClick(d.ui.Yes, Qt::LeftButton);
        QCOMPARE(d.ui.No->text(), QStringLiteral("Cancel"));
        QVERIFY(d.ui.No->isEnabled() && !d.ui.Yes->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(peer.commands().contains(reached), 20000);
        if (close)
            d.widget.close();
        else
            QTest::mouseClick(d.ui.No, Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(!d.ui.busy(), kSettleMs);
        expectNoFurtherCommand(peer);
        QCOMPARE(stores(peer), stored);
        QCOMPARE(peer.folderBytes(folder), before);
        if (statement.isEmpty())
            return;
        QCOMPARE(d.ui.Statement->text(), statement);
        QCOMPARE(d.ui.Statement->styleSheet(), QStringLiteral("font: 10pt; color: rgb(255, 120, 120);"));
        QVERIFY(d.ui.Ok->isVisible() && d.ui.Ok->isEnabled());
    }

    // The same account ID on a second console: its own files are kept as a new set before the
    // first change (the first console's set moved aside, never deleted), and a restore there gives
    // back its own files.
    void secondConsoleKeepsItsOwnOriginals()
    {
        const QString folder = kProfiles + QStringLiteral("0x10000001/");
        ConsolePeer first;
        ConsolePeer second;
        QVERIFY2(first.isReady() && second.isReady(), qPrintable(first.error() + second.error()));
        QImage other(440, 440, QImage::Format_RGB32);
        other.fill(qRgb(200, 30, 90));
        QVERIFY(other.save(second.file(folder + QStringLiteral("avatar.png")), "PNG"));
        const QMap<QString, QByteArray> firstBefore = first.folderBytes(folder);
        const QMap<QString, QByteArray> secondBefore = second.folderBytes(folder);
        TestDataDir data;
        const QString kept = data.file(QStringLiteral("Data/prxUserMeta/Tarnhold/originals/0x10000001/"));

        AvatarDialog run1(data, first);
        run1.yes();
        QCOMPARE(run1.ui.state(), Ui_ConfirmWindow::State::Finished);
        AvatarDialog run2(data, second);
        run2.yes();
        QCOMPARE(run2.ui.state(), Ui_ConfirmWindow::State::Finished);
        QVERIFY2(run2.ui.Statement->text().contains(QLatin1String("were not the ones Orvelle sent last")),
                 qPrintable(run2.ui.Statement->text()));
        const QStringList earlier = QDir(kept).entryList({QStringLiteral("earlier-*")}, QDir::Dirs);
        QCOMPARE(earlier.size(), 1);
        QCOMPARE(data.read("Data/prxUserMeta/Tarnhold/originals/0x10000001/" + earlier.first() + "/avatar.png"),
                 firstBefore.value("avatar.png"));

        AvatarDialog restore(data, second, true);
        restore.yes();
        QCOMPARE(restore.ui.Statement->text(),
                 QStringLiteral("Restored. Give it some time & the console will show it."));
        QCOMPARE(second.folderBytes(folder), secondBefore);
    }

    // Files on the console that aren't the ones Orvelle sent last: the restore asks first, and
    // No sends nothing.
    void restoreAsksWhenTheConsoleChanged_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void restoreAsksWhenTheConsoleChanged()
    {
        QFETCH(bool, yes);
        const QString folder = kProfiles + QStringLiteral("0x10000001/");
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QMap<QString, QByteArray> original = peer.folderBytes(folder);
        TestDataDir data;
        AvatarDialog run(data, peer);
        run.yes();
        QCOMPARE(run.ui.state(), Ui_ConfirmWindow::State::Finished);
        // Changed on the console since: every file Orvelle sent now holds other bytes.
        for (const QString& name : original.keys()) {
            if (name != QLatin1String("online.json"))
                QVERIFY(QFile(peer.file(folder + name)).resize(7));
        }
        const QMap<QString, QByteArray> changed = peer.folderBytes(folder);

        AvatarDialog restore(data, peer, true);
        restore.yes();
        QCOMPARE(restore.ui.Statement->text(),
                 QStringLiteral("The console's files for 0x10000001 are not the ones Orvelle sent last (another "
                                "console, or changed since). Restore anyway?"));
        QVERIFY(restore.ui.Yes->isEnabled() && restore.ui.No->isEnabled() && restore.ui.busy());
        const int stored = stores(peer).size();
        QTest::mouseClick(yes ? restore.ui.Yes : restore.ui.No, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!restore.ui.busy(), 60000);
        if (yes) {
            QCOMPARE(peer.folderBytes(folder), original);
            return;
        }
        QCOMPARE(stores(peer).size(), stored);
        QCOMPARE(peer.folderBytes(folder), changed);
        QCOMPARE(restore.ui.Statement->text(),
                 QStringLiteral("Nothing was sent: the console's files for 0x10000001 are as they were."));
        QVERIFY(restore.ui.Ok->isVisible() && restore.ui.Ok->isEnabled());
    }

    // A restore whose folder is gone on the console says so in red, with Ok to close the dialog.
    void restoreIntoAMissingFolderSaysSo()
    {
        const QString folder = kProfiles + QStringLiteral("0x10000001");
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        TestDataDir data;
        AvatarDialog run(data, peer);
        run.yes();
        QVERIFY(QDir(peer.file(folder)).removeRecursively());

        AvatarDialog restore(data, peer, true);
        restore.yes();
        QVERIFY2(restore.ui.Statement->text().startsWith("Restoring stopped at the folder " + kProfiles +
                                                         "/0x10000001: 550"),
                 qPrintable(restore.ui.Statement->text()));
        QCOMPARE(restore.ui.Statement->styleSheet(), QStringLiteral("font: 10pt; color: rgb(255, 120, 120);"));
        QVERIFY(restore.ui.Ok->isVisible() && restore.ui.Ok->isEnabled());
    }

    // Closing an editor brings the main window back, ready for another connect; the editor goes.
    void closingTheEditorShowsTheMainWindow()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Main m(peer.portText());
        m.press(false);
        QTRY_VERIFY_WITH_TIMEOUT(!m.ui.busy(), 60000);
        QPointer<QWidget> editor = m.ui.window.window();
        QVERIFY(editor && editor->isVisible() && !m.window.isVisible());

        editor->close();
        QVERIFY(m.window.isVisible());
        QTRY_VERIFY(editor.isNull());
        QVERIFY(m.ready());
        QCOMPARE(m.ui.Status->text(), QStringLiteral("Waiting to connect..."));
    }

    // A console that answers slowly: while the work waits on it, events posted to the GUI thread
    // are handled, in the middle of the work rather than after it.
    void eventsAreHandledWhileWorking()
    {
        ConsolePeer peer(QStringLiteral("standard"), {"--rtt-ms", "100"});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        auto handledWhileBusy = [](auto busy) {
            bool handled = false;
            bool stillBusy = false;
            QTimer::singleShot(0, [&] {
                handled = true;
                stillBusy = busy();
            });
            QTRY_VERIFY_WITH_TIMEOUT(handled, 60000);
            QVERIFY(stillBusy);
        };
        Main m(peer.portText());
        m.press(true);
        QTRY_VERIFY_WITH_TIMEOUT(m.ui.Status->text().startsWith(QLatin1String("Caching accounts")), 60000);
        handledWhileBusy([&] { return m.ui.busy(); });
        QTRY_VERIFY_WITH_TIMEOUT(!m.ui.busy(), 60000);

        TestDataDir data;
        AvatarDialog d(data, peer);
        QTest::mouseClick(d.ui.Yes, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(peer.commands().contains(QStringLiteral("RETR avatar.png")), 60000);
        handledWhileBusy([&] { return d.ui.busy(); });
        QTRY_VERIFY_WITH_TIMEOUT(!d.ui.busy(), 60000);
        QCOMPARE(d.ui.state(), Ui_ConfirmWindow::State::Finished);
    }
};

QTEST_MAIN(TestJobs)
#include "tst_jobs.moc"
