#include "core/ConnectJob.h"
#include "core/ProfileRecord.h"
#include "gui/ChangeAvatarWin.h"
#include "gui/IPortWindow.h"
#include "gui/Message.h"
#include "gui/Progress.h"
#include "platform/FtpClient.h"
#include "platform/HttpClient.h"
#include "support/ConsolePeer.h"
#include "support/HostilePictures.h"
#include "support/TestDataDir.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// Profile avatar mode from "Connect PS4" to a filled profile cache, against the console emulation
// and its avatar server on loopback. The standard tree's accounts:
//   0x10000001  avatar.png and a record whose original avatar the server has
//   0x10000002  avatar.png only: no record
//   0x10000003  a record only: no avatar.png

namespace {

const QString kProfiles = QStringLiteral("system_data/priv/cache/profile/");
const QString kCache = QStringLiteral("Data/prxUserMeta/Tarnhold/metaprodata/");
const QStringList kAccounts{"0x10000001", "0x10000002", "0x10000003"};
const QStringList kLogin{"USER anonymous", "PASS anonymous@"};
const QString kPlaceholderAddress = QStringLiteral("http://avatars.example.net/avatar_xl/WWS_E/E0012_XL.png");

QStringList transfer(const QString& command)
{
    return {"TYPE I", "PASV", command};
}

QStringList discovery()
{
    return kLogin + QStringList{"CWD " + kProfiles, "TYPE A", "PASV", "LIST "};
}

// One account's connection: the doubled slash, the avatar, the record, and the placeholder's
// upload when the console had none.
QStringList accountSession(const QString& id, bool placeholder = false)
{
    QStringList session = kLogin + QStringList{"CWD " + kProfiles + "/" + id};
    session += transfer("RETR avatar.png") + transfer("RETR online.json");
    if (placeholder)
        session += transfer("STOR online.json");
    return session;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Connect in profile avatar mode with the main window against a peer, the way a user does.
struct Run {
    TestDataDir data;
    AppState state;
    QMainWindow window;
    Ui_IPortWindow ui{state};

    explicit Run(const ConsolePeer& peer)
    {
        data.write(QStringLiteral("Data/Pref/pref.ini"),
                   ("F:DejaVu Sans\nP:" + peer.portText() + "\nIP:127.0.0.1\nIPath:" + data.path() +
                    "\nDPath:" + data.path() + "\nHB:False")
                       .toUtf8());
        ui.setupUi(&window, 1920, 1080);
        window.show();
    }
    void connect()
    {
        QTest::mouseClick(ui.ChangeAvatar, Qt::LeftButton);
        QTest::mouseClick(ui.Connect_btn, Qt::LeftButton);
        // The attempt runs on its own thread; the window shows its end.
        QTRY_VERIFY_WITH_TIMEOUT(!ui.busy(), 60000);
    }
    QString message() const
    {
        auto* m = ui.window.form<Ui_Message>();
        return m ? m->Message->toPlainText() : QString();
    }
    QStringList cacheEntries() const
    {
        return QDir(data.file(kCache)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    QByteArray cached(const QString& name) const { return data.read(kCache + name); }
    QStringList logLines() const
    {
        return QString::fromLocal8Bit(data.read(QStringLiteral("Logs.txt")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool controlsEnabled() const
    {
        return ui.Connect_btn->isEnabled() && ui.GameIcon->isEnabled() && ui.ChangeAvatar->isEnabled();
    }
    // Caching ended by handing the accounts over to the avatar editor.
    bool editorOpened() const
    {
        auto* editor = ui.window.form<Ui_ChangeAvatarWin>();
        return editor && editor->user == state.userID && ui.window.window()->isVisible() && !window.isVisible() &&
               ui.Status->text() == QLatin1String("Connected");
    }
};

QList<int> barValues(const QSignalSpy& spy)
{
    QList<int> seen;
    for (const QList<QVariant>& signal : spy)
        seen.append(signal.at(0).toInt());
    return seen;
}

} // namespace

class TestProfileCache : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // One connection at a time: these tests read the accounts' dialogues and log lines in order.
        ConnectJob::setConnectionsForTesting(1);
        Progress::setPauseForTesting(0);
        // The placeholder's avatar server is not on loopback: don't wait long for it.
        HttpClient::setTimeoutsForTesting({2000, 4000});
    }
    void cleanup() { FtpClient::setTimeoutsForTesting({}); }

    void cachesEveryAccount()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer);
        run.data.write(kCache + "0x0000000F.png", "from an earlier run");
        run.data.write(kCache + "0x0000000F.json", "from an earlier run");
        const QByteArray record1 = peer.read(kProfiles + "0x10000001/online.json");
        QVERIFY(record1.contains(peer.httpBase().replace(QLatin1String("/"), QLatin1String("\\/")).toUtf8()));
        QSignalSpy bar(run.ui.CacheBar, &QProgressBar::valueChanged);

        run.connect();

        QCOMPARE(peer.commandsByConnection(),
                 (QList<QStringList>{discovery(), accountSession("0x10000001"), accountSession("0x10000002", true),
                                     accountSession("0x10000003")}));
        QCOMPARE(run.cacheEntries(),
                 (QStringList{"0x10000001.json", "0x10000001.png", "0x10000001Original.png", "0x10000002.json",
                              "0x10000002.png", "0x10000003.json", "0x10000003.png", "0x10000003Original.png"}));
        // Byte for byte what the console and the avatar server hold.
        QCOMPARE(run.cached("0x10000001.png"), peer.read(kProfiles + "0x10000001/avatar.png"));
        QCOMPARE(run.cached("0x10000001.json"), record1);
        QCOMPARE(run.cached("0x10000001Original.png"), readFile(peer.httpDir() + "/avatar_xl/E0012_XL.png"));
        QCOMPARE(run.cached("0x10000002.png"), peer.read(kProfiles + "0x10000002/avatar.png"));
        QCOMPARE(run.cached("0x10000003.png"), QByteArray()); // no avatar.png on the console
        QCOMPARE(run.cached("0x10000003Original.png"), readFile(peer.httpDir() + "/avatar_xl/E0045_XL.png"));
        QVERIFY(run.cached("0x10000001Original.png").startsWith("\x89PNG"));
        // No record on the console: the placeholder, there and in the cache.
        const QByteArray placeholder = ProfileRecord::encode(ProfileRecord::placeholderRecord());
        QCOMPARE(peer.read(kProfiles + "0x10000002/online.json"), placeholder);
        QCOMPARE(run.cached("0x10000002.json"), placeholder);
        // Its avatar address is not on loopback: a warning, no file, and caching went on.
        const QStringList log = run.logLines();
        QCOMPARE(log.size(), 1);
        QVERIFY2(
            log.first().contains(" | _DEV Warning: No original avatar for the account 0x10000002: Couldn't fetch " +
                                 kPlaceholderAddress + ": "),
            qPrintable(log.first()));

        // Three accounts: the bar is the share of them settled.
        QCOMPARE(barValues(bar), (QList<int>{33, 66, 100}));
        QVERIFY(!run.controlsEnabled());
        QVERIFY(run.editorOpened());
        // The editor says plainly that the placeholder's account has no original, without the failed
        // lookup of the address Orvelle itself wrote.
        auto* editor = run.ui.window.form<Ui_ChangeAvatarWin>();
        editor->Next();
        QCOMPARE(editor->AccountID->text(), QStringLiteral("0x10000002"));
        QCOMPARE(editor->label1->text() + QLatin1Char(' ') + editor->label2->text(),
                 QStringLiteral("This account has no original avatar."));
        QCOMPARE(editor->OriginalStatus->text(), QString());
        QVERIFY(editor->OriginalStatus->isHidden());
    }

    void oneAccountWithARenameRecord()
    {
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        QVERIFY(QDir(peer.file(kProfiles + "0x10000002")).removeRecursively());
        QVERIFY(QDir(peer.file(kProfiles + "0x10000003")).removeRecursively());
        const QByteArray renamed = ProfileRecord::encode(ProfileRecord::renameRecord("Ann", "Lee"));
        QFile record(peer.file(kProfiles + "0x10000001/online.json"));
        QVERIFY(record.open(QIODevice::WriteOnly | QIODevice::Truncate) && record.write(renamed) == renamed.size());
        record.close();
        Run run(peer);
        QSignalSpy bar(run.ui.CacheBar, &QProgressBar::valueChanged);

        run.connect();

        QCOMPARE(peer.commandsByConnection(), (QList<QStringList>{discovery(), accountSession("0x10000001")}));
        QCOMPARE(run.cacheEntries(), (QStringList{"0x10000001.json", "0x10000001.png"}));
        QCOMPARE(run.cached("0x10000001.json"), renamed);
        QCOMPARE(run.logLines().size(), 1);
        QVERIFY2(run.logLines().first().endsWith(" | _DEV Warning: No original avatar for the account 0x10000001: "
                                                 "its profile record names no avatar address"),
                 qPrintable(run.logLines().first()));
        // One account: settled is all of it.
        QCOMPARE(barValues(bar), QList<int>{100});
        QVERIFY(run.editorOpened());
    }

    // An account that can't be cached is left out of the editor's list with a warning line, and the
    // others are cached. A record that fails to arrive for any reason but a refusal might exist, so
    // the console keeps it as it was. When no account is left, the attempt fails.
    void accountThatFailsIsLeftOut_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QByteArray>("record3"); // replaces 0x10000003's record when not null
        QTest::addColumn<QStringList>("cachedAccounts");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<bool>("storeTried");
        const QString prefix = QStringLiteral("Couldn't cache the account ");
        // 0x10000002 has no record: the refusal is a 550 and it gets the placeholder.
        QTest::newRow("records dropped") << QStringList{"--drop-data", "RETR online.json"} << QByteArray()
                                         << QStringList{"0x10000002"}
                                         << QStringList{prefix + "0x10000001: 426 Connection closed; transfer aborted.",
                                                        prefix + "0x10000003: 426 Connection closed; transfer aborted."}
                                         << true;
        QTest::newRow("a record that isn't UTF-8")
            << QStringList() << QByteArray("{\"firstName\":\"Ben\xff\"}") << QStringList{"0x10000001", "0x10000002"}
            << QStringList{prefix + "0x10000003: The profile record is not valid UTF-8 text"} << true;
        QTest::newRow("no answer for any record: the attempt fails")
            << QStringList{"--hang-after", "RETR online.json"} << QByteArray() << QStringList()
            << QStringList{prefix + "0x10000001: Timed out waiting for the console",
                           prefix + "0x10000002: Timed out waiting for the console",
                           prefix + "0x10000003: Timed out waiting for the console"}
            << false;
    }
    void accountThatFailsIsLeftOut()
    {
        QFETCH(QStringList, faults);
        QFETCH(QByteArray, record3);
        QFETCH(QStringList, cachedAccounts);
        QFETCH(QStringList, warnings);
        QFETCH(bool, storeTried);
        FtpClient::setTimeoutsForTesting({2000, 500});
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        if (!record3.isNull()) {
            QFile record(peer.file(kProfiles + "0x10000003/online.json"));
            QVERIFY(record.open(QIODevice::WriteOnly | QIODevice::Truncate) && record.write(record3) > 0);
        }
        QList<QByteArray> records;
        for (const QString& id : kAccounts)
            records.append(peer.read(kProfiles + id + "/online.json"));
        Run run(peer);

        run.connect();

        QCOMPARE(peer.commands().contains(QStringLiteral("STOR online.json")), storeTried);
        // A record the console has is never replaced.
        for (int i = 0; i < kAccounts.size(); ++i)
            if (!records[i].isEmpty())
                QCOMPARE(peer.read(kProfiles + kAccounts[i] + "/online.json"), records[i]);
        QStringList warned;
        for (const QString& line : run.logLines())
            if (line.contains(QLatin1String(" | _DEV Warning: Couldn't cache the account ")))
                warned.append(line.mid(line.indexOf(QLatin1String("Couldn't"))));
        QCOMPARE(warned.size(), warnings.size());
        for (int i = 0; i < warnings.size(); ++i)
            QVERIFY2(warned[i].startsWith(warnings[i]), qPrintable(warned[i]));
        // Nothing of an account left out stays in the cache.
        for (const QString& entry : run.cacheEntries())
            QVERIFY2(cachedAccounts.contains(entry.left(10)), qPrintable(entry));
        // A failed attempt leaves the window ready for another; a good one hands over to the editor.
        QCOMPARE(run.controlsEnabled(), cachedAccounts.isEmpty());
        if (cachedAccounts.isEmpty()) {
            QCOMPARE(run.ui.Status->text(), QStringLiteral("Not Connected"));
            QVERIFY2(run.message().contains("No account could be cached: all 3 failed (Logs.txt names each). The "
                                            "first: " +
                                            warnings.first()),
                     qPrintable(run.message()));
            return;
        }
        QCOMPARE(run.state.userID, cachedAccounts);
        QVERIFY(run.editorOpened());
        // The editor says which accounts were left out, and why.
        const QString prefix = QStringLiteral("Couldn't cache the account ");
        auto* editor = run.ui.window.form<Ui_ChangeAvatarWin>();
        QVERIFY(editor);
        for (const QString& warning : warnings)
            QVERIFY2(editor->Status_label->text().contains("Left out " + warning.mid(prefix.size())),
                     qPrintable(editor->Status_label->text()));
        for (const QString& id : cachedAccounts)
            QVERIFY(run.cacheEntries().contains(id + ".json"));
    }

    // A console that won't take the placeholder (a read-only one answers writes with 502) keeps the
    // account in the list under the placeholder's name, and the editor says why.
    void refusedPlaceholderKeepsTheAccount()
    {
        const QString refused = QStringLiteral("502 Sorry, command not implemented. :(");
        ConsolePeer peer(QStringLiteral("standard"), {"--reply", "STOR online.json=" + refused});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer);

        run.connect();

        QVERIFY(peer.commands().contains(QStringLiteral("STOR online.json")));
        QVERIFY(!QFileInfo::exists(peer.file(kProfiles + "0x10000002/online.json")));
        QCOMPARE(run.state.userID, kAccounts);
        QCOMPARE(run.cached("0x10000002.json"), ProfileRecord::encode(ProfileRecord::placeholderRecord()));
        QVERIFY2(run.logLines()
                         .filter(" | _DEV Warning: Caching the account 0x10000002, STOR online.json: " + refused)
                         .size() == 1,
                 qPrintable(run.logLines().join('\n')));
        auto* editor = run.ui.window.form<Ui_ChangeAvatarWin>();
        QVERIFY(editor);
        QCOMPARE(editor->Status_label->text(),
                 "0x10000002 shows the placeholder name: the console refused its new record (" + refused + ").");
        editor->Next();
        QCOMPARE(editor->AccountName->text(), QStringLiteral("Unknown username"));
    }

    // A failed avatar download is passed over; the file keeps what came.
    void avatarThatFailsIsPassedOver_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("kept"); // bytes of avatar.png in the cache
        QTest::addColumn<bool>("reconnects");
        // The emulation sends 16 bytes, then closes the data connection and answers 426.
        QTest::newRow("dropped data connection") << QStringList{"--drop-data", "RETR avatar.png"} << 16 << false;
        // Silence leaves the connection out of step: the record comes over a new one.
        QTest::newRow("no answer") << QStringList{"--hang-after", "RETR avatar.png"} << 0 << true;
    }
    void avatarThatFailsIsPassedOver()
    {
        QFETCH(QStringList, faults);
        QFETCH(int, kept);
        QFETCH(bool, reconnects);
        FtpClient::setTimeoutsForTesting({2000, 500});
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        Run run(peer);

        run.connect();

        QList<QStringList> expected{discovery()};
        for (const QString& id : kAccounts) {
            const QStringList whole = accountSession(id, id == QLatin1String("0x10000002"));
            if (reconnects) {
                expected.append(whole.mid(0, 6));
                expected.append(kLogin + QStringList{"CWD " + kProfiles + "/" + id} + whole.mid(6));
            } else {
                expected.append(whole);
            }
        }
        QCOMPARE(peer.commandsByConnection(), expected);
        QCOMPARE(run.cached("0x10000001.png"), peer.read(kProfiles + "0x10000001/avatar.png").left(kept));
        QCOMPARE(run.cached("0x10000001.json"), peer.read(kProfiles + "0x10000001/online.json"));
        QCOMPARE(run.cached("0x10000002.json"), ProfileRecord::encode(ProfileRecord::placeholderRecord()));
        QCOMPARE(run.cached("0x10000003Original.png"), readFile(peer.httpDir() + "/avatar_xl/E0045_XL.png"));
        QVERIFY(run.editorOpened());
    }

    // An avatar server's answer that is not one of the raster formats is no original: it is not
    // kept, the log and the editor say why, Revert stays off, and nothing decodes it.
    void refusedOriginalIsNoOriginal_data() { addHostilePictureRows(); }
    void refusedOriginalIsNoOriginal()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        WatchedSecret secret;
        QVERIFY(secret.isWatching());
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        QFile served(peer.httpDir() + "/avatar_xl/E0012_XL.png"); // 0x10000001's
        QVERIFY(served.open(QIODevice::WriteOnly | QIODevice::Truncate) && served.write(secret.aim(bytes)) > 0);
        served.close();
        Run run(peer);

        run.connect();

        QVERIFY(run.editorOpened());
        QVERIFY(!run.cacheEntries().contains("0x10000001Original.png"));
        QVERIFY(run.cacheEntries().contains("0x10000003Original.png"));
        const QString why = run.data.file(kCache + "0x10000001Original.png") +
                            " is not a PNG, JPEG, BMP, GIF, WebP, TIFF or ICO picture";
        QVERIFY2(
            run.logLines().filter(" | _DEV Warning: No original avatar for the account 0x10000001: " + why).size() == 1,
            qPrintable(run.logLines().join('\n')));
        auto* editor = run.ui.window.form<Ui_ChangeAvatarWin>();
        QCOMPARE(editor->AccountID->text(), QStringLiteral("0x10000001"));
        QVERIFY(!editor->Revert_btn->isEnabled());
        QCOMPARE(editor->OriginalStatus->toolTip(), why);
        QCOMPARE(editor->OriginalStatus->text(),
                 QStringLiteral("0x10000001Original.png is not a PNG, JPEG, BMP, GIF, WebP, TIFF or ICO picture"));
        QCOMPARE(editor->label2->text(), QStringLiteral("original avatar."));
        QTest::mouseClick(editor->Revert_btn, Qt::LeftButton);
        QVERIFY(!editor->confirm.window());
        // The account with an original offers it, without a word.
        QTest::mouseClick(editor->Next_btn, Qt::LeftButton);
        QTest::mouseClick(editor->Next_btn, Qt::LeftButton);
        QVERIFY(editor->Revert_btn->isEnabled());
        QCOMPARE(editor->OriginalStatus->text(), QString());
        editor->window->grab(); // everything shown is drawn
        QCOMPARE(peer.commands().filter(QRegularExpression("^STOR ")), QStringList{"STOR online.json"});
        QVERIFY(!secret.wasOpened());
    }

    void attemptFailsBeforeAnyDownload_data()
    {
        QTest::addColumn<bool>("noAccounts");
        QTest::addColumn<bool>("noCacheFolder");
        QTest::addColumn<QString>("text");
        QTest::newRow("no account") << true << false << "No user account was found on the console";
        QTest::newRow("no profile cache folder") << false << true << "Couldn't list the profile cache ";
    }
    void attemptFailsBeforeAnyDownload()
    {
        QFETCH(bool, noAccounts);
        QFETCH(bool, noCacheFolder);
        QFETCH(QString, text);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        if (noAccounts)
            for (const QString& id : kAccounts)
                QVERIFY(QDir(peer.file(kProfiles + id)).removeRecursively());
        Run run(peer);
        run.data.write(kCache + "0x0000000F.png", "from an earlier run");
        if (noCacheFolder)
            QVERIFY(QDir(run.data.file(kCache)).removeRecursively());

        run.connect();

        QCOMPARE(peer.commandsByConnection(), QList<QStringList>{discovery()});
        QCOMPARE(run.ui.Status->text(), QStringLiteral("Not Connected"));
        QVERIFY2(run.message().startsWith("Error Type: The console at 127.0.0.1:" + peer.portText() +
                                          " answered, but then this failed: " + text),
                 qPrintable(run.message()));
        QVERIFY(run.controlsEnabled());              // ready for another attempt
        QCOMPARE(run.cacheEntries(), QStringList()); // the cache is emptied first
    }
};

QTEST_MAIN(TestProfileCache)
#include "tst_profilecache.moc"
