#include "core/Originals.h"
#include "core/ProfileCache.h"
#include "core/WholeFile.h"
#include "platform/FtpClient.h"
#include "platform/HttpClient.h"
#include "support/ConsolePeer.h"
#include "support/TestDataDir.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

// The record of what the console had, against the console emulation: runs are driven on
// FtpClient directly, as the upload and restore jobs drive them.

namespace {

const QString kProfiles = QStringLiteral("system_data/priv/cache/profile/");
const QString kTitles = QStringLiteral("user/appmeta/");
const QStringList kAvatarFiles{"avatar.png", "avatar64.dds", "avatar128.dds", "avatar260.dds", "avatar440.dds"};
// The first eight files of CUSA00001 in the icon run's order: its fifth is icon0_02.png.
const QStringList kIconFiles{"icon0.png",    "icon0.dds",    "icon0_01.png", "icon0_01.dds",
                             "icon0_02.png", "icon0_02.dds", "icon0_03.png", "icon0_03.dds"};

using Folder = QMap<QString, QByteArray>;

Folder folderBytes(const QString& folder)
{
    Folder bytes;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(folder + QLatin1Char('/') + name);
        bytes.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable"));
    }
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("can't write %s", qPrintable(path));
}

// Bytes no console file holds: each run sends other ones.
QByteArray madeBytes(const QString& name, int run, int size = 3000)
{
    QByteArray bytes = (name + QLatin1Char('#') + QString::number(run) + QLatin1Char('|')).toUtf8();
    while (bytes.size() < size)
        bytes += char(bytes.size() * 31 + run);
    return bytes;
}

QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const OrvelleError& e) {
        return e.text();
    }
    return QStringLiteral("<no failure>");
}

QStringList since(const ConsolePeer& peer, int from)
{
    return peer.commands().mid(from);
}

QStringList planText(const QList<Originals::Step>& plan)
{
    QStringList text;
    for (const Originals::Step& s : plan)
        text << (s.action == Originals::Step::Store ? QStringLiteral("STOR ") : QStringLiteral("DELE ")) + s.name;
    return text;
}

// A session on one console folder, and runs on it the way the upload job makes them.
struct Console {
    ConsolePeer peer;
    QString folder; // below the console root
    FtpClient ftp;
    QTemporaryDir work;

    explicit Console(const QString& consoleFolder, const QStringList& faults = {})
        : peer(QStringLiteral("standard"), faults), folder(consoleFolder)
    {
    }
    bool open()
    {
        if (!peer.isReady())
            return false;
        ftp.open(QStringLiteral("127.0.0.1"), peer.portText());
        ftp.cwd(folder);
        return true;
    }
    Folder bytes() const { return folderBytes(peer.file(folder)); }

    // Checks, keeps and sends each file with its bytes, then notes them sent.
    Originals::Prepared run(const QString& id, const Folder& files)
    {
        Originals::Prepared p = Originals::prepareRun(ftp, id, files.keys());
        QMap<QString, Originals::Content> sent;
        for (auto it = files.begin(); it != files.end(); ++it) {
            const QString local = work.filePath(it.key());
            writeFile(local, it.value());
            ftp.store(it.key(), local);
            sent.insert(it.key(), Originals::Content::ofBytes(it.value()));
        }
        Originals::noteSent(id, sent);
        return p;
    }
    Originals::Prepared run(const QString& id, const QStringList& names, int number)
    {
        Folder files;
        for (const QString& name : names)
            files.insert(name, madeBytes(name, number));
        return run(id, files);
    }
};

} // namespace

class TestOriginals : public QObject {
    Q_OBJECT
private slots:
    void init() { FtpClient::setTimeoutsForTesting({}); }
    void cleanup() { WholeFile::setSpaceForTesting(-1); }

    // Two runs, then a restore: the console folder is as it was before the first, byte for byte,
    // the files it lacked deleted. Only files the record names are sent, whatever else the kept
    // folder holds.
    void restorePutsTheFolderBackExactly_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("placeholder"); // the profile cache gives the account its placeholder first
        QTest::addColumn<QStringList>("firstRun");
        QTest::addColumn<QStringList>("secondRun");
        QTest::addColumn<QStringList>("plan");
        QTest::newRow("an account holding only avatar.png")
            << kProfiles + "0x10000002"
            << "0x10000002" << false << kAvatarFiles << kAvatarFiles
            << QStringList{"STOR avatar.png", "DELE avatar128.dds", "DELE avatar260.dds", "DELE avatar440.dds",
                           "DELE avatar64.dds"};
        QTest::newRow("a title lacking variants")
            << kTitles + "CUSA00002"
            << "CUSA00002" << false << QStringList{"icon0.png", "icon0.dds"}
            << QStringList{"icon0.png", "icon0.dds", "icon0_01.png"}
            << QStringList{"STOR icon0.png", "DELE icon0.dds", "DELE icon0_01.png"};
        QTest::newRow("the placeholder, then two renames")
            << kProfiles + "0x10000002"
            << "0x10000002" << true << QStringList{"online.json"} << QStringList{"online.json"}
            << QStringList{"DELE online.json"};
    }
    void restorePutsTheFolderBackExactly()
    {
        QFETCH(QString, folder);
        QFETCH(QString, id);
        QFETCH(bool, placeholder);
        QFETCH(QStringList, firstRun);
        QFETCH(QStringList, secondRun);
        QFETCH(QStringList, plan);
        TestDataDir data;
        // A data folder without originals/: the first change makes it.
        QVERIFY(QDir(data.file("Data/prxUserMeta/Tarnhold/originals")).removeRecursively());
        Console c(folder);
        QVERIFY2(c.peer.isReady(), qPrintable(c.peer.error()));
        const Folder before = c.bytes();
        if (placeholder) {
            HttpClient http;
            c.ftp.open(QStringLiteral("127.0.0.1"), c.peer.portText());
            ProfileCache::cacheAccount(c.ftp, http, QStringLiteral("127.0.0.1"), c.peer.portText(), id, nullptr);
            QVERIFY(c.peer.commands().contains("STOR online.json"));
            QVERIFY(!c.bytes().value("online.json").isEmpty());
        }
        QVERIFY(c.open());

        c.run(id, firstRun, 1);
        c.run(id, secondRun, 2);
        QCOMPARE(c.bytes().value(secondRun.last()), madeBytes(secondRun.last(), 2));
        const QString kept = data.file("Data/prxUserMeta/Tarnhold/originals/" + id + "/");
        data.write("Data/prxUserMeta/Tarnhold/originals/" + id + "/Thumbs.db", "stray");
        data.write("Data/prxUserMeta/Tarnhold/originals/" + id + "/icon0_09.png", "not recorded");
        QVERIFY(QDir().mkpath(kept + "earlier-20240101-000000"));
        data.write("Data/prxUserMeta/Tarnhold/originals/" + id + "/earlier-20240101-000000/avatar64.dds", "old");

        QCOMPARE(Originals::checkConsole(c.ftp, id), Originals::Check::Matches);
        const QList<Originals::Step> steps = Originals::restorePlan(id);
        QCOMPARE(planText(steps), plan);
        const int from = c.peer.commands().size();
        QList<int> progress;
        Originals::restore(c.ftp, id, steps, [&](int done) { progress << done; });

        QCOMPARE(c.bytes(), before);
        QCOMPARE(since(c.peer, from).filter(QRegularExpression("^(STOR|DELE|RETR) ")), plan);
        QCOMPARE(progress.size(), plan.size());
        QCOMPARE(progress.last(), plan.size());
        // Restored is what Orvelle sent last: the console checks out, and a second restore is the same.
        QCOMPARE(Originals::checkConsole(c.ftp, id), Originals::Check::Matches);
        Originals::restore(c.ftp, id, Originals::restorePlan(id));
        QCOMPARE(c.bytes(), before);
        QVERIFY(Originals::hasBackup(id));
    }

    // What the record says the console had, file by file; a file recorded absent stays absent.
    void recordShowsWhatTheConsoleHad()
    {
        TestDataDir data;
        Console c(kProfiles + "0x10000002");
        QVERIFY(c.open());
        const QByteArray avatar = c.bytes().value("avatar.png");
        QCOMPARE(c.run("0x10000002", {"avatar.png"}, 1).kept, QStringList{"avatar.png"});
        QCOMPARE(c.run("0x10000002", kAvatarFiles, 2).kept, QStringList());
        QCOMPARE(c.run("0x10000002", kAvatarFiles, 3).kept, QStringList());

        const QJsonObject files = QJsonDocument::fromJson(data.read("Data/prxUserMeta/Tarnhold/originals/"
                                                                    "0x10000002/kept.json"))
                                      .object()
                                      .value("files")
                                      .toObject();
        QStringList names = kAvatarFiles;
        names.sort();
        QCOMPARE(files.keys(), names);
        const QJsonObject original = files.value("avatar.png").toObject().value("original").toObject();
        QCOMPARE(original.value("size").toInt(), avatar.size());
        QCOMPARE(original.value("sha256").toString(),
                 QString::fromLatin1(QCryptographicHash::hash(avatar, QCryptographicHash::Sha256).toHex()));
        const QByteArray last = madeBytes("avatar64.dds", 3);
        for (const QString& dds : kAvatarFiles.mid(1)) {
            QCOMPARE(files.value(dds).toObject().value("original").toString(), QStringLiteral("absent"));
            QCOMPARE(files.value(dds).toObject().value("sent").toObject().value("size").toInt(), last.size());
        }
        QCOMPARE(folderBytes(data.file("Data/prxUserMeta/Tarnhold/originals/0x10000002")).keys(),
                 (QStringList{"avatar.png", "kept.json"}));
        QCOMPARE(Originals::files("0x10000002"), QStringList{"avatar.png"});
    }

    // Nothing is sent from a kept folder that can't be trusted.
    void restoreWithoutATrustedRecordSendsNothing_data()
    {
        QTest::addColumn<QString>("change"); // what is done to the kept folder after the run
        QTest::addColumn<QString>("failure");
        QTest::newRow("a kept copy altered by hand")
            << "alter"
            << "Can't restore avatar.png: its kept copy in %1 was changed since it was kept. Nothing was sent.";
        QTest::newRow("a kept copy gone")
            << "remove"
            << "Can't restore avatar.png: its kept copy is missing from %1. Nothing was sent.";
        QTest::newRow("a record that can't be read")
            << "garble"
            << "Can't restore: the record %1/kept.json can't be read: unterminated object. Nothing was sent.";
        QTest::newRow("a record naming a path")
            << "path"
            << "Can't restore: the record %1/kept.json can't be read: it names \"../x\". Nothing was sent.";
        QTest::newRow("no record")
            << "forget"
            << "Can't restore: no record of the console's files is kept in %1. Nothing was sent.";
    }
    void restoreWithoutATrustedRecordSendsNothing()
    {
        QFETCH(QString, change);
        QFETCH(QString, failure);
        TestDataDir data;
        Console c(kProfiles + "0x10000002");
        QVERIFY(c.open());
        c.run("0x10000002", kAvatarFiles, 1);
        const QString kept = data.file("Data/prxUserMeta/Tarnhold/originals/0x10000002");
        const QString record = kept + "/kept.json";
        if (change == "alter")
            data.write("Data/prxUserMeta/Tarnhold/originals/0x10000002/avatar.png", "edited");
        else if (change == "remove")
            QVERIFY(QFile::remove(kept + "/avatar.png"));
        else if (change == "garble")
            writeFile(record, "{\"version\":1,\"files\":{");
        else if (change == "path")
            writeFile(record, "{\"version\":1,\"files\":{\"../x\":{\"original\":\"absent\"}}}");
        else
            QVERIFY(QDir(kept).removeRecursively());

        const int from = c.peer.commands().size();

        QCOMPARE(failureOf([] { Originals::restorePlan("0x10000002"); }), failure.arg(kept));
        // Putting back after a stopped run goes by the same record.
        QVERIFY(failureOf([&] { Originals::putBack(c.ftp, "0x10000002", kAvatarFiles); }) !=
                QStringLiteral("<no failure>"));
        QCOMPARE(since(c.peer, from), QStringList());
    }

    // Sizes from one listing, then the smallest file sent compared by its SHA-256.
    void consoleCheck_data()
    {
        QTest::addColumn<QString>("change"); // what happens on the console after the run
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("dialogue"); // the check's commands
        const QStringList list{"TYPE A", "PASV", "LIST"};
        const QStringList both = list + QStringList{"TYPE I", "PASV", "RETR avatar64.dds"};
        QTest::newRow("what was sent") << "" << int(Originals::Check::Matches) << both;
        QTest::newRow("a file sent is gone") << "remove" << int(Originals::Check::Differs) << list;
        QTest::newRow("a size differs") << "grow" << int(Originals::Check::Differs) << list;
        QTest::newRow("same sizes, other bytes") << "flip" << int(Originals::Check::Differs) << both;
        QTest::newRow("another file changed") << "other" << int(Originals::Check::Matches) << both;
    }
    void consoleCheck()
    {
        QFETCH(QString, change);
        QFETCH(int, result);
        QFETCH(QStringList, dialogue);
        TestDataDir data;
        Console c(kProfiles + "0x10000001");
        QVERIFY(c.open());
        Folder files;
        for (const QString& name : kAvatarFiles)
            files.insert(name, madeBytes(name, 1, name == "avatar64.dds" ? 1000 : 5000));
        c.run("0x10000001", files);
        const QString dds = c.peer.file(c.folder + "/avatar64.dds");
        QByteArray bytes = c.bytes().value("avatar64.dds");
        if (change == "remove")
            QVERIFY(QFile::remove(dds));
        else if (change == "grow")
            writeFile(dds, bytes + "x");
        else if (change == "flip")
            writeFile(dds, bytes.replace(100, 1, "!"));
        else if (change == "other")
            writeFile(c.peer.file(c.folder + "/online.json"), "{}"); // not Orvelle's business here
        const int from = c.peer.commands().size();

        QCOMPARE(int(Originals::checkConsole(c.ftp, "0x10000001")), result);
        QCOMPARE(since(c.peer, from), dialogue);
        // The run's own listing saves the LIST.
        const QStringList listing = c.ftp.list(QStringLiteral("LIST"));
        const int after = c.peer.commands().size();
        QCOMPARE(int(Originals::checkConsole(c.ftp, "0x10000001", listing)), result);
        QCOMPARE(since(c.peer, after), dialogue.mid(3));
    }

    // The same account ID on a second console: its own files are kept before its first change, the
    // first console's set is moved aside and stays, and a restore gives the second its own back.
    void secondConsoleGetsItsOwnFilesBack()
    {
        TestDataDir data;
        const QString id = QStringLiteral("0x10000002");
        Console first(kProfiles + id);
        Console second(kProfiles + id);
        QVERIFY(first.open() && second.open());
        // Two consoles' own avatars differ.
        writeFile(second.peer.file(second.folder + "/avatar.png"), madeBytes("second console", 0, 5000));
        const Folder firstBefore = first.bytes();
        const Folder secondBefore = second.bytes();
        QVERIFY(firstBefore != secondBefore);

        QCOMPARE(Originals::checkConsole(first.ftp, id), Originals::Check::NothingSentYet);
        QCOMPARE(first.run(id, kAvatarFiles, 1).setAsideTo, QString());
        QCOMPARE(Originals::checkConsole(second.ftp, id), Originals::Check::Differs);
        const Originals::Prepared p = second.run(id, kAvatarFiles, 2);
        QCOMPARE(p.kept, QStringList{"avatar.png"});
        QVERIFY2(QRegularExpression("/originals/0x10000002/earlier-[0-9]{8}-[0-9]{6}/$").match(p.setAsideTo).hasMatch(),
                 qPrintable(p.setAsideTo));
        QCOMPARE(Originals::setAsideStatement(id, p.setAsideTo),
                 "The console's files for 0x10000002 were not the ones Orvelle sent last (another console, or changed "
                 "since): they are kept as its originals now, and the earlier ones were moved to " +
                     p.setAsideTo.chopped(1) + ".");
        // The first console's set, record and all, untouched aside.
        const Folder earlier = folderBytes(p.setAsideTo);
        QCOMPARE(earlier.keys(), (QStringList{"avatar.png", "kept.json"}));
        QCOMPARE(earlier.value("avatar.png"), firstBefore.value("avatar.png"));

        Originals::restore(second.ftp, id, Originals::restorePlan(id));
        QCOMPARE(second.bytes(), secondBefore);
        QCOMPARE(folderBytes(p.setAsideTo), earlier);
        // The first console holds what the first run sent, not what Orvelle sent last.
        QCOMPARE(Originals::checkConsole(first.ftp, id), Originals::Check::Differs);
    }

    // A run that stops after its first STOR puts back what it changed: the title folder ends byte
    // for byte as it was, the broken file included, and the statement quotes the console.
    void stoppedRunIsPutBack_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("reason"); // empty: the failure of the connection, whichever way it shows
        QTest::newRow("451 at the fifth STOR")
            << QStringList{"--late-reply", "STOR#5=451 Local error in processing"} << "451 Local error in processing";
        QTest::newRow("the fifth STOR refused")
            << QStringList{"--reply", "STOR#5=553 Could not create file."} << "553 Could not create file.";
        QTest::newRow("data connection dropped at the fifth") << QStringList{"--drop-data", "STOR#5"} << QString();
    }
    void stoppedRunIsPutBack()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, reason);
        TestDataDir data;
        Console c(kTitles + "CUSA00001", faults);
        QVERIFY(c.open());
        const Folder before = c.bytes();
        Folder files;
        for (const QString& name : kIconFiles)
            files.insert(name, madeBytes(name, 1, 40000));
        QStringList begun;
        QMap<QString, Originals::Content> sent;
        QString failure;
        // In the run's order, not by name.
        try {
            Originals::prepareRun(c.ftp, "CUSA00001", kIconFiles);
            for (const QString& name : kIconFiles) {
                const QString local = c.work.filePath(name);
                writeFile(local, files.value(name));
                begun << name;
                c.ftp.store(name, local);
                sent.insert(name, Originals::Content::ofBytes(files.value(name)));
            }
        } catch (const OrvelleError& e) {
            failure = e.text();
        }
        QCOMPARE(sent.size(), 4);
        Originals::noteSent("CUSA00001", sent);
        QCOMPARE(begun.size(), 5);
        if (!reason.isEmpty())
            QCOMPARE(failure, reason);
        if (faults.first() != "--reply") // a refusal at once leaves the file whole
            QVERIFY(c.bytes().value("icon0_02.png") != before.value("icon0_02.png"));
        QVERIFY(c.bytes() != before);

        if (!c.ftp.isConnected())
            QVERIFY(c.open());
        Originals::putBack(c.ftp, "CUSA00001", begun);

        QCOMPARE(c.bytes(), before);
        QCOMPARE(Originals::stoppedStatement(begun.last(), failure),
                 "Sending stopped at icon0_02.png: " +
                     (reason.isEmpty() ? failure : reason).remove(QRegularExpression("\\.$")) +
                     ". The files already sent were put back.");
        // Put back is what Orvelle sent last.
        QCOMPARE(Originals::checkConsole(c.ftp, "CUSA00001"), Originals::Check::Matches);
    }

    // Only a 550 before the transfer begins means "no such file"; after the 150 and the data it fails.
    void lateRefusalIsAFailure_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("recorded"); // online.json's record entry afterwards
        QTest::newRow("an account without a record: the placeholder")
            << "0x10000002" << QStringList{"--late-reply", "RETR online.json=550 File not found."} << QString()
            << R"({"original":"absent","sent":{"sha256":"%1","size":%2}})";
        QTest::newRow("a record refused after its data")
            << "0x10000001" << QStringList{"--late-reply", "RETR online.json=550 File not found."}
            << "550 File not found." << QString();
        QTest::newRow("a record refused at once")
            << "0x10000001" << QStringList{"--reply", "RETR online.json=451 Try later."} << "451 Try later."
            << QString();
    }
    void lateRefusalIsAFailure()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, faults);
        QFETCH(QString, failure);
        QFETCH(QString, recorded);
        TestDataDir data;
        Console c(kProfiles + id, faults);
        QVERIFY2(c.peer.isReady(), qPrintable(c.peer.error()));
        const Folder before = c.bytes();
        HttpClient http;

        const QString got = failureOf([&] {
            c.ftp.open(QStringLiteral("127.0.0.1"), c.peer.portText());
            ProfileCache::cacheAccount(c.ftp, http, QStringLiteral("127.0.0.1"), c.peer.portText(), id, nullptr);
        });

        if (failure.isEmpty()) {
            QCOMPARE(got, QStringLiteral("<no failure>"));
            const QByteArray placeholder = c.bytes().value("online.json");
            const QJsonObject entry =
                QJsonDocument::fromJson(data.read("Data/prxUserMeta/Tarnhold/originals/" + id + "/kept.json"))
                    .object()
                    .value("files")
                    .toObject()
                    .value("online.json")
                    .toObject();
            QCOMPARE(
                QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)),
                recorded
                    .arg(QString::fromLatin1(QCryptographicHash::hash(placeholder, QCryptographicHash::Sha256).toHex()))
                    .arg(placeholder.size()));
            return;
        }
        QCOMPARE(got, failure);
        QVERIFY(!c.peer.commands().contains("STOR online.json"));
        QCOMPARE(c.bytes(), before);
        QVERIFY(!QFileInfo::exists(data.file("Data/prxUserMeta/Tarnhold/originals/" + id)));
        // Keeping the originals tells the two apart the same way.
        QVERIFY(c.open());
        const QString kept = failureOf([&] { Originals::keep(c.ftp, id, {"avatar.png", "online.json"}); });
        QCOMPARE(kept, "online.json: " + failure);
        QCOMPARE(Originals::files(id), QStringList{"avatar.png"});
        QVERIFY(!data.read("Data/prxUserMeta/Tarnhold/originals/" + id + "/kept.json").contains("online.json"));
    }

    // A folder kept by an earlier version has no record: its copies count as the originals.
    void earlierVersionsFolderIsKept()
    {
        TestDataDir data;
        const QString id = QStringLiteral("0x10000002");
        const QString folder = QStringLiteral("Data/prxUserMeta/Tarnhold/originals/0x10000002/");
        Console c(kProfiles + id);
        QVERIFY(c.open());
        const QByteArray consoleAvatar = c.bytes().value("avatar.png");
        QVERIFY(QDir().mkpath(data.file(folder)));
        data.write(folder + "avatar.png", consoleAvatar);
        data.write(folder + "avatar64.dds", "kept by an earlier version");
        data.write(folder + "Thumbs.db", "stray");
        // What an earlier run left on the console.
        writeFile(c.peer.file(c.folder + "/avatar.png"), "sent by an earlier version");

        QVERIFY(Originals::hasBackup(id));
        QCOMPARE(Originals::files(id), (QStringList{"avatar.png", "avatar64.dds"}));
        QCOMPARE(Originals::checkConsole(c.ftp, id), Originals::Check::NothingSentYet);
        QCOMPARE(planText(Originals::restorePlan(id)), (QStringList{"STOR avatar.png", "STOR avatar64.dds"}));

        // A run keeps nothing twice, and records what it finds of the rest.
        QCOMPARE(c.run(id, kAvatarFiles, 1).kept, QStringList());
        QCOMPARE(data.read(folder + "avatar.png"), consoleAvatar);
        QCOMPARE(planText(Originals::restorePlan(id)),
                 (QStringList{"STOR avatar.png", "STOR avatar64.dds", "DELE avatar128.dds", "DELE avatar260.dds",
                              "DELE avatar440.dds"}));
        QCOMPARE(data.read(folder + "Thumbs.db"), QByteArray("stray"));
    }

    // A crash right after the set-aside's first step, then a start: the first console's set stays
    // whole with its record, aside, and nothing of it ever goes to the second console.
    void crashDuringSetAsideNeverMixesConsoles()
    {
        TestDataDir data;
        const QString id = QStringLiteral("0x10000002");
        Console first(kProfiles + id);
        Console second(kProfiles + id);
        QVERIFY(first.open() && second.open());
        writeFile(second.peer.file(second.folder + "/avatar.png"), madeBytes("second console", 0, 5000));
        const Folder firstBefore = first.bytes();
        const Folder secondBefore = second.bytes();
        first.run(id, kAvatarFiles, 1);
        const Folder firstSet = folderBytes(Originals::folderFor(id));

        Originals::setAfterSetAsideStepForTesting([] { throw OrvelleError(QStringLiteral("crashed here")); });
        const int from = second.peer.commands().size();
        QCOMPARE(failureOf([&] { second.run(id, kAvatarFiles, 2); }), QStringLiteral("crashed here"));
        Originals::setAfterSetAsideStepForTesting({});
        QVERIFY(since(second.peer, from).filter(QRegularExpression("^STOR ")).isEmpty());

        // The next start finishes it: the set moved whole, the ID's folder holds no set of its own.
        QCOMPARE(Originals::finishInterruptedSetAsides(), 1);
        const QStringList sets = QDir(Originals::folderFor(id)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(sets.size(), 1);
        QVERIFY2(QRegularExpression("^earlier-[0-9]{8}-[0-9]{6}$").match(sets.first()).hasMatch(),
                 qPrintable(sets.first()));
        QCOMPARE(folderBytes(Originals::folderFor(id) + sets.first()), firstSet);
        QVERIFY(!Originals::hasBackup(id));
        QVERIFY(failureOf([&] { Originals::restorePlan(id); }).startsWith("Can't restore: no record"));

        // The second console's own files are kept by its next run, and a restore brings them back.
        second.run(id, kAvatarFiles, 3);
        Originals::restore(second.ftp, id, Originals::restorePlan(id));
        QCOMPARE(second.bytes(), secondBefore);
        QCOMPARE(folderBytes(Originals::folderFor(id) + sets.first()), firstSet);
        QVERIFY(firstBefore != secondBefore);
    }

    // Copies without a record beside earlier sets (a set-aside an older version cut short) are
    // nobody's originals: a restore says so and sends nothing; the next run keeps the console's anew.
    void halfMovedSetIsBroken()
    {
        TestDataDir data;
        const QString id = QStringLiteral("0x10000002");
        const QString folder = QStringLiteral("Data/prxUserMeta/Tarnhold/originals/0x10000002/");
        Console c(kProfiles + id);
        QVERIFY(c.open());
        const Folder before = c.bytes();
        QVERIFY(QDir().mkpath(data.file(folder + "earlier-20250101-000000")));
        data.write(folder + "earlier-20250101-000000/kept.json", "{}");
        data.write(folder + "avatar.png", "the first console's avatar");

        QVERIFY(Originals::hasBackup(id));
        QCOMPARE(Originals::files(id), QStringList());
        QCOMPARE(failureOf([&] { Originals::restorePlan(id); }),
                 "Can't restore: the folder " + data.file(folder).chopped(1) +
                     " holds earlier sets but no record of its own: its copies are not taken for the console's "
                     "originals. Nothing was sent.");
        QCOMPARE(c.run(id, kAvatarFiles, 1).kept, QStringList{"avatar.png"});
        QCOMPARE(data.read(folder + "avatar.png"), before.value("avatar.png"));
        Originals::restore(c.ftp, id, Originals::restorePlan(id));
        QCOMPARE(c.bytes(), before);
    }

    // Nothing of the data folder is followed out of it: a link in a kept copy's, a record's or the
    // ID folder's place is refused, named in the log, and nothing is sent.
    void linksAreNotFollowed_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("withRecord");
        QTest::addColumn<QString>("reason");
        QTest::newRow("kept copy") << "avatar.png" << true << "is not a plain file";
        QTest::newRow("older set's copy") << "avatar.png" << false << "is not a plain file";
        QTest::newRow("record") << "kept.json" << true << "is a symbolic link";
        QTest::newRow("ID folder") << "" << true << "is a symbolic link";
    }
    void linksAreNotFollowed()
    {
        QFETCH(QString, link);
        QFETCH(bool, withRecord);
        QFETCH(QString, reason);
        TestDataDir data;
        QTemporaryDir elsewhere;
        const QString id = QStringLiteral("0x10000002");
        Console c(kProfiles + id);
        QVERIFY(c.open());
        const Folder before = c.bytes();
        // A file of the PC, and a record that vouches for it.
        const QByteArray privateBytes("a private picture");
        writeFile(elsewhere.filePath("avatar.png"), privateBytes);
        const Originals::Content content = Originals::Content::ofBytes(privateBytes);
        writeFile(elsewhere.filePath("kept.json"),
                  QByteArray("{\"version\":1,\"files\":{\"avatar.png\":{\"original\":{\"size\":") +
                      QByteArray::number(content.size) + ",\"sha256\":\"" + content.sha256.toHex() + "\"}}}}");
        const QString folder = Originals::folderFor(id);
        if (link.isEmpty()) {
            QVERIFY(QFile::link(elsewhere.path(), folder.chopped(1)));
        } else {
            QVERIFY(QDir().mkpath(folder));
            for (const QString& name : QStringList{"avatar.png", "kept.json"}) {
                if (name == link)
                    QVERIFY(QFile::link(elsewhere.filePath(name), folder + name));
                else if (withRecord || name != "kept.json")
                    QVERIFY(QFile::copy(elsewhere.filePath(name), folder + name));
            }
        }

        const QString failure = failureOf([&] { Originals::restore(c.ftp, id, Originals::restorePlan(id)); });
        QVERIFY2(failure.startsWith("Can't restore") && failure.contains(reason), qPrintable(failure));
        QVERIFY(c.peer.commands().filter(QRegularExpression("^STOR ")).isEmpty());
        QCOMPARE(c.bytes(), before);
        const QString named = link.isEmpty() ? folder.chopped(1) : folder + link;
        QVERIFY2(data.read("Logs.txt").contains(named.toUtf8()), data.read("Logs.txt").constData());
        QCOMPARE(privateBytes, QByteArray("a private picture"));
    }

    // A disk that fills at any point while the originals are kept: nothing is sent, every kept copy
    // is the console's byte for byte, and with room again a run and a restore work as ever.
    void fullDiskWhileKeeping_data()
    {
        QTest::addColumn<double>("share"); // of what keeping writes, the share that fits
        QTest::newRow("nothing fits") << 0.0;
        QTest::newRow("a little") << 0.1;
        QTest::newRow("half") << 0.5;
        QTest::newRow("all but the record") << 0.97;
    }
    void fullDiskWhileKeeping()
    {
        QFETCH(double, share);
        qint64 needed = 0;
        {
            TestDataDir measure;
            Console c(kTitles + QStringLiteral("CUSA00001"));
            QVERIFY(c.open());
            WholeFile::setSpaceForTesting(-1);
            Originals::prepareRun(c.ftp, QStringLiteral("CUSA00001"), kIconFiles);
            needed = WholeFile::writtenForTesting();
        }
        TestDataDir data;
        const QString id = QStringLiteral("CUSA00001");
        Console c(kTitles + id);
        QVERIFY(c.open());
        const Folder before = c.bytes();
        WholeFile::setSpaceForTesting(qint64(double(needed) * share));
        const int from = c.peer.commands().size();
        const QString failure = failureOf([&] { c.run(id, kIconFiles, 1); });
        WholeFile::setSpaceForTesting(-1);

        QVERIFY2(failure.contains("No space left on device"), qPrintable(failure));
        QVERIFY(since(c.peer, from).filter(QRegularExpression("^STOR ")).isEmpty());
        QCOMPARE(c.bytes(), before);
        const Folder kept = folderBytes(Originals::folderFor(id));
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it.key() != "kept.json")
                QCOMPARE(it.value(), before.value(it.key()));
        }
        QVERIFY(QDir(Originals::folderFor(id)).entryList({".*.orvelle-*"}, QDir::Files | QDir::Hidden).isEmpty());

        // A transfer cut by the disk ends its connection: the next run opens its own, as runs do.
        QVERIFY(c.open());
        c.run(id, kIconFiles, 2);
        Originals::restore(c.ftp, id, Originals::restorePlan(id));
        QCOMPARE(c.bytes(), before);
    }

    void statements_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stopped, put back")
            << Originals::stoppedStatement("icon0_02.png", "451 Local error in processing")
            << "Sending stopped at icon0_02.png: 451 Local error in processing. The files already sent were put back.";
        QTest::newRow("stopped, putting back failed too")
            << Originals::stoppedStatement("icon0_02.png", "426 Connection closed; transfer aborted.",
                                           "icon0.png: The console closed the connection")
            << "Sending stopped at icon0_02.png: 426 Connection closed; transfer aborted. Putting back the files "
               "already sent failed too (icon0.png: The console closed the connection): restore the originals to "
               "finish it.";
        QTest::newRow("restore question") << Originals::restoreQuestion("CUSA00001", "Galaxy Runner")
                                          << "Restore the console's original files for CUSA00001 (Galaxy Runner)?";
        QTest::newRow("restore question, no name")
            << Originals::restoreQuestion("0x10000002", " ") << "Restore the console's original files for 0x10000002?";
        QTest::newRow("another console") << Originals::differsQuestion("CUSA00001")
                                         << "The console's files for CUSA00001 are not the ones Orvelle sent last "
                                            "(another console, or changed since). Restore anyway?";
        QTest::newRow("restore stopped")
            << Originals::restoreStoppedStatement("the folder user/appmeta/CUSA00001", "550 Invalid directory.")
            << "Restoring stopped at the folder user/appmeta/CUSA00001: 550 Invalid directory.";
    }
    void statements()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }
};

QTEST_GUILESS_MAIN(TestOriginals)
#include "tst_originals.moc"
