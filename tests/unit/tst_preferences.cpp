/*
 * Tests PreferencesFile reading, writing and resetting the six-line preferences file inside a
 * TestDataDir, where DataPaths::prefFile() is the file at kPref. The fullRead rows pin down the
 * parser. Each value is what follows a prefix cut by its length alone. Defaults stand wherever the
 * file is absent, short, not valid text or oversized. Other slots cover readThree's failure text,
 * paths that are not regular files, the exact bytes write produces and the "Set to default" marker
 * that reset writes.
 */
#include "core/DataPaths.h"
#include "core/Preferences.h"
#include "platform/OrvelleError.h"
#include "support/TestDataDir.h"

#include <QtTest>

#include <sys/stat.h>

namespace {
// Relative to the data folder; TestDataDir writes and reads it, and it is the same file
// DataPaths::prefFile() names.
const QString kPref = QStringLiteral("Data/Pref/pref.ini");
}

class TestPreferences : public QObject {
    Q_OBJECT
private slots:
    void fullRead_data()
    {
        // The working folder stands for "W" in the expected folder values.
        QTest::addColumn<QByteArray>("content");
        // present false leaves no file at all; true writes content, even when it is empty.
        QTest::addColumn<bool>("present");
        QTest::addColumn<QStringList>("expected");
        // Field order is font, port, IP, icon path, download path, HB; "W" is replaced by the data
        // folder in native form before comparing.
        const QStringList defaults{"Arial", "1337", "", "W", "W", "False"};
        QTest::newRow("no file") << QByteArray() << false << defaults;
        QTest::newRow("empty file") << QByteArray() << true << defaults;
        // Prefix lengths traced: "F:" 2, "P:" 2, "IP:" 3, "IPath:" 6, "DPath:" 6, "HB:" 3.
        QTest::newRow("six LF lines") << QByteArray("F:Verdana\nP:2121\nIP:10.0.0.5\nIPath:/a/b\nDPath:/c\nHB:True")
                                      << true << QStringList{"Verdana", "2121", "10.0.0.5", "/a/b", "/c", "True"};
        // Lines split at LF, CR LF or a lone CR alike.
        QTest::newRow("CR LF and lone CR")
            << QByteArray("F:Verdana\r\nP:2121\rIP:1.2.3.4\r\nIPath:x\nDPath:y\r\nHB:False") << true
            << QStringList{"Verdana", "2121", "1.2.3.4", "x", "y", "False"};
        // Missing lines keep their defaults; the trailing LF adds no empty fourth value.
        QTest::newRow("three lines") << QByteArray("F:Verdana\nP:2121\nIP:1.2.3.4\n") << true
                                     << QStringList{"Verdana", "2121", "1.2.3.4", "W", "W", "False"};
        // A fifth line ending the file without a line end loses its last character: "DPath:/down"
        // gives "/dow".
        QTest::newRow("line 5 last, without line end") << QByteArray("F:a\nP:1\nIP:2\nIPath:/i\nDPath:/down") << true
                                                       << QStringList{"a", "1", "2", "/i", "/dow", "False"};
        // One line without a line end: cutting "Se" leaves "t to default", whose last character is
        // also lost, giving "t to defaul"; the rest stay default.
        QTest::newRow("reset marker") << QByteArray("Set to default") << true
                                      << QStringList{"t to defaul", "1337", "", "W", "W", "False"};
        QTest::newRow("prefixes are cut, never checked")
            << QByteArray("XYfont\nZZ99\nABCip\n123456ip\nabcdefdp\nQQQ yes") << true
            << QStringList{"font", "99", "ip", "ip", "dp", "yes"};
        // A line shorter than its prefix, such as "IPat" against 6, gives an empty value rather
        // than a default.
        QTest::newRow("short lines give empty values")
            << QByteArray("F\nP\nI\nIPat\nD\nH") << true << QStringList{"", "", "", "", "", ""};
        QTest::newRow("line 6 trimmed") << QByteArray("F:a\nP:1\nIP:2\nIPath:i\nDPath:d\nHB: \tTrue  \n") << true
                                        << QStringList{"a", "1", "2", "i", "d", "True"};
        // The HB value keeps its case, here "true".
        QTest::newRow("lines after six ignored") << QByteArray("F:a\nP:1\nIP:2\nIPath:i\nDPath:d\nHB:true\nmore\n")
                                                 << true << QStringList{"a", "1", "2", "i", "d", "true"};
        // Bytes that are not valid UTF-8 give all defaults, not the lines before them.
        QTest::newRow("not valid text: defaults") << QByteArray("F:\xff\xfe\nP:1\n") << true << defaults;
        // Just over 2 MiB: all defaults, though the first two lines are well formed.
        QTest::newRow("oversized file: defaults")
            << QByteArray("F:a\nP:1\n") + QByteArray(2 * 1024 * 1024, 'x') << true << defaults;
        QTest::newRow("UTF-8 value") << QByteArray("F:Noto Sans \xc3\x86\nP:1\n") << true
                                     << QStringList{QStringLiteral("Noto Sans \u00c6"), "1", "", "W", "W", "False"};
    }
    void fullRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, present);
        QFETCH(QStringList, expected);
        TestDataDir data;
        QVERIFY(data.isValid());
        if (present)
            data.write(kPref, content);

        // Read through DataPaths::prefFile(), so the path is the one the program itself resolves.
        const Preferences p = PreferencesFile::readAll(DataPaths::prefFile());

        const QString w = QDir::toNativeSeparators(data.path());
        for (QString& e : expected)
            if (e == QLatin1String("W"))
                e = w;
        QCOMPARE((QStringList{p.userFont, p.userPort, p.userIp, p.userIPath, p.userDPath, p.userHB}), expected);
    }

    // readThree returns a failure text instead of throwing; with no file it names pref.ini and p
    // ends with the default font.
    void threeFieldReadReportsItsFailure()
    {
        TestDataDir data;
        Preferences p;
        QString failure = PreferencesFile::readThree(DataPaths::prefFile(), p);
        QVERIFY2(failure.contains(QLatin1String("pref.ini")), qPrintable(failure));
        QCOMPARE(p.userFont, QStringLiteral("Arial"));

        // With only the marker line, readThree still reports a failure but keeps the cut font, and
        // both paths come out as the data folder.
        data.write(kPref, "Set to default");
        failure = PreferencesFile::readThree(DataPaths::prefFile(), p);
        QVERIFY(!failure.isEmpty());
        QCOMPARE(p.userFont, QStringLiteral("t to defaul"));
        QCOMPARE(p.userIPath, data.path());
        QCOMPARE(p.userDPath, data.path());

        // Five lines are enough: no failure, and the three fields read are font, icon path and
        // download path.
        data.write(kPref, "F:a\nP:1\nIP:2\nIPath:/i\nDPath:/d\n");
        QCOMPARE(PreferencesFile::readThree(DataPaths::prefFile(), p), QString());
        QCOMPARE((QStringList{p.userFont, p.userIPath, p.userDPath}), (QStringList{"a", "/i", "/d"}));
    }

    // Only a regular file is read: a FIFO must not hang the start, a link to an endless device must
    // not exhaust memory, a folder is no file. Each falls back to the defaults with a reason.
    void notARegularFileGivesTheDefaults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo"
                              << "is not a regular file";
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "is a symbolic link";
        QTest::newRow("folder") << "folder"
                                << "is not a regular file";
    }
    void notARegularFileGivesTheDefaults()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TestDataDir data;
        const QString pref = DataPaths::prefFile();
        QFile::remove(pref);
        // Each kind is made at the preferences path after any file there is removed.
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(pref).constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), pref));
        else
            QVERIFY(QDir().mkdir(pref));

        // readAll falls back to the defaults for all three kinds.
        QVERIFY(PreferencesFile::readAll(pref) == Preferences::defaults());
        Preferences p = Preferences::defaults();
        const QString failure = PreferencesFile::readThree(pref, p);
        // Form traced: "The preferences file <path> is a symbolic link, which is not read" for the
        // link; the other two end at "is not a regular file".
        QCOMPARE(failure, QStringLiteral("The preferences file %1 %2").arg(pref, reason) +
                              (reason.startsWith(QLatin1String("is a symbolic")) ? QStringLiteral(", which is not read")
                                                                                 : QString()));
        // A refused file leaves p as it was given.
        QVERIFY(p == Preferences::defaults());
    }

    void writeThenReadRoundTrip()
    {
        TestDataDir data;
        const Preferences written{"DejaVu Sans", "2121", "192.168.1.10", "/home/u/icons dir", "/home/u/dl", "True"};
        // write joins six "prefix:value" lines with LF and adds no final line end; spaces in
        // values stay as given.
        PreferencesFile::write(DataPaths::prefFile(), written);
        QCOMPARE(
            data.read(kPref),
            QByteArray("F:DejaVu Sans\nP:2121\nIP:192.168.1.10\nIPath:/home/u/icons dir\nDPath:/home/u/dl\nHB:True"));
        QVERIFY(PreferencesFile::readAll(DataPaths::prefFile()) == written);
    }

    void resetThenRead()
    {
        TestDataDir data;
        // reset returns true on success and writes the marker as the whole file.
        QVERIFY(PreferencesFile::reset(DataPaths::prefFile()));
        QCOMPARE(data.read(kPref), QByteArray("Set to default"));
        Preferences expected = Preferences::defaults();
        // The marker reads back as the cut font value traced in the "reset marker" row.
        expected.userFont = QStringLiteral("t to defaul");
        QVERIFY(PreferencesFile::readAll(DataPaths::prefFile()) == expected);
    }

    void writeFailureCarriesItsReason()
    {
        TestDataDir data;
        // Removing Data/Pref makes both saves fail.
        QVERIFY(QDir(data.file(QStringLiteral("Data/Pref"))).removeRecursively());
        try {
            PreferencesFile::write(DataPaths::prefFile(), Preferences::defaults());
            // write throws OrvelleError whose text names pref.ini, while reset reports the same
            // failure by returning false.
            QFAIL("a save into a missing folder must fail");
        } catch (const OrvelleError& e) {
            QVERIFY2(e.text().contains(QLatin1String("pref.ini")), qPrintable(e.text()));
        }
        QVERIFY(!PreferencesFile::reset(DataPaths::prefFile()));
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
