#include "core/ConnectJob.h"
#include "core/ProfileCache.h"
#include "core/ProfileRecord.h"
#include "gui/ChangeAvatarWin.h"
#include "gui/IPortWindow.h"
#include "gui/Message.h"
#include "gui/Progress.h"
#include "platform/FtpClient.h"
#include "platform/HttpClient.h"
#include "support/ConsolePeer.h"
#include "support/HostilePictures.h"
#include "support/PeerWindow.h"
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

#include <memory>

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

// One account's connection: the doubled slash, the folder's listing, then only what it lists
// (the avatar, the record), and the placeholder's upload when it lists no record.
QStringList accountSession(const QString& id, bool avatar, bool record)
{
    QStringList session = kLogin + QStringList{"CWD " + kProfiles + "/" + id, "TYPE A", "PASV", "LIST"};
    if (avatar)
        session += transfer("RETR avatar.png");
    session += transfer(record ? "RETR online.json" : "STOR online.json");
    return session;
}

// A first connect's dialogue with an account of the standard tree.
QStringList firstSession(const QString& id)
{
    return accountSession(id, id != QLatin1String("0x10000003"), id != QLatin1String("0x10000002"));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Connect in profile avatar mode with the main window against a peer, the way a user does.
struct Run : PeerWindow {
    using PeerWindow::PeerWindow;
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

// A connect in profile avatar mode run as a job, as the main window starts it.
Job::Outcome connectAccounts(const ConsolePeer& peer, bool refresh = false)
{
    ConnectJob job(ConnectJob::Accounts, QStringLiteral("127.0.0.1"), peer.portText(), QStringLiteral("False"));
    job.setRefresh(refresh);
    job.start();
    job.wait();
    return job.outcome();
}

// What the connections from `from` on fetched, as "<account ID>/<file>", sorted.
QStringList fetched(const ConsolePeer& peer, int from = 0)
{
    QStringList files;
    const QList<QStringList> connections = peer.commandsByConnection();
    for (int c = from; c < connections.size(); ++c) {
        QString id;
        for (const QString& command : connections.at(c)) {
            if (command.startsWith(QLatin1String("CWD ")))
                id = command.section(QLatin1Char('/'), -1);
            else if (command.startsWith(QLatin1String("RETR ")))
                files.append(id + QLatin1Char('/') + command.mid(5));
        }
    }
    files.sort();
    return files;
}

// Every file of the profile cache, its record included.
QMap<QString, QByteArray> cacheFiles(const TestDataDir& data)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(data.file(kCache)).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, data.read(kCache + name));
    return files;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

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
                 (QList<QStringList>{discovery(), firstSession("0x10000001"), firstSession("0x10000002"),
                                     firstSession("0x10000003")}));
        QCOMPARE(run.cacheEntries(), (QStringList{".manifest.json", "0x10000001.json", "0x10000001.png",
                                                  "0x10000001Original.png", "0x10000002.json", "0x10000002.png",
                                                  "0x10000003.json", "0x10000003.png", "0x10000003Original.png"}));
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

        QCOMPARE(peer.commandsByConnection(), (QList<QStringList>{discovery(), firstSession("0x10000001")}));
        QCOMPARE(run.cacheEntries(), (QStringList{".manifest.json", "0x10000001.json", "0x10000001.png"}));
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
        // 0x10000002 lists no record, so nothing of it is asked: it gets the placeholder.
        QTest::newRow("no answer for a record")
            << QStringList{"--hang-after", "RETR online.json"} << QByteArray() << QStringList{"0x10000002"}
            << QStringList{prefix + "0x10000001: Timed out waiting for the console",
                           prefix + "0x10000003: Timed out waiting for the console"}
            << true;
        QTest::newRow("no answer for any account's listing: the attempt fails")
            << QStringList{"--hang-after", "LIST#2", "--hang-after", "LIST#3", "--hang-after", "LIST#4"} << QByteArray()
            << QStringList()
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
            QVERIFY2(entry == ".manifest.json" || cachedAccounts.contains(entry.left(10)), qPrintable(entry));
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
            const QStringList whole = firstSession(id);
            // Up to the avatar's RETR on one connection, the rest on a new one (0x10000003 has none).
            const int avatarAt = whole.indexOf("RETR avatar.png");
            if (reconnects && avatarAt >= 0) {
                expected.append(whole.mid(0, avatarAt + 1));
                expected.append(kLogin + QStringList{"CWD " + kProfiles + "/" + id} + whole.mid(avatarAt + 1));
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

    // A second connect asks only for what the console changed since the first, and leaves the
    // cache, its record included, as a fresh connect would.
    void aSecondConnectFetchesOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected"); // what the second connect fetches; "all" for everything
        const QStringList all{"all"};
        QTest::newRow("nothing") << "nothing" << QStringList();
        QTest::newRow("one changed avatar") << "avatar" << QStringList{"0x10000001/avatar.png"};
        QTest::newRow("one changed record") << "record" << QStringList{"0x10000003/online.json"};
        QTest::newRow("a new account") << "new account"
                                       << QStringList{"0x10000004/avatar.png", "0x10000004/online.json"};
        QTest::newRow("a removed account") << "removed account" << QStringList();
        QTest::newRow("another console with the same IDs") << "other console" << all;
        QTest::newRow("a damaged cache file") << "damaged" << QStringList{"0x10000001/avatar.png"};
        QTest::newRow("a damaged cache record") << "damaged record" << all;
        QTest::newRow("a refresh") << "refresh" << all;
        QTest::newRow("an avatar Orvelle sent") << "sent" << QStringList();
        QTest::newRow("a record Orvelle renamed") << "renamed" << QStringList{"0x10000001/online.json"};
    }
    void aSecondConnectFetchesOnlyWhatChanged()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        ConnectJob::setConnectionsForTesting(0);
        ConsolePeer first;
        QVERIFY2(first.isReady(), qPrintable(first.error()));
        // Another console: the same tree behind another address.
        std::unique_ptr<ConsolePeer> other;
        if (change == "other console") {
            other = std::make_unique<ConsolePeer>();
            QVERIFY2(other->isReady(), qPrintable(other->error()));
        }
        const ConsolePeer& peer = other ? *other : first;
        const QString account1 = kProfiles + "0x10000001/";

        QMap<QString, QByteArray> again;
        int from = 0;
        {
            TestDataDir data;
            QCOMPARE(connectAccounts(first), Job::Outcome::Done);
            if (change == "other console") {
                // The same accounts as the first has them now, the placeholder record included.
                const QString record = kProfiles + "0x10000002/online.json";
                QVERIFY(QFile::copy(first.file(record), other->file(record)));
            } else if (change == "avatar") {
                QVERIFY(writeFile(first.file(account1 + "avatar.png"), first.read(account1 + "avatar.png") + "more"));
            } else if (change == "record") {
                QVERIFY(writeFile(first.file(kProfiles + "0x10000003/online.json"),
                                  ProfileRecord::encode(ProfileRecord::renameRecord("Ann", "Lee"))));
            } else if (change == "new account") {
                QVERIFY(QDir().mkpath(first.file(kProfiles + "0x10000004")));
                for (const char* name : {"avatar.png", "online.json"})
                    QVERIFY(QFile::copy(first.file(account1 + name), first.file(kProfiles + "0x10000004/" + name)));
            } else if (change == "removed account") {
                QVERIFY(QDir(first.file(kProfiles + "0x10000003")).removeRecursively());
            } else if (change == "damaged") {
                const QByteArray bytes = data.read(kCache + "0x10000001.png");
                data.write(kCache + "0x10000001.png", QByteArray(bytes.size(), 'x'));
            } else if (change == "damaged record") {
                data.write(kCache + ".manifest.json", "{\"layout\": 1, \"titles\": ");
            } else if (change == "sent") {
                // As an avatar run does: the new avatar on the console and in the cache, then the note.
                const QByteArray sent = first.read(account1 + "avatar.png") + "sent";
                QVERIFY(writeFile(first.file(account1 + "avatar.png"), sent));
                data.write(kCache + "0x10000001.png", sent);
                ProfileCache::noteAvatarSent(QStringLiteral("0x10000001"));
            } else if (change == "renamed") {
                // As a rename does: a new record on the console, of the same size, the cache left as it was.
                QByteArray record = first.read(account1 + "online.json");
                record.replace("\"Ann\"", "\"Amy\"");
                QVERIFY(writeFile(first.file(account1 + "online.json"), record));
                ProfileCache::noteStale(QStringLiteral("0x10000001"), {"online.json"});
            }
            // Everything: each file of an account the console holds now.
            if (expected == QStringList{"all"}) {
                expected.clear();
                for (const QString& id : kAccounts)
                    for (const char* name : {"avatar.png", "online.json"})
                        if (QFileInfo::exists(peer.file(kProfiles + id + "/" + name)))
                            expected.append(id + "/" + name);
            }
            from = peer.commandsByConnection().size();
            QCOMPARE(connectAccounts(peer, change == "refresh"), Job::Outcome::Done);
            again = cacheFiles(data);
        }
        QCOMPARE(fetched(peer, from), expected);
        // Nothing is sent to the console but the first connect's placeholder record.
        QCOMPARE(peer.commands().filter(QRegularExpression("^STOR ")).size(), other ? 0 : 1);

        // The same cache, record included, as a first connect makes.
        TestDataDir fresh;
        QCOMPARE(connectAccounts(peer), Job::Outcome::Done);
        QCOMPARE(again, cacheFiles(fresh));
        QVERIFY(again.contains(".manifest.json"));
        ConnectJob::setConnectionsForTesting(1);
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
