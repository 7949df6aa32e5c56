#include "core/BackupAllJob.h"
#include "core/ConnectJob.h"
#include "core/IconPlan.h"
#include "core/Originals.h"
#include "core/RestoreAllJob.h"
#include "core/TitleCache.h"
#include "core/WholeFile.h"
#include "platform/FtpClient.h"
#include "support/ConsolePeer.h"
#include "support/TestDataDir.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

// Whole-library work against the console emulation: which titles the records say Orvelle changed,
// restoring every changed title in one job, and backing up every title's originals.

namespace {

using Folder = QMap<QString, QByteArray>;

const QString kTitles = QStringLiteral("user/appmeta/");
const QStringList kExternal{"CUSA10001"};
// The standard console's titles, in its listing order.
const QStringList kAll{"CUSA00001", "CUSA00002", "CUSA00003", "CUSA00004", "CUSA10001"};

QString folderOf(const QString& id)
{
    return RestoreAllJob::titleFolder(id, kExternal);
}

QByteArray madeBytes(const QString& name, int size = 2500)
{
    QByteArray bytes = (QStringLiteral("sent ") + name + QLatin1Char('|')).toUtf8();
    while (bytes.size() < size)
        bytes += char(bytes.size() * 7);
    return bytes;
}

// Every file of a title folder on the console, by name.
Folder onConsole(const ConsolePeer& peer, const QString& id)
{
    return peer.folderBytes(folderOf(id) + QLatin1Char('/'));
}

Folder localFolder(const QString& folder)
{
    Folder bytes;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (name == QLatin1String("kept.json"))
            continue;
        QFile f(folder + QLatin1Char('/') + name);
        bytes.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable"));
    }
    return bytes;
}

// Changes `names` of a title the way an icon run does (keep, send, note), on a session of its own.
void change(const ConsolePeer& peer, const QString& id, const QStringList& names, const QString& scratch)
{
    FtpClient ftp;
    ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
    ftp.cwd(folderOf(id));
    Originals::prepareRun(ftp, id, names);
    QMap<QString, Originals::Content> sent;
    for (const QString& name : names) {
        const QString local = scratch + QLatin1Char('/') + name;
        QFile f(local);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(madeBytes(name)) < 0)
            qFatal("can't write %s", qPrintable(local));
        f.close();
        ftp.store(name, local);
        sent.insert(name, Originals::Content::ofBytes(madeBytes(name)));
    }
    Originals::noteSent(id, sent);
}

template <class J> bool runToEnd(J& job)
{
    QSignalSpy ended(&job, &Job::ended);
    job.start();
    return ended.wait(30000);
}

QList<RestoreAllJob::Item> restoreItems(const QStringList& ids)
{
    QList<RestoreAllJob::Item> items;
    for (const QString& id : ids)
        items.append({id, folderOf(id)});
    return items;
}

QList<BackupAllJob::Item> backupItems(const QStringList& ids)
{
    QList<BackupAllJob::Item> items;
    for (const QString& id : ids)
        items.append({id, folderOf(id)});
    return items;
}

// The icon and picture files a title folder of the console lists.
QStringList listedIconFiles(const ConsolePeer& peer, const QString& id)
{
    const QStringList all = QDir(peer.file(folderOf(id))).entryList(QDir::Files);
    const QString text = all.join(QLatin1Char(' '));
    QStringList names;
    for (const QString& name : IconPlan::iconList(text) + IconPlan::pictureList(text)) {
        if (all.contains(name))
            names.append(name);
    }
    return names;
}

} // namespace

class TestLibraryJobs : public QObject {
    Q_OBJECT
private slots:
    void init() { FtpClient::setTimeoutsForTesting({}); }
    void cleanup() { WholeFile::setSpaceForTesting(-1); }

    // The marks come from the records: a title is changed from the moment its files may be on
    // their way until a restore puts them back; a back-up alone changes nothing.
    void changedFollowsTheRecords()
    {
        TestDataDir data;
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        QTemporaryDir scratch;
        QCOMPARE(Originals::changedIds(kAll), QStringList());

        change(peer, "CUSA00004", {"icon0.png", "icon0.dds"}, scratch.path());
        change(peer, "CUSA00001", {"icon0.png"}, scratch.path());
        {
            // A run cut off between keeping and noting what it sent: the files may be changed.
            FtpClient ftp;
            ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
            ftp.cwd(folderOf("CUSA10001"));
            Originals::keep(ftp, "CUSA10001", {"icon0.png"});
            ftp.cwd(QStringLiteral("/") + folderOf("CUSA00002"));
            Originals::keepOnly(ftp, "CUSA00002", {"icon0.png"});
        }
        QCOMPARE(Originals::changedIds(kAll), (QStringList{"CUSA00001", "CUSA00004", "CUSA10001"}));
        QVERIFY(Originals::hasBackup("CUSA00002"));

        RestoreAllJob job("127.0.0.1", peer.portText(), false, restoreItems({"CUSA00004"}));
        QVERIFY(runToEnd(job));
        QCOMPARE(job.results().value(0).state, RestoreAllJob::Result::Restored);
        QCOMPARE(Originals::changedIds(kAll), (QStringList{"CUSA00001", "CUSA10001"}));
    }

    // Three changed titles restored in one job, the second refused by the console: the other two
    // are back byte for byte, the failed one is still marked and says why, untouched titles stay so.
    void restoreAllGoesOnPastAFailure()
    {
        TestDataDir data;
        // The setup sends four files; the fifth and sixth STOR are the first two titles' restores.
        ConsolePeer peer(QStringLiteral("standard"), {"--reply", "STOR#6=553 Could not create file."});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        QTemporaryDir scratch;
        QMap<QString, Folder> before;
        for (const QString& id : kAll)
            before.insert(id, onConsole(peer, id));
        QVERIFY(before.value("CUSA10001").value("pic1.png").size() > 1000);
        change(peer, "CUSA00001", {"icon0.png"}, scratch.path());
        change(peer, "CUSA00002", {"icon0.png"}, scratch.path());
        change(peer, "CUSA10001", {"icon0.png", "pic1.png"}, scratch.path());
        const QStringList changed = Originals::changedIds(kAll);
        QCOMPARE(changed, (QStringList{"CUSA00001", "CUSA00002", "CUSA10001"}));

        RestoreAllJob job("127.0.0.1", peer.portText(), false, restoreItems(changed));
        QStringList statuses;
        connect(&job, &Job::status, this, [&](const QString& s) { statuses << s; });
        QVERIFY(runToEnd(job));
        QCOMPARE(statuses, (QStringList{"Restoring 1 of 3: CUSA00001", "Restoring 2 of 3: CUSA00002",
                                        "Restoring 3 of 3: CUSA10001"}));
        const QList<RestoreAllJob::Result> results = job.results();
        QCOMPARE(results.size(), 3);
        QCOMPARE(results.at(0).state, RestoreAllJob::Result::Restored);
        QCOMPARE(results.at(1).state, RestoreAllJob::Result::Failed);
        QCOMPARE(results.at(1).reason, QStringLiteral("Restoring stopped at icon0.png: 553 Could not create file."));
        QCOMPARE(results.at(2).state, RestoreAllJob::Result::Restored);
        QCOMPARE(job.outcome(), Job::Outcome::Done);
        QVERIFY(!job.wordOk());
        QCOMPARE(job.word(), QStringLiteral("Restored 2 of 3 titles. 1 failed."));

        for (const QString& id : QStringList{"CUSA00001", "CUSA10001", "CUSA00003", "CUSA00004"})
            QCOMPARE(onConsole(peer, id), before.value(id));
        QCOMPARE(peer.read(folderOf("CUSA00002") + "/icon0.png"), madeBytes("icon0.png"));
        QCOMPARE(Originals::changedIds(kAll), QStringList{"CUSA00002"});
        // The restored title's cached icon is the console's again.
        QCOMPARE(data.read(QStringLiteral("Data/prxUserMeta/Tarnhold/metadata/CUSA10001.png")),
                 before.value("CUSA10001").value("icon0.png"));
    }

    // Cancel while the first title's file is on its way: that title is put back whole, the others
    // are not touched (still as the runs left them) and a later restore-all brings them back.
    void cancelLeavesEveryTitleWhole()
    {
        TestDataDir data;
        ConsolePeer peer(QStringLiteral("standard"), {"--hold", "STOR#4"});
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        QTemporaryDir scratch;
        QMap<QString, Folder> before;
        for (const QString& id : kAll)
            before.insert(id, onConsole(peer, id));
        change(peer, "CUSA00004", {"icon0.png"}, scratch.path());
        change(peer, "CUSA00001", {"icon0.png"}, scratch.path());
        change(peer, "CUSA00002", {"icon0.png"}, scratch.path());
        QMap<QString, Folder> changedBytes;
        for (const QString& id : kAll)
            changedBytes.insert(id, onConsole(peer, id));

        RestoreAllJob job("127.0.0.1", peer.portText(), false, restoreItems({"CUSA00001", "CUSA00002", "CUSA00004"}));
        QSignalSpy ended(&job, &Job::ended);
        job.start();
        QTRY_COMPARE_WITH_TIMEOUT(peer.commands().filter(QRegularExpression("^STOR ")).size(), 4, 10000);
        job.cancel(Cancel::Stop);
        peer.release();
        QVERIFY(ended.wait(30000));
        QCOMPARE(job.outcome(), Job::Outcome::Cancelled);
        const QList<RestoreAllJob::Result> results = job.results();
        QCOMPARE(results.at(0).state, RestoreAllJob::Result::Restored);
        QCOMPARE(results.at(1).state, RestoreAllJob::Result::NotDone);
        QCOMPARE(results.at(2).state, RestoreAllJob::Result::NotDone);
        QCOMPARE(onConsole(peer, "CUSA00001"), before.value("CUSA00001"));
        QCOMPARE(onConsole(peer, "CUSA00002"), changedBytes.value("CUSA00002"));
        QCOMPARE(onConsole(peer, "CUSA00004"), changedBytes.value("CUSA00004"));
        QCOMPARE(Originals::changedIds(kAll), (QStringList{"CUSA00002", "CUSA00004"}));

        RestoreAllJob again("127.0.0.1", peer.portText(), false, restoreItems(Originals::changedIds(kAll)));
        QVERIFY(runToEnd(again));
        for (const QString& id : kAll)
            QCOMPARE(onConsole(peer, id), before.value(id));
        QCOMPARE(Originals::changedIds(kAll), QStringList());
    }

    // Every title's listed icon and picture files kept byte for byte, recorded as a run keeps
    // them (a later run fetches nothing more and its restore uses them); a title kept already is
    // skipped without a RETR; no RETR asks for a file its folder's listing didn't show.
    void backUpAllKeepsTheListedFiles()
    {
        TestDataDir data;
        WholeFile::setSpaceForTesting(BackupAllJob::kMargin + qint64(64) * 1024 * 1024);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        {
            FtpClient ftp;
            ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
            ftp.cwd(folderOf("CUSA00002"));
            Originals::keepOnly(ftp, "CUSA00002", {"icon0.png"});
        }

        BackupAllJob job("127.0.0.1", peer.portText(), backupItems(kAll));
        QString question;
        connect(&job, &BackupAllJob::asking, this, [&](const QString& q) {
            question = q;
            job.answer(true);
        });
        QVERIFY(runToEnd(job));
        QCOMPARE(job.outcome(), Job::Outcome::Done);
        QVERIFY2(question.startsWith("Back up the console's original icons and pictures of 3 titles ("),
                 qPrintable(question));
        QVERIFY2(question.contains(QRegularExpression(" The data folder has 57[56]\\.[0-9] MiB free\\.$")),
                 qPrintable(question));

        const QList<BackupAllJob::Result> results = job.results();
        QCOMPARE(results.size(), kAll.size());
        QCOMPARE(results.at(1).state, BackupAllJob::Result::Skipped); // CUSA00002: kept already
        QCOMPARE(results.at(1).reason, QStringLiteral("its originals are kept already"));
        QCOMPARE(results.at(2).state, BackupAllJob::Result::Skipped); // CUSA00003: no icon at all
        for (int i : {0, 3, 4}) {
            const QString id = kAll.at(i);
            QCOMPARE(results.at(i).state, BackupAllJob::Result::Kept);
            const QStringList names = listedIconFiles(peer, id);
            QVERIFY(!names.isEmpty());
            const Folder console = onConsole(peer, id);
            Folder expected;
            for (const QString& name : names)
                expected.insert(name, console.value(name));
            QCOMPARE(localFolder(Originals::folderFor(id)), expected);
            QStringList kept = Originals::files(id);
            QStringList sorted = names;
            kept.sort();
            sorted.sort();
            QCOMPARE(kept, sorted);
        }
        QCOMPARE(Originals::changedIds(kAll), QStringList());

        // Each RETR is of a file the folder its connection changed into lists; the first connection
        // was the test's own, which kept CUSA00002.
        const QList<QStringList> connections = peer.commandsByConnection();
        int retrs = 0;
        for (int n = 1; n < connections.size(); ++n) {
            QString folder;
            for (const QString& c : connections.at(n)) {
                if (c.startsWith("CWD "))
                    folder = c.mid(4);
                if (!c.startsWith("RETR "))
                    continue;
                ++retrs;
                QVERIFY2(QFile::exists(peer.file(folder + "/" + c.mid(5))), qPrintable(folder + ": " + c));
                QVERIFY2(!folder.endsWith("CUSA00002"), "CUSA00002 was fetched again");
            }
        }
        QVERIFY(retrs > 0);

        // A later run keeps nothing more, and its restore brings the backed-up files back.
        const Folder original = onConsole(peer, "CUSA00004");
        QTemporaryDir scratch;
        const int beforeRun = peer.commands().size();
        change(peer, "CUSA00004", {"icon0.png", "icon0_05.png"}, scratch.path());
        QCOMPARE(peer.commands().mid(beforeRun).filter(QRegularExpression("^RETR ")), QStringList());
        RestoreAllJob restore("127.0.0.1", peer.portText(), false, restoreItems({"CUSA00004"}));
        QVERIFY(runToEnd(restore));
        QCOMPARE(onConsole(peer, "CUSA00004"), original);
    }

    // Before anything is fetched: refused when the data folder would be left with less than the
    // margin, asked otherwise; No fetches nothing.
    void backUpAllWeighsTheFreeSpace_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("outcome");
        const qint64 margin = BackupAllJob::kMargin;
        QTest::newRow("the margin alone") << margin << true << false << int(Job::Outcome::Failed);
        QTest::newRow("a little more than the margin")
            << margin + 8 * 1024 << true << false << int(Job::Outcome::Failed);
        QTest::newRow("room, but No") << margin + qint64(64) * 1024 * 1024 << false << true
                                      << int(Job::Outcome::Cancelled);
    }
    void backUpAllWeighsTheFreeSpace()
    {
        QFETCH(qint64, free);
        QFETCH(bool, yes);
        QFETCH(bool, asked);
        QFETCH(int, outcome);
        TestDataDir data;
        WholeFile::setSpaceForTesting(free);
        ConsolePeer peer;
        QVERIFY2(peer.isReady(), qPrintable(peer.error()));
        BackupAllJob job("127.0.0.1", peer.portText(), backupItems(kAll));
        bool wasAsked = false;
        connect(&job, &BackupAllJob::asking, this, [&](const QString&) {
            wasAsked = true;
            job.answer(yes);
        });
        QVERIFY(runToEnd(job));
        QCOMPARE(wasAsked, asked);
        QCOMPARE(int(job.outcome()), outcome);
        if (!asked)
            QVERIFY2(job.failure().startsWith("Not backed up: the originals take "), qPrintable(job.failure()));
        QCOMPARE(peer.commands().filter(QRegularExpression("^RETR ")), QStringList());
        QCOMPARE(QDir(Originals::folderFor("CUSA00001")).exists(), false);
        for (const BackupAllJob::Result& r : job.results())
            QVERIFY(r.state == BackupAllJob::Result::NotDone || r.state == BackupAllJob::Result::Skipped);
    }
};

QTEST_GUILESS_MAIN(TestLibraryJobs)
#include "tst_libraryjobs.moc"
