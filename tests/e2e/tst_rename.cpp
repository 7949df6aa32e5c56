#include "core/ConfirmRun.h"
#include "core/ProfileRecord.h"
#include "platform/FtpClient.h"
#include "support/ConsolePeer.h"
#include "support/TestDataDir.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <functional>

// The account rename as a job, against the console emulation: it goes the way of the upload runs
// (keep the console's record, send, put back on a failure, note what was sent), and it changes the
// names only.

namespace {

const QString kProfiles = QStringLiteral("system_data/priv/cache/profile/");

QString recordPath(const QString& account)
{
    return kProfiles + account + QStringLiteral("/online.json");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("can't write %s", qPrintable(path));
}

// A job of the confirm dialog's kind on one account, run to its end.
struct Ended {
    bool green = false;
    QString statement;
    Job::Outcome outcome = Job::Outcome::Running;
    QStringList asked; // the questions it put (each answered No)
};

Ended runToEnd(ConfirmRun::Input in, const ConsolePeer& peer, const std::function<void(ConfirmRun&)>& whileRunning = {})
{
    in.ip = QStringLiteral("127.0.0.1");
    in.port = peer.portText();
    ConfirmRun job(in);
    Ended end;
    QObject::connect(&job, &ConfirmRun::asking, [&](const QString& q) {
        end.asked << q;
        job.answer(false);
    });
    QSignalSpy ended(&job, &Job::ended);
    job.start();
    if (whileRunning)
        whileRunning(job);
    if (!ended.wait(30000))
        qFatal("the job didn't end");
    end.green = job.endedGreen();
    end.statement = job.endingText();
    end.outcome = job.outcome();
    return end;
}

ConfirmRun::Input rename(const QString& account, const QString& first, const QString& last)
{
    ConfirmRun::Input in;
    in.kind = ConfirmRun::Rename;
    in.avatarMode = true;
    in.account = account;
    in.firstName = first;
    in.lastName = last;
    return in;
}

ConfirmRun::Input restore(const QString& account)
{
    ConfirmRun::Input in;
    in.kind = ConfirmRun::Restore;
    in.avatarMode = true;
    in.account = account;
    return in;
}

QByteArray named(QByteArray record, const QByteArray& first, const QByteArray& last, const QByteArray& newFirst,
                 const QByteArray& newLast)
{
    const QByteArray firstMember = "\"firstName\":\"" + first + '"';
    const QByteArray lastMember = "\"lastName\":\"" + last + '"';
    if (record.count(firstMember) != 1 || record.count(lastMember) != 1)
        qFatal("the fixture's record doesn't hold the names once: %s", record.constData());
    return record.replace(firstMember, "\"firstName\":\"" + newFirst + '"')
        .replace(lastMember, "\"lastName\":\"" + newLast + '"');
}

int count(const QStringList& commands, const QString& command)
{
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

} // namespace

class TestRename : public QObject {
    Q_OBJECT
private slots:
    void init() { FtpClient::setTimeoutsForTesting({}); }

    // The console's record comes back with the two names changed and every other byte as it was;
    // one that can't be read gets the rename record. The record of originals notes what went up,
    // so a Restore backup afterwards is taken without a question and gives the console's own.
    void onlyTheNamesChange_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QByteArray>("console"); // empty: the tree's own record (or none)
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("readable");

        const QByteArray mira = "Mira";
        const QByteArray quell = "Quell";
        // Filled in from the tree below: its record has an avatar address, about text and trophies.
        QTest::newRow("the console's full record") << "0x10000001" << QByteArray() << QByteArray() << true;
        const QByteArray spaced =
            "{ \"aboutMe\" : \"Hi \\\"there\\\"\\n\", \"trophySummary\":\"{\\\"level\\\":7,\\\"progress\\\":40}\",\r\n"
            "  \"lastName\" : \"Lee\", \"avatarUrl\":\"http:\\/\\/x.example\\/a.png\", \"firstName\":\"Ann\","
            " \"n\": [1, {\"firstName\":\"Ann\"}], \"v\":null, \"\\u00e9t\\u00e9\":\"\xc3\xa9\" }\r\n";
        QTest::newRow("members in another order, spaces, nested names, escapes")
            << "0x10000001" << spaced
            << QByteArray("{ \"aboutMe\" : \"Hi \\\"there\\\"\\n\", "
                          "\"trophySummary\":\"{\\\"level\\\":7,\\\"progress\\\":40}\","
                          "\r\n  \"lastName\" : \"Quell\", \"avatarUrl\":\"http:\\/\\/x.example\\/a.png\", "
                          "\"firstName\":\"Mira\", \"n\": [1, {\"firstName\":\"Ann\"}], \"v\":null, "
                          "\"\\u00e9t\\u00e9\":\"\xc3\xa9\" }\r\n")
            << true;
        QTest::newRow("no names in it: they are added at its end")
            << "0x10000001" << QByteArray("{\"avatarUrl\":\"http:\\/\\/x\\/a.png\",\"aboutMe\":\"me\"}")
            << QByteArray(
                   "{\"avatarUrl\":\"http:\\/\\/x\\/a.png\",\"aboutMe\":\"me\",\"firstName\":\"Mira\",\"lastName\":"
                   "\"Quell\"}\r\n")
            << true;
        const QByteArray fixed = ProfileRecord::encode(ProfileRecord::renameRecord(mira, quell)) + "\r\n";
        QTest::newRow("cut short: the rename record")
            << "0x10000001" << QByteArray("{\"firstName\":\"Ann\",\"la") << fixed << false;
        QTest::newRow("not an object: the rename record")
            << "0x10000001" << QByteArray("[\"Ann\",\"Lee\"]") << fixed << false;
        QTest::newRow("none on the console: the rename record") << "0x10000002" << QByteArray() << fixed << true;
    }
    void onlyTheNamesChange()
    {
        QFETCH(QString, account);
        QFETCH(QByteArray, console);
        QFETCH(QByteArray, expected);
        QFETCH(bool, readable);
        TestDataDir data;
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString record = recordPath(account);
        const bool had = QFile::exists(peer.file(record));
        if (!console.isEmpty())
            writeFile(peer.file(record), console);
        const QByteArray before = peer.read(record);
        if (expected.isEmpty())
            expected = named(before, "Ann", "Lee", "Mira", "Quell") + "\r\n";

        const Ended renamed = runToEnd(rename(account, QStringLiteral("Mira"), QStringLiteral("Quell")), peer);
        QVERIFY2(renamed.green, qPrintable(renamed.statement));
        QCOMPARE(peer.read(record), expected);
        QVERIFY(renamed.statement.startsWith(account + QStringLiteral(" is now \"Mira Quell\" on the console")));
        QCOMPARE(renamed.statement.contains(QLatin1String("couldn't be read")), !readable);
        // A console without a record is never asked for one.
        QCOMPARE(peer.commands().contains(QStringLiteral("RETR online.json")), had);
        QCOMPARE(count(peer.commands(), QStringLiteral("STOR online.json")), 1);

        const Ended restored = runToEnd(restore(account), peer);
        QVERIFY2(restored.green, qPrintable(restored.statement));
        QCOMPARE(restored.asked, QStringList());
        QCOMPARE(QFile::exists(peer.file(record)), had);
        QCOMPARE(peer.read(record), before);
    }

    // A STOR that began emptied the console's record: whatever ends it early (a refusal after the
    // 150, a dropped connection, no reply, a Stop), the kept copy goes back whole. A refusal of
    // the STOR itself changed nothing, and nothing is put back.
    void aFailedSendPutsTheRecordBack_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("stop");      // the user stops the job while the record goes up
        QTest::addColumn<bool>("putBack");   // the STOR began
        QTest::addColumn<QString>("reason"); // what the statement gives as the reason
        QTest::addColumn<int>("replyMs");    // how long a reply is waited for; 0: as always
        QTest::newRow("refused after the 150") << QStringList{"--late-reply", "STOR#1=451 Local error in processing."}
                                               << false << true << "451 Local error in processing." << 0;
        QTest::newRow("connection dropped mid-STOR")
            << QStringList{"--drop-data", "STOR#1"} << false << true << "" << 0;
        QTest::newRow("no reply") << QStringList{"--hang-after", "STOR#1"} << false << true << "" << 1500;
        QTest::newRow("stopped while sending") << QStringList{"--drip", "STOR#1=1"} << true << true << "Cancelled" << 0;
        QTest::newRow("refused before it began")
            << QStringList{"--reply", "STOR#1=553 Not allowed."} << false << false << "553 Not allowed." << 0;
    }
    void aFailedSendPutsTheRecordBack()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, stop);
        QFETCH(bool, putBack);
        QFETCH(QString, reason);
        QFETCH(int, replyMs);
        if (replyMs) {
            FtpClient::Timeouts quick;
            quick.replyMs = replyMs;
            FtpClient::setTimeoutsForTesting(quick);
        }
        TestDataDir data;
        ConsolePeer peer(QStringLiteral("standard"), faults);
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        const QString record = recordPath(QStringLiteral("0x10000001"));
        const QByteArray before = peer.read(record);
        QVERIFY(before.size() > 100);

        const Ended renamed = runToEnd(
            rename(QStringLiteral("0x10000001"), QStringLiteral("Never"), QString()), peer, [&](ConfirmRun& job) {
                if (!stop)
                    return;
                QVERIFY(QTest::qWaitFor([&] { return peer.commands().contains(QStringLiteral("STOR online.json")); },
                                        10000));
                job.cancel(Cancel::Stop);
            });
        QVERIFY(!renamed.green);
        QCOMPARE(renamed.outcome, stop ? Job::Outcome::Cancelled : Job::Outcome::Done);
        QCOMPARE(peer.read(record), before);
        QCOMPARE(count(peer.commands(), QStringLiteral("STOR online.json")), putBack ? 2 : 1);
        if (putBack) {
            QVERIFY2(renamed.statement.startsWith(QStringLiteral("Sending stopped at online.json: ") + reason),
                     qPrintable(renamed.statement));
            QVERIFY2(renamed.statement.endsWith(QLatin1String("were put back.")), qPrintable(renamed.statement));
        } else {
            QCOMPARE(renamed.statement, "Nothing was sent: " + reason + " The console's record is as it was.");
        }

        FtpClient::setTimeoutsForTesting({});
        const Ended restored = runToEnd(restore(QStringLiteral("0x10000001")), peer);
        QVERIFY2(restored.green, qPrintable(restored.statement));
        QCOMPARE(restored.asked, QStringList());
        QCOMPARE(peer.read(record), before);
    }
};

QTEST_GUILESS_MAIN(TestRename)
#include "tst_rename.moc"
