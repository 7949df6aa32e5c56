/*
 * Tests ProfileRecord, which writes and reads one-line JSON profile records. shownName and
 * avatarUrl take values from fixed offsets after the member names, not by parsing, so the rows pin
 * down their results on odd input. piece slices with clamped bounds. placeholderRecord and
 * renameRecord write records with a fixed key order, and renamed rewrites only the names in the
 * console's own record, falling back to the rename record with a reason. encode gives the bytes
 * QJsonDocument parses, and decode throws OrvelleError on bytes that aren't UTF-8.
 */
#include "core/ProfileRecord.h"
#include "platform/OrvelleError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// The avatarUrl in placeholderRecord; avatarUrl must give it back unchanged.
const QString kAvatar = QStringLiteral("http://avatars.example.net/avatar_xl/WWS_E/E0012_XL.png");

} // namespace

class TestProfileRecord : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a record, the name shownName should show and the address avatarUrl should
    // give.
    void readingRules_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        // The placeholder shows "Unknown username" with a lower-case u, while a rename with empty
        // fields shows "Unknown Username".
        QTest::newRow("placeholder") << ProfileRecord::placeholderRecord() << "Unknown username" << kAvatar;
        // The rename record's avatarUrl is empty, so avatarUrl gives an empty string.
        QTest::newRow("rename, empty fields")
            << ProfileRecord::renameRecord(QString(), QString()) << "Unknown Username" << QString();
        QTest::newRow("rename, given names") << ProfileRecord::renameRecord("Ann", "Lee") << "Ann Lee" << QString();
        // Escaped slashes are unescaped in the address; the name is first and last joined by one
        // space.
        QTest::newRow("console record, escaped slashes")
            << "{\"avatarUrl\":\"http:\\/\\/a.example.net\\/x\\/"
               "E1_XL.png\",\"firstName\":\"Mara\",\"lastName\":\"Quill\",\"aboutMe\":\"hi\"}"
            << "Mara Quill"
            << "http://a.example.net/x/E1_XL.png";
        QTest::newRow("plain slashes give the same address")
            << "{\"avatarUrl\":\"http://a.example.net/x/E1_XL.png\",\"firstName\":\"M\",\"lastName\":\"Q\"}"
            << "M Q"
            << "http://a.example.net/x/E1_XL.png";
        // With lastName first, the first-name piece ends before it starts and is empty under
        // piece's end-below-start rule, giving " Quill".
        QTest::newRow("lastName first: empty first-name piece")
            << "{\"avatarUrl\":\"\",\"lastName\":\"Quill\",\"firstName\":\"Mara\",\"x\":\"y\"}"
            << " Quill" << QString();
        // This row gives no url value, so readingRules skips the url check by its tag.
        QTest::newRow("no quote after the last-name start: runs to the last character, excluded")
            << "{\"firstName\":\"Ann\",\"lastName\":\"Lee}"
            << "Ann Lee";
        QTest::newRow("escapes shown as they stand; an escaped quote ends the last name")
            << "{\"firstName\":\"A\\u00e9\",\"lastName\":\"O\\\"Neil\",\"avatarUrl\":\"y\"}"
            << "A\\u00e9 O\\" << QString();
        // The address runs from avatarUrl's start to the next ".png", past its own closing quote,
        // with every escaped slash on the way unescaped.
        QTest::newRow("avatarUrl without .png runs on to a later .png")
            << "{\"avatarUrl\":\"http:\\/\\/a\\/"
               "x.jpg\",\"firstName\":\"A\",\"lastName\":\"B\",\"pictureUrl\":\"http:\\/\\/c\\/d.png\"}"
            << "A B"
            << "http://a/x.jpg\",\"firstName\":\"A\",\"lastName\":\"B\",\"pictureUrl\":\"http://c/d.png";
        QTest::newRow("no .png anywhere")
            << "{\"avatarUrl\":\"http:\\/\\/a\\/x.jpg\",\"firstName\":\"A\",\"lastName\":\"B\"}"
            << "A B" << QString();
        // Two empty pieces joined by the space give " ".
        QTest::newRow("empty text") << QString() << " " << QString();
        // Neither member name is found, so the pieces start from an index of -1 plus the fixed
        // offsets and still give text.
        QTest::newRow("no member names: pieces from -1 plus the offsets") << "0123456789abcdefgh"
                                                                          << "bcd abcdefg" << QString();
    }
    void readingRules()
    {
        QFETCH(QString, record);
        QFETCH(QString, name);
        QCOMPARE(ProfileRecord::shownName(record), name);
        // Matches the tag of the row above that has no url value.
        if (QTest::currentDataTag() != QByteArray("no quote after the last-name start: runs to the last character, "
                                                  "excluded")) {
            QFETCH(QString, url);
            QCOMPARE(ProfileRecord::avatarUrl(record), url);
        }
    }

    // piece takes start inclusive and end exclusive on "0123456789"; for example end -4 counts
    // back from 10 to 6, giving "2345".
    void piece_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("result");
        QTest::newRow("plain") << 2 << 5 << "234";
        QTest::newRow("negative end counts from the end") << 2 << -4 << "2345";
        // -40 from a length of 10 clamps to 0, so the slice is empty.
        QTest::newRow("negative end beyond the length is 0") << 0 << -40 << "";
        QTest::newRow("end past the end") << 7 << 99 << "789";
        QTest::newRow("start past the end") << 99 << 100 << "";
        QTest::newRow("end equals start") << 4 << 4 << "";
        QTest::newRow("end below start") << 6 << 3 << "";
    }
    void piece()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, result);
        QCOMPARE(ProfileRecord::piece(QStringLiteral("0123456789"), start, end), result);
    }

    void writtenRecordsHaveTheirForm()
    {
        // Both written records must be single-line JSON with seven string members in a fixed
        // order.
        for (const QString& r : {ProfileRecord::placeholderRecord(), ProfileRecord::renameRecord("Ann", "Lee")}) {
            QVERIFY(!r.contains(QLatin1Char('\n')) && !r.contains(QLatin1Char('\r')));
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(r.toUtf8(), &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            const QJsonObject o = doc.object();
            QCOMPARE(o.keys().size(), 7);
            QVERIFY(r.startsWith("{\"avatarUrl\":\""));
            QVERIFY(r.indexOf("\"firstName\"") < r.indexOf("\"lastName\""));
            QVERIFY(r.indexOf("\"lastName\"") < r.indexOf("\"pictureUrl\""));
            QVERIFY(r.indexOf("\"pictureUrl\"") < r.indexOf("\"trophySummary\""));
            QVERIFY(r.indexOf("\"trophySummary\"") < r.indexOf("\"aboutMe\""));
            // isOfficiallyVerified is the string "true", not a JSON boolean.
            QVERIFY(r.endsWith("\"isOfficiallyVerified\":\"true\"}"));
            for (const QString& key : o.keys())
                QVERIFY2(o.value(key).isString(), qPrintable(key));
            // Slashes inside values are always escaped.
            QVERIFY(!r.contains(QRegularExpression("[^\\\\]/")));
            // The pictureUrl is a fixed image address whose image parameter is a percent-encoded
            // https address.
            QVERIFY(o.value("pictureUrl")
                        .toString()
                        .startsWith("https://images.example.net/images/?format=png&w=440"
                                    "&h=440&image=https%3A%2F%2F"));
            // trophySummary is itself JSON held in a string, and it must parse as an object.
            const QJsonDocument trophies = QJsonDocument::fromJson(o.value("trophySummary").toString().toUtf8());
            QVERIFY(trophies.isObject());
        }
        const QJsonObject placeholder = QJsonDocument::fromJson(ProfileRecord::placeholderRecord().toUtf8()).object();
        QCOMPARE(placeholder.value("avatarUrl").toString(), kAvatar);
        QVERIFY(placeholder.value("pictureUrl")
                    .toString()
                    .contains("content.example.net%2F00000000000008%2F000000000000003.png&sign="));
        // The placeholder's trophy level is 1 with every count 0; the rename record's level is 0.
        QVERIFY(ProfileRecord::placeholderRecord().contains("\"trophySummary\":\"{\\\"level\\\":1,\\\"progress\\\":0,"
                                                            "\\\"earnedTrophies\\\":{\\\"platinum\\\":0,\\\"gold\\\":0,"
                                                            "\\\"silver\\\":0,\\\"bronze\\\":0}}\""));
        const QString rename = ProfileRecord::renameRecord("Ann", "Lee");
        QVERIFY(rename.contains("\"trophySummary\":\"{\\\"level\\\":0,\\\"progress\\\":0,"));
        // The rename record has an empty avatarUrl and the typed names placed straight after it.
        QVERIFY(rename.contains("\"avatarUrl\":\"\",\"firstName\":\"Ann\",\"lastName\":\"Lee\",\"pictureUrl\":"));
        // The rename pictureUrl carries 15 digits and a sign of 40 hex digits; the placeholder's
        // sign is 15 letters or digits.
        QVERIFY(rename.contains(QRegularExpression(
            "graph\\.example\\.org%2F[0-9]{15}%2Fpicture%3Fwidth%3D400%26height%3D400&sign=[0-9a-f]{40}\"")));
        QVERIFY(ProfileRecord::placeholderRecord().contains(QRegularExpression("&sign=[A-Za-z0-9]{15}\"")));
    }

    void typedNamesAreEscaped_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("quote") << "O\"Neil"
                               << "x";
        QTest::newRow("backslash") << "a\\b"
                                   << "\\";
        QTest::newRow("tab and newline") << "a\tb"
                                         << "c\nd";
        // Non-ASCII names must survive the trip through encode and fromJson unchanged.
        QTest::newRow("non-ASCII") << QString::fromUtf8("Zoë") << QString::fromUtf8("Ødegård");
    }
    void typedNamesAreEscaped()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        const QString record = ProfileRecord::renameRecord(first, last);
        QJsonParseError error;
        // Parsing the encoded record must give back exactly the typed names, and escaping keeps a
        // typed newline out of the record text.
        const QJsonObject o = QJsonDocument::fromJson(ProfileRecord::encode(record), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(o.value("firstName").toString(), first);
        QCOMPARE(o.value("lastName").toString(), last);
        QVERIFY(!record.contains(QLatin1Char('\n')));
    }

    // A name field of 12 characters cuts an emoji typed last in half; the half has no UTF-8 form
    // and is left out, while whole emoji stay.
    void halfACharacterIsLeftOut()
    {
        // at(0) and at(1) are the emoji's two UTF-16 halves: the first name ends with the leading
        // half and the last name starts with the trailing one, so both halves are left out.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString record = ProfileRecord::renameRecord(QString(11, QLatin1Char('a')) + emoji.at(0),
                                                           emoji.at(1) + QStringLiteral("b") + emoji);
        const QJsonObject o = QJsonDocument::fromJson(ProfileRecord::encode(record)).object();
        QCOMPARE(o.value("firstName").toString(), QString(11, QLatin1Char('a')));
        QCOMPARE(o.value("lastName").toString(), QStringLiteral("b") + emoji);
    }

    // A rename changes the two name values of the console's own record and copies every other
    // byte; a record it can't use gives way to the rename record, saying why.
    void renamedKeepsTheRest_data()
    {
        QTest::addColumn<QByteArray>("console");
        QTest::addColumn<QByteArray>("expected"); // empty: the rename record
        QTest::addColumn<QString>("why");
        // Only the two name values change; escaped slashes and "x":1 are copied, and the typed
        // quote and backslash are written escaped.
        QTest::newRow("names escaped in place, the rest as it was")
            << QByteArray(
                   "{\"avatarUrl\":\"http:\\/\\/a\\/E1.png\",\"firstName\":\"Ann\",\"lastName\":\"Lee\",\"x\":1}")
            << QByteArray("{\"avatarUrl\":\"http:\\/\\/a\\/E1.png\",\"firstName\":\"O\\\"N\",\"lastName\":\"a\\\\b\","
                          "\"x\":1}")
            << QString();
        // Both lastName members are replaced, including an object holding "}" inside a string, so
        // value ends follow the JSON structure; a null firstName becomes a string.
        QTest::newRow("a name that is not a string, one given twice")
            << QByteArray("{\"firstName\":null,\"lastName\":\"L\",\"lastName\":{\"a\":[1,\"}\"]}}")
            << QByteArray("{\"firstName\":\"O\\\"N\",\"lastName\":\"a\\\\b\",\"lastName\":\"a\\\\b\"}") << QString();
        // The names go inside the braces after the inner space; the spaces outside the braces are
        // not kept.
        QTest::newRow("an empty object gets both")
            << QByteArray(" { } ") << QByteArray("{ \"firstName\":\"O\\\"N\",\"lastName\":\"a\\\\b\"}") << QString();
        // kMaxRenamed letters plus the wrapper go over the limit, so the rename record is used and
        // the reason begins "it is larger than 64 KiB".
        QTest::newRow("too large") << "{\"aboutMe\":\"" + QByteArray(ProfileRecord::kMaxRenamed, 'a') + "\"}"
                                   << QByteArray() << "it is larger than 64 KiB";
        // A lone \xeb byte is not a UTF-8 sequence.
        QTest::newRow("not UTF-8") << QByteArray("{\"firstName\":\"Zo\xeb\"}") << QByteArray()
                                   << "it is not UTF-8 text";
        QTest::newRow("not an object") << QByteArray("[\"Ann\", \"Lee\"]") << QByteArray() << "it is not a JSON object";
        // A valid object followed by other bytes counts as not JSON at all.
        QTest::newRow("trailing bytes") << QByteArray("{\"firstName\":\"Ann\"} x") << QByteArray() << "it is not JSON";
    }
    void renamedKeepsTheRest()
    {
        QFETCH(QByteArray, console);
        QFETCH(QByteArray, expected);
        QFETCH(QString, why);
        const QString first = QStringLiteral("O\"N");
        const QString last = QStringLiteral("a\\b");
        // Preset to "not set", so a successful rename must clear it to empty.
        QString problem = QStringLiteral("not set");
        const QByteArray out = ProfileRecord::renamed(console, first, last, &problem);
        // An empty expected value stands for the encoded rename record of the same names.
        QCOMPARE(out, expected.isEmpty() ? ProfileRecord::encode(ProfileRecord::renameRecord(first, last)) : expected);
        QVERIFY2(why.isEmpty() ? problem.isEmpty() : problem.startsWith(why), qPrintable(problem));
        // Whatever it was given, what goes to the console reads as the typed names.
        const QJsonObject o = QJsonDocument::fromJson(out).object();
        QCOMPARE(o.value("firstName").toString(), first);
        QCOMPARE(o.value("lastName").toString(), last);
    }

    void decodeRefusesBytesThatAreNotUtf8()
    {
        // A valid two-byte sequence decodes to the expected text.
        QCOMPARE(ProfileRecord::decode(QByteArray("{\"firstName\":\"Zo\xc3\xab\"}")),
                 QString::fromUtf8("{\"firstName\":\"Zoë\"}"));
        // The lone byte makes decode throw rather than substitute a character.
        QVERIFY_EXCEPTION_THROWN(ProfileRecord::decode(QByteArray("{\"firstName\":\"Zo\xeb\"}")), OrvelleError);
    }
};

QTEST_GUILESS_MAIN(TestProfileRecord)
#include "tst_profilerecord.moc"
