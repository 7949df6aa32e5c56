/*
 * Tests for writes that replace a file whole or not at all and for folder operations that never
 * follow a link, each building its files in a temporary or test data folder. Each test runs the
 * operation through failureOf, which turns a thrown OrvelleError into its text, then checks that
 * text, the file's contents afterwards, and the exact folder listing, so a leftover temporary
 * sibling is caught too. The simulated free space set through WholeFile::setSpaceForTesting stays
 * set until cleanup resets it after each test function.
 */
#include "core/DataPaths.h"
#include "core/Scratch.h"
#include "core/WholeFile.h"
#include "platform/OrvelleError.h"
#include "support/TestDataDir.h"

#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// Writes that replace a file whole or not at all, and folder operations that stay in the data
// folder.

namespace {

// A file that can't be opened reads as a marker, not as empty, so it never matches expected
// contents, even empty ones.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Setup that can't write stops the whole run, since every later check would compare against files
// that aren't there.
void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("can't write %s", qPrintable(path));
}

// An empty result means the call returned normally; only OrvelleError is caught, so any other
// exception still ends the test.
QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const OrvelleError& e) {
        return e.text();
    }
    return QString();
}

// Hidden entries are listed so that dot-named leftovers count, and sorting by name makes the
// comparison with a fixed list independent of directory order.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestWholeFile : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function; -1 is the value the "room enough" row uses, so no simulated
    // limit carries over into the next test.
    void cleanup() { WholeFile::setSpaceForTesting(-1); }

    // A disk that fills at any point of the write leaves the previous file as it was, no file aside,
    // and a reason in words.
    void replacesWholeOrNotAtAll_data()
    {
        QTest::addColumn<qint64>("space");
        QTest::addColumn<bool>("written");
        QTest::newRow("room enough") << qint64(-1) << true;
        // 70000 is exactly the size of the bytes written below, so the write just fits.
        QTest::newRow("exactly enough") << qint64(70000) << true;
        QTest::newRow("no room") << qint64(0) << false;
        // The row's name puts the first chunk at 65536 bytes, below 70000, so space runs out
        // partway through the write.
        QTest::newRow("full after the first chunk") << qint64(65536) << false;
        QTest::newRow("one byte short") << qint64(69999) << false;
    }
    void replacesWholeOrNotAtAll()
    {
        QFETCH(qint64, space);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.json"));
        const QString source = dir.filePath(QStringLiteral("source.bin"));
        put(path, "the previous record");
        // Each byte is i * 7 truncated to a char, so a short, shifted or partly repeated copy
        // never compares equal.
        QByteArray bytes(70000, 'x');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        put(source, bytes);

        // The same space is set again on each pass, so the copy pass has the same budget as the
        // write pass.
        for (const bool copy : {false, true}) {
            WholeFile::setSpaceForTesting(space);
            const QString failure =
                failureOf([&] { copy ? WholeFile::copy(source, path) : WholeFile::write(path, bytes); });
            if (written) {
                QCOMPARE(failure, QString());
                QCOMPARE(readAll(path), bytes);
                // Puts the previous record back so the copy pass replaces the same contents the
                // write pass did.
                put(path, "the previous record");
            } else {
                QCOMPARE(failure, QStringLiteral("Couldn't write %1: No space left on device").arg(path));
                QCOMPARE(readAll(path), QByteArray("the previous record"));
            }
            // Exactly the two files remain, after success as after failure: no half-written file
            // beside them.
            QCOMPARE(entries(dir.path()), (QStringList{"kept.json", "source.bin"}));
        }
    }

    // The same through the system's own limit: a real short write, said in words.
    void fileSizeLimitIsAFailureInWords()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("avatar.png"));
        put(path, "previous");
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going past RLIMIT_FSIZE sends SIGXFSZ, which by default ends the process; ignored, the
        // write fails with EFBIG instead, which is the "File too large" text checked below.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = saved;
        // 4096 bytes lets the 10000-byte write start and then come up short.
        capped.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &capped), 0);
        const QString failure = failureOf([&] { WholeFile::write(path, QByteArray(10000, 'p')); });
        // The limit and handler are restored before any QCOMPARE, because a failed comparison
        // returns at once and would leave the cap on the rest of the run.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(failure, QStringLiteral("Couldn't write %1: File too large").arg(path));
        QCOMPARE(readAll(path), QByteArray("previous"));
        QCOMPARE(entries(dir.path()), QStringList{"avatar.png"});
    }

    // A real full disk where the test may mount one (root): the system's own failure, in words.
    void realFullDisk()
    {
        // Mounting a filesystem needs root privileges.
        if (geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        QTemporaryDir dir;
        if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("no tmpfs can be mounted here");
        // Declared after dir, so it unmounts before QTemporaryDir removes the folder, also when a
        // comparison returns early.
        const auto unmount = qScopeGuard([&] { ::umount(QFile::encodeName(dir.path()).constData()); });
        const QString path = dir.filePath(QStringLiteral("kept.json"));
        put(path, "the previous record");
        // 200 KiB cannot fit on the 64k tmpfs, so the system itself reports the full disk.
        const QString failure = failureOf([&] { WholeFile::write(path, QByteArray(200 * 1024, 'r')); });
        QCOMPARE(failure, QStringLiteral("Couldn't write %1: No space left on device").arg(path));
        QCOMPARE(readAll(path), QByteArray("the previous record"));
        QCOMPARE(entries(dir.path()), QStringList{"kept.json"});
    }

    // A link in the file's place is never written through.
    void linkInPlaceIsRefused()
    {
        QTemporaryDir dir;
        const QString outside = dir.filePath(QStringLiteral("private.txt"));
        put(outside, "private");
        const QString path = dir.filePath(QStringLiteral("avatar.png"));
        QVERIFY(QFile::link(outside, path));
        QCOMPARE(failureOf([&] { WholeFile::write(path, "new"); }),
                 QStringLiteral("Couldn't write %1: it is a symbolic link").arg(path));
        QCOMPARE(readAll(outside), QByteArray("private"));
        QVERIFY(QFileInfo(path).isSymLink());
    }

    // Emptying and removing never cross a link: what it points to stays.
    void folderOperationsDontCrossLinks()
    {
        TestDataDir data;
        QTemporaryDir elsewhere;
        put(elsewhere.filePath(QStringLiteral("photo.jpg")), "mine");
        const QString cache = DataPaths::iconCacheDir();
        QVERIFY(QDir(cache).removeRecursively());
        // The cache path ends in a slash, so chopped(1) names the folder itself, which becomes a
        // link to the other folder.
        QVERIFY(QFile::link(elsewhere.path(), cache.chopped(1)));
        QVERIFY(!DataPaths::isPlain(cache + QStringLiteral("photo.jpg")));
        QVERIFY(failureOf([&] {
                    DataPaths::requirePlain(cache + QStringLiteral("photo.jpg"));
                }).startsWith(cache.chopped(1) + QStringLiteral(" is a symbolic link")));
        // Emptying refuses the link by returning false and logging, not by throwing; the log line
        // is checked below.
        QVERIFY(!Scratch::emptyFolder(cache));
        QCOMPARE(failureOf([&] { Scratch::writeFile(cache + QStringLiteral("CUSA00001.png"), "icon"); }),
                 "Couldn't write " + cache + "CUSA00001.png: " + cache.chopped(1) +
                     " is a symbolic link, which Orvelle doesn't follow in its data folder");
        QCOMPARE(entries(elsewhere.path()), QStringList{"photo.jpg"});
        QVERIFY(data.read(QStringLiteral("Logs.txt")).contains("was not emptied: it is a symbolic link"));

        // A link inside a folder is removed itself.
        const QString profiles = DataPaths::profileCacheDir();
        // Links inside a plain folder: emptying and removing delete the links themselves, and the
        // photo they point to stays.
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("photo.jpg")), profiles + QStringLiteral("a.png")));
        QVERIFY(QFile::link(elsewhere.path(), profiles + QStringLiteral("sub")));
        QVERIFY(DataPaths::isPlain(profiles));
        QVERIFY(Scratch::emptyFolder(profiles));
        QVERIFY(Scratch::removeTree(profiles));
        QVERIFY(!QFileInfo::exists(profiles));
        QCOMPARE(readAll(elsewhere.filePath(QStringLiteral("photo.jpg"))), QByteArray("mine"));
    }

    // At start, what a crash left of Orvelle's own goes, by name; nothing else, nothing behind a link.
    void startRemovesOnlyOrvellesLeftovers()
    {
        TestDataDir data;
        QTemporaryDir elsewhere;
        put(elsewhere.filePath(QStringLiteral("photo.jpg")), "mine");
        const QString scratch = DataPaths::temp_path();
        const QString work = DataPaths::workDir();
        const QString kept = DataPaths::originalsDir() + QStringLiteral("CUSA00001/");
        QVERIFY(QDir().mkpath(scratch + QStringLiteral("originals-a1B2c3")));
        put(scratch + QStringLiteral("originals-a1B2c3/icon0.png"), "fetched");
        QVERIFY(QFile::link(elsewhere.path(), scratch + QStringLiteral("originals-zzzzzz")));
        put(scratch + QStringLiteral("avatar.png"), "made");
        put(scratch + QStringLiteral("avatar64.dds"), "made");
        put(scratch + QStringLiteral("originals-notes.txt"), "the user's");
        put(work + QStringLiteral("icon0_01.dds"), "made");
        put(work + QStringLiteral("holiday.png"), "the user's");
        QVERIFY(QDir().mkpath(kept + QStringLiteral("earlier-20260101-000000")));
        put(kept + QStringLiteral(".kept.json.orvelle-1a2b3c"), "cut");
        put(kept + QStringLiteral("earlier-20260101-000000/.pic0.png.orvelle-ff"), "cut");
        put(kept + QStringLiteral("kept.json"), "a record");

        // Seven go: the originals folder, the originals link, the two scratch images, the work
        // DDS, and the two dot-named pieces under kept; the user's notes, holiday.png, kept.json
        // and the earlier folder stay.
        QCOMPARE(Scratch::cleanAtStart(), 7);

        QVERIFY(!QFileInfo::exists(scratch + QStringLiteral("originals-a1B2c3")));
        // The link is removed, not followed, so the listing of the folder it pointed to is
        // unchanged.
        QVERIFY(!QFileInfo(scratch + QStringLiteral("originals-zzzzzz")).isSymLink());
        QCOMPARE(entries(elsewhere.path()), QStringList{"photo.jpg"});
        QVERIFY(!QFileInfo::exists(scratch + QStringLiteral("avatar.png")));
        QVERIFY(!QFileInfo::exists(scratch + QStringLiteral("avatar64.dds")));
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("icon0_01.dds")));
        QCOMPARE(readAll(scratch + QStringLiteral("originals-notes.txt")), QByteArray("the user's"));
        QCOMPARE(readAll(work + QStringLiteral("holiday.png")), QByteArray("the user's"));
        QCOMPARE(entries(kept), (QStringList{"earlier-20260101-000000", "kept.json"}));
        QCOMPARE(entries(kept + QStringLiteral("earlier-20260101-000000")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
