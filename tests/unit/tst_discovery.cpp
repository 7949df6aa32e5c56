/*
 * Checks the static parsing and checking helpers of Discovery and TitleRule against fixed inputs.
 * Discovery turns "ls -l" listing lines into title or account IDs while setting apart names unfit
 * as local folder names, decides whether address fields hold letters, and renders the set-aside
 * names as a bounded text. TitleRule keeps the text-tag lines of a speech-recognition XML file and
 * takes a title from the last of them, with OrvelleError thrown on bad input. Each _data slot
 * gives inputs and exact expected output, and its paired slot calls one function and compares.
 */
#include "core/Discovery.h"
#include "core/TitleRule.h"
#include "platform/OrvelleError.h"

#include <QtTest>

class TestDiscovery : public QObject {
    Q_OBJECT
private slots:
    // addressIsValid rejects only letters: empty fields, blanks, punctuation, signs and digits
    // from other scripts pass, while a letter from any script fails.
    void address_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "192.168.1.10"
                               << "1337" << true;
        QTest::newRow("empty fields pass") << ""
                                           << "" << true;
        QTest::newRow("punctuation, blanks, signs") << " 10.0.0.1: "
                                                    << "-1+" << true;
        QTest::newRow("IPv6 without letters") << "::1"
                                              << "21" << true;
        QTest::newRow("Arabic-Indic digits are no letters") << QStringLiteral("\u0661\u0669\u0662") << "1" << true;
        QTest::newRow("host name") << "ps4"
                                   << "1337" << false;
        QTest::newRow("letter in port") << "1.2.3.4"
                                        << "1e3" << false;
        QTest::newRow("Greek") << QStringLiteral("1.2.3.\u03b1") << "1" << false;
        QTest::newRow("CJK") << QStringLiteral("\u4e2d") << "1" << false;
        // This letter lies outside the basic plane, so it is stored as a surrogate pair and must
        // be judged as one code point, not as its two halves.
        QTest::newRow("letter outside the basic plane") << QStringLiteral("1.2.3.\U0001D400") << "1" << false;
    }
    void address()
    {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(bool, valid);
        QCOMPARE(Discovery::addressIsValid(ip, port), valid);
    }

    void titleIds_data()
    {
        // lines are raw listing lines, userHB is the homebrew switch as text, ids are the accepted
        // names in output order, and unsafe are the names set aside.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("userHB");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("unsafe");
        // Fixed "ls -l" columns up to the name, so each line differs only in the folder name that
        // follows.
        const QString d = QStringLiteral("drwxrwxrwx 1 ps4 ps4 512 Dec 06 14:03 ");
        const QStringList mixed{d + ".",         d + "..",        d + "CUSA00001", d + "NPXS20001",
                                d + "LAPY10010", d + "CUSA00002", d + "external"};
        QTest::newRow("switch off: CUSA only")
            << mixed << "False" << QStringList{"CUSA00001", "CUSA00002"} << QStringList();
        // Only the exact text "True" switches homebrew on.
        QTest::newRow("lower-case true is off")
            << mixed << "true" << QStringList{"CUSA00001", "CUSA00002"} << QStringList();
        QTest::newRow("switch on: homebrew first, first prefix in table order wins")
            << mixed << "True" << QStringList{"NPXS20001", "LAPY10010", "CUSA00001", "CUSA00002"} << QStringList();
        // Both names stay whole as IDs; the trailing blanks of the first come from the listing
        // line and fail the local-name check, as the "trailing blank" row of localNameSafety
        // shows.
        QTest::newRow("CUSA twice cut at the first; trailing blanks kept, which makes it unsafe")
            << QStringList{d + "CUSA1CUSA2  ", d + "CUSA3CUSA4"} << "False" << QStringList{"CUSA3CUSA4"}
            << QStringList{"CUSA1CUSA2  "};
        QTest::newRow("a homebrew CUSB folder also holds no CUSA")
            << QStringList{d + "CUSB00001"} << "True" << QStringList{"CUSB00001"} << QStringList();
        // The CUSA match starts where "CUSA" occurs, so "MODSCUSA1" yields itself as homebrew and
        // "CUSA1" as a title.
        QTest::newRow("a CUSA line with a homebrew prefix before it counts twice")
            << QStringList{d + "MODSCUSA1"} << "True" << QStringList{"MODSCUSA1", "CUSA1"} << QStringList();
        // A slash, a backslash and a tab each make a name unsafe, and such names go to unsafe
        // instead of ids.
        QTest::newRow("unsafe names skipped")
            << QStringList{d + "CUSA1/../../x", d + "CUSA2\\x", d + "CUSA3\tx", d + "CUSA4"} << "False"
            << QStringList{"CUSA4"} << QStringList{"CUSA1/../../x", "CUSA2\\x", "CUSA3\tx"};
    }
    void titleIds()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, userHB);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, unsafe);
        const Discovery::Found found = Discovery::titleIds(lines, userHB);
        QCOMPARE(found.ids, ids);
        QCOMPARE(found.unsafe, unsafe);
    }

    void accountIds()
    {
        const QString d = QStringLiteral("drwxrwxrwx 1 ps4 ps4 512 Dec 06 14:03 ");
        const Discovery::Found found =
            Discovery::accountIds({d + ".", d + "..", d + "0x10000001", d + "x0x2", d + "0x..", d + "CUSA"});
        QCOMPARE(found.ids, (QStringList{"0x10000001", "0x2"}));
        QCOMPARE(found.unsafe, QStringList{"0x.."});
    }

    void localNameSafety_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("title ID") << "CUSA00001" << true;
        QTest::newRow("inner dots and blanks") << "CUSA1 v1.0 x" << true;
        // The limit counts UTF-8 bytes: 200 ASCII letters pass and 201 fail.
        QTest::newRow("200 bytes") << QString(200, QLatin1Char('C')) << true;
        QTest::newRow("201 bytes") << QString(201, QLatin1Char('C')) << false;
        // U+00E9 takes two bytes in UTF-8, so 100 of them make 200 bytes and pass.
        QTest::newRow("100 two-byte letters") << QString(100, QChar(0xe9)) << true;
        QTest::newRow("101 two-byte letters: 202 bytes") << QString(101, QChar(0xe9)) << false;
        QTest::newRow("NUL") << QStringLiteral("CUSA1") + QChar(0) + QStringLiteral("x") << false;
        QTest::newRow("DEL") << QStringLiteral("CUSA1\x7f") << false;
        // Each listed character fails wherever it stands; the character itself serves as the row
        // name.
        for (const char* c : {"<", ">", ":", "\"", "|", "?", "*", "/", "\\"})
            QTest::newRow(c) << QStringLiteral("CUSA1") + QLatin1String(c) + QStringLiteral("x") << false;
        QTest::newRow("trailing dot") << "CUSA1." << false;
        QTest::newRow("trailing blank") << "CUSA1 " << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("empty") << "" << false;
    }
    void localNameSafety()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(Discovery::isSafeLocalName(name), safe);
    }

    void unsafeNamesInBoundedForm_data()
    {
        QTest::addColumn<QStringList>("unsafe");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList() << "";
        // Control characters appear as \x escapes with two lower-case hex digits, so a CR LF in a
        // name cannot break the message it goes into.
        QTest::newRow("control characters shown, not written")
            << QStringList{QStringLiteral("CUSA0") + QChar(0) + QStringLiteral("BAD\r\n"), "CUSA1:"}
            << "\"CUSA0\\x00BAD\\x0d\\x0a\", \"CUSA1:\"";
        QTest::newRow("five named") << QStringList{"a?", "b?", "c?", "d?", "e?"}
                                    << "\"a?\", \"b?\", \"c?\", \"d?\", \"e?\"";
        QStringList many;
        // 100000 names check that the text stays short: five are named and the rest only counted,
        // 100000 - 5 = 99995.
        for (int i = 0; i < 100000; ++i)
            many.append(QStringLiteral("CUSA%1?").arg(i));
        QTest::newRow("100000: five named and a count")
            << many << "\"CUSA0?\", \"CUSA1?\", \"CUSA2?\", \"CUSA3?\", \"CUSA4?\" and 99995 more";
    }
    void unsafeNamesInBoundedForm()
    {
        QFETCH(QStringList, unsafe);
        QFETCH(QString, text);
        QCOMPARE(Discovery::unsafeNames(unsafe), text);
    }

    void titleRule_data()
    {
        // possibleTitleLines keeps only the text-tag lines with their line ends; titleFrom takes
        // the last of them and gives no value when none is left.
        QTest::addColumn<QByteArray>("pronunciation");
        QTest::addColumn<QString>("possible");
        QTest::addColumn<QString>("title");
        const QByteArray head(
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<speechRecognitionWords>\n");
        QTest::newRow("one title") << head + "  <text>Astral Tide</text>\n</speechRecognitionWords>\n"
                                   << "  <text>Astral Tide</text>\n"
                                   << "Astral Tide";
        QTest::newRow("last text line wins, even when shorter")
            << head + "  <text>A Much Longer Alias</text>\n  <text>Moss</text>\n</speechRecognitionWords>"
            << "  <text>A Much Longer Alias</text>\n  <text>Moss</text>\n"
            << "Moss";
        QTest::newRow("CR LF line ends count as one character")
            << QByteArray("<text>Far Shore</text>\r\n") << "<text>Far Shore</text>\r\n"
            << "Far Shore";
        // The tag is cut as 6 characters in front and 8 at the end, line end included, so
        // "<text>Far Shore</text>" without a line end also loses its "e".
        QTest::newRow("last line without line end loses one more character")
            << QByteArray("<text>Far Shore</text>") << "<text>Far Shore</text>"
            << "Far Shor";
        QTest::newRow("UTF-8 title") << QByteArray("<text>\xc3\x89t\xc3\xa9</text>\n")
                                     << QStringLiteral("<text>\u00c9t\u00e9</text>\n")
                                     << QStringLiteral("\u00c9t\u00e9");
        // "<text>\n" is too short to hold anything between the cuts and gives an empty title.
        QTest::newRow("short line gives empty") << QByteArray("<text>\n") << "<text>\n"
                                                << "";
        QTest::newRow("no text line: fallback later") << head + "</speechRecognitionWords>\n"
                                                      << ""
                                                      << "<none>";
    }
    void titleRule()
    {
        QFETCH(QByteArray, pronunciation);
        QFETCH(QString, possible);
        QFETCH(QString, title);
        const QString lines = TitleRule::possibleTitleLines(pronunciation);
        QCOMPARE(lines, possible);
        QCOMPARE(TitleRule::titleFrom(lines).value_or(QStringLiteral("<none>")), title);
    }

    void titleRuleFailures()
    {
        // Invalid UTF-8 makes possibleTitleLines throw, and a line that is not a text tag makes
        // titleFrom throw instead of returning no value.
        QVERIFY_EXCEPTION_THROWN(TitleRule::possibleTitleLines(QByteArray("<text>\xff</text>\n")), OrvelleError);
        QVERIFY_EXCEPTION_THROWN(TitleRule::titleFrom(QStringLiteral("text without a tag\n")), OrvelleError);
        QCOMPARE(TitleRule::fallbackTitle(QStringLiteral("CUSA00002")), QStringLiteral("Unknown"));
        QCOMPARE(TitleRule::fallbackTitle(QStringLiteral("LAPY10010")), QStringLiteral("Unknown Homebrew"));
    }
};

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
