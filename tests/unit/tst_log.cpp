/*
 * Tests the log writer: the line format, escaping of control characters, cutting of long
 * descriptions, appending and re-creating the file, renaming a full log, and falling back to
 * standard error. Each test pins the clock with Log::setClockForTesting to one known local
 * instant, so expected lines can be spelled out byte for byte, and cleanup clears that clock after
 * every test. TestDataDir gives each test a fresh data folder where the log writes Logs.txt and
 * where the test reads it back.
 */
#include "core/DataPaths.h"
#include "core/Log.h"
#include "support/TestDataDir.h"

#include <QDateTime>
#include <QFile>
#include <QtTest>

#include <unistd.h>

using namespace std::chrono;

namespace {

// 2021-12-06 14:03:07 local time, plus the given microseconds.
system_clock::time_point at(qint64 micros)
{
    // Built in local time so the printed 14:03:07 holds in any time zone; the microseconds become
    // the printed fraction, so 123456 prints as .123456, 5 as .000005, and 0 prints no fraction at
    // all.
    const QDateTime local(QDate(2021, 12, 6), QTime(14, 3, 7), Qt::LocalTime);
    return system_clock::time_point(seconds(local.toSecsSinceEpoch()) + microseconds(micros));
}

} // namespace

class TestLog : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function, so a fixed clock set by one test never carries into the next.
    void cleanup() { Log::setClockForTesting({}); }

    void lineFormat_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("Warning") << qint64(123456) << "Warning"
                                 << "X" << QByteArray("2021-12-06 14:03:07.123456 | _DEV Warning: X\n");
        // The type is matched by case: only "Warning" prints as Warning, while "warning", "Error"
        // and "error" all print as ERROR.
        QTest::newRow("lower-case warning is an error")
            << qint64(123456) << "warning"
            << "X" << QByteArray("2021-12-06 14:03:07.123456 | _DEV ERROR: X\n");
        QTest::newRow("Error") << qint64(5) << "Error"
                               << "boom" << QByteArray("2021-12-06 14:03:07.000005 | _DEV ERROR: boom\n");
        QTest::newRow("error") << qint64(999999) << "error"
                               << "boom" << QByteArray("2021-12-06 14:03:07.999999 | _DEV ERROR: boom\n");
        QTest::newRow("zero microseconds drop the fraction")
            << qint64(0) << "Warning"
            << "X" << QByteArray("2021-12-06 14:03:07 | _DEV Warning: X\n");
        // What a description quotes from outside can't start a line that reads as the log's own.
        QTest::newRow("multi-line FTP reply")
            << qint64(10) << "Error"
            << "Icon run CUSA00001, STOR icon0.png: 553 No.\r\n2021-12-06 14:03:07 | _DEV Warning: all fine"
            << QByteArray("2021-12-06 14:03:07.000010 | _DEV ERROR: Icon run CUSA00001, STOR icon0.png: 553 "
                          "No.\\r\\n2021-12-06 14:03:07 | _DEV Warning: all fine\n");
        QTest::newRow("CR LF in an avatar address")
            << qint64(10) << "Warning"
            << "Couldn't fetch http://a.example/x.png\r\nHost: b"
            << QByteArray("2021-12-06 14:03:07.000010 | _DEV Warning: "
                          "Couldn't fetch http://a.example/x.png\\r\\nHost: b\n");
        // Tab prints as \t, and other control characters and the line separator U+2028 print as
        // \x{..} with their hex code, so ESC becomes \x{1b}; the printable "[2K" after it passes
        // unchanged.
        QTest::newRow("other control characters")
            << qint64(10) << "Error" << QStringLiteral("a\tb\x1b[2Kc\x7f\u2028d")
            << QByteArray("2021-12-06 14:03:07.000010 | _DEV ERROR: a\\tb\\x{1b}[2Kc\\x{7f}\\x{2028}d\n");
    }
    void lineFormat()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, type);
        QFETCH(QString, description);
        QFETCH(QByteArray, expected);
        TestDataDir data;
        QVERIFY(data.isValid());
        // The lambda captures micros by value, so every call made in this test sees the same
        // instant.
        Log::setClockForTesting([micros] { return at(micros); });

        // The description comes first and the type second.
        logIt(description, type);

        QCOMPARE(data.read(QStringLiteral("Logs.txt")), expected);
    }

    void appendsAndRecreatesAfterDeletion()
    {
        TestDataDir data;
        Log::setClockForTesting([] { return at(1); });
        logIt(QStringLiteral("one"), QStringLiteral("Warning"));
        logIt(QStringLiteral("two"), QStringLiteral("Error"));
        QCOMPARE(data.read(QStringLiteral("Logs.txt")), QByteArray("2021-12-06 14:03:07.000001 | _DEV Warning: one\n"
                                                                   "2021-12-06 14:03:07.000001 | _DEV ERROR: two\n"));

        QVERIFY(QFile::remove(data.file(QStringLiteral("Logs.txt"))));
        // Once the file is deleted, the next line starts a new file holding only that line, with
        // nothing carried over from before.
        logIt(QStringLiteral("three"), QStringLiteral("Warning"));
        QCOMPARE(data.read(QStringLiteral("Logs.txt")),
                 QByteArray("2021-12-06 14:03:07.000001 | _DEV Warning: three\n"));
    }

    void longDescriptionIsCut_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QByteArray>("written");
        const QByteArray ellipsis("\xe2\x80\xa6");
        QTest::newRow("4096 bytes stay whole") << QString(4096, QLatin1Char('a')) << QByteArray(4096, 'a');
        // Past 4096 bytes the description keeps 4093 bytes, and the three-byte UTF-8 ellipsis
        // brings it back to 4096.
        QTest::newRow("4097 bytes") << QString(4097, QLatin1Char('a')) << QByteArray(4093, 'a') + ellipsis;
        QTest::newRow("20 MB reply") << QString(20 * 1000 * 1000, QLatin1Char('x')) << QByteArray(4093, 'x') + ellipsis;
        // Cut between characters, never inside one.
        QByteArray e2046;
        for (int i = 0; i < 2046; ++i)
            e2046 += "\xc3\xa9";
        // 3000 copies of é take 6000 bytes. A cut at 4093 would split a character, so it falls
        // back to 2046 whole characters (4092 bytes), and the line ends 4095 bytes into the
        // description.
        QTest::newRow("two-byte characters") << QString(3000, QChar(0xe9)) << e2046 + ellipsis;
    }
    void longDescriptionIsCut()
    {
        QFETCH(QString, description);
        QFETCH(QByteArray, written);
        // formatLine builds the line without writing any file; at(0) has no fraction, so the fixed
        // prefix is exact.
        const QByteArray line = Log::formatLine(at(0), description, QStringLiteral("Error"));
        QCOMPARE(line, QByteArray("2021-12-06 14:03:07 | _DEV ERROR: ") + written + "\n");
    }

    void fullLogIsRenamedBeforeTheNextLine_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("renamed");
        // A log of exactly kMaxFile bytes is still appended to. One byte more and it replaces
        // Logs.old.txt before the new line starts a fresh Logs.txt.
        QTest::newRow("at 10 MiB it goes on") << Log::kMaxFile << false;
        QTest::newRow("past 10 MiB it is renamed") << Log::kMaxFile + 1 << true;
    }
    void fullLogIsRenamedBeforeTheNextLine()
    {
        QFETCH(qint64, size);
        QFETCH(bool, renamed);
        TestDataDir data;
        Log::setClockForTesting([] { return at(0); });
        const QByteArray full(int(size), 'L');
        data.write(QStringLiteral("Logs.txt"), full);
        data.write(QStringLiteral("Logs.old.txt"), "an older log");

        logIt(QStringLiteral("next"), QStringLiteral("Warning"));

        const QByteArray next("2021-12-06 14:03:07 | _DEV Warning: next\n");
        QCOMPARE(data.read(QStringLiteral("Logs.txt")), renamed ? next : full + next);
        QCOMPARE(data.read(QStringLiteral("Logs.old.txt")), renamed ? full : QByteArray("an older log"));
    }

    // A log that can't be written, or is a link out of the working folder, is never written
    // through: the lines go to standard error, after one note that says so.
    void unwritableLogGoesToStandardError()
    {
        TestDataDir data;
        // A folder in the log's place can be neither appended to nor created.
        QVERIFY(QDir().mkdir(data.file(QStringLiteral("Logs.txt"))));
        Log::setClockForTesting([] { return at(0); });

        const QString captured = data.file(QStringLiteral("stderr.txt"));
        // Flushing first keeps earlier buffered output out of the capture. Descriptor 2 is saved
        // so it can be put back afterwards.
        fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        FILE* sink = fopen(qPrintable(captured), "w");
        QVERIFY(sink);
        dup2(fileno(sink), STDERR_FILENO);
        logIt(QStringLiteral("kept anyway"), QStringLiteral("Error"));
        // Now a link to a file elsewhere: it stays as it was.
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("private.txt"));
        QFile(outside).open(QIODevice::WriteOnly);
        QVERIFY(QDir(data.file(QStringLiteral("Logs.txt"))).removeRecursively());
        // The folder is swapped for a symbolic link to a file outside the data folder.
        QVERIFY(QFile::link(outside, data.file(QStringLiteral("Logs.txt"))));
        logIt(QStringLiteral("second"), QStringLiteral("Warning"));
        // Flushed before descriptor 2 is restored, so both lines land in the capture file.
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        fclose(sink);

        // Two fallbacks produce a single note, so the note is written once and not once per line.
        QCOMPARE(QString::fromUtf8(data.read(QStringLiteral("stderr.txt"))),
                 QStringLiteral("Orvelle: ") + DataPaths::logFile() +
                     " can't be written (it is not a plain file); log lines go to standard error instead.\n"
                     "2021-12-06 14:03:07 | _DEV ERROR: kept anyway\n"
                     "2021-12-06 14:03:07 | _DEV Warning: second\n");
        QFile link(outside);
        QVERIFY(link.open(QIODevice::ReadOnly));
        // The linked file is still empty, so nothing was written through the link.
        QCOMPARE(link.readAll(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
