/*
 * Builds, inspects and rewrites profile records, the JSON text an account's online.json holds.
 * record assembles a fresh record from escaped names and fixed addresses; placeholderRecord and
 * renameRecord are its two uses. renamed instead rewrites only the firstName and lastName values
 * of a console's own record, copying every other byte, when that record passes size, UTF-8 and
 * JSON-object checks. shownName and avatarUrl pull values out by fixed offsets from member names,
 * and decode and encode convert between bytes and text in strict UTF-8.
 */
#include "core/ProfileRecord.h"

#include "platform/OrvelleError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextCodec>

#include <cstring>

namespace {

// The record's form: "name":"value" members joined by single commas, slashes in addresses escaped.
QString record(const QString& avatarUrl, const QString& firstName, const QString& lastName, const QString& pictureUrl,
               int level, const QString& aboutMe)
{
    // The trophy summary is a JSON object stored as a string value, so its quotes are written
    // escaped as \" inside the outer record.
    const QString trophies = QStringLiteral("{\\\"level\\\":") + QString::number(level) +
                             QStringLiteral(",\\\"progress\\\":0,\\\"earnedTrophies\\\":{\\\"platinum\\\":0,"
                                            "\\\"gold\\\":0,\\\"silver\\\":0,\\\"bronze\\\":0}}");
    // Values are joined in unchanged, so names must arrive already escaped, as nameValue does.
    return QStringLiteral("{\"avatarUrl\":\"") + avatarUrl + QStringLiteral("\",\"firstName\":\"") + firstName +
           QStringLiteral("\",\"lastName\":\"") + lastName + QStringLiteral("\",\"pictureUrl\":\"") + pictureUrl +
           QStringLiteral("\",\"trophySummary\":\"") + trophies + QStringLiteral("\",\"aboutMe\":\"") + aboutMe +
           QStringLiteral("\",\"isOfficiallyVerified\":\"true\"}");
}

// The image service wraps the picture's own address, percent-encoded, with a signature.
QString pictureUrl(const QString& wrapped, const QString& sign)
{
    return QStringLiteral("https:\\/\\/images.example.net\\/images\\/?format=png&w=440&h=440&image=") + wrapped +
           QStringLiteral("&sign=") + sign;
}

} // namespace

namespace ProfileRecord {

QString placeholderRecord()
{
    return record(QStringLiteral("http:\\/\\/avatars.example.net\\/avatar_xl\\/WWS_E\\/E0012_XL.png"),
                  QStringLiteral("Unknown"), QStringLiteral("username"),
                  pictureUrl(QStringLiteral("https%3A%2F%2Fcontent.example.net%2F00000000000008%2F000000000000003.png"),
                             QStringLiteral("Xq7Rt2Lm9Vb4Nc8")),
                  1,
                  QStringLiteral("A temporary profile written by Orvelle (the Orvelle project) because the console "
                                 "had none for this account."));
}

namespace {

// A typed name as it goes between the quotes of its member.
QString nameValue(const QString& typed, const QString& fallback)
{
    // The fallbacks are inserted unescaped and hold no characters that need it.
    return typed.isEmpty() ? fallback : jsonEscaped(typed);
}

// Walking a text already known to be valid JSON: each returns the position after what it skips.
int skipSpace(const QByteArray& t, int i)
{
    // strchr also matches the terminating NUL, so a zero byte is excluded explicitly or it would
    // count as space.
    while (i < t.size() && std::strchr(" \t\r\n", t.at(i)) && t.at(i) != '\0')
        ++i;
    return i;
}

int skipString(const QByteArray& t, int i)
{
    // A backslash skips the next byte, so \" inside a string does not end it; the result is one
    // past the closing quote.
    for (++i; i < t.size() && t.at(i) != '"'; ++i) {
        if (t.at(i) == '\\')
            ++i;
    }
    return i + 1;
}

int skipValue(const QByteArray& t, int i)
{
    if (i >= t.size())
        return i;
    if (t.at(i) == '"')
        return skipString(t, i);
    if (t.at(i) == '{' || t.at(i) == '[') {
        // Strings are skipped whole so brackets inside them do not change the depth.
        for (int depth = 0; i < t.size();) {
            const char c = t.at(i);
            if (c == '"') {
                i = skipString(t, i);
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return i + 1;
            ++i;
        }
        return i;
    }
    // Numbers, true, false and null run up to the next delimiter or space.
    while (i < t.size() && !std::strchr(",}] \t\r\n", t.at(i)))
        ++i;
    return i;
}

// A member name as JSON reads it (escapes undone), from its text with the quotes.
QString memberName(const QByteArray& quoted)
{
    return QJsonDocument::fromJson("[" + quoted + "]").array().at(0).toString();
}

// Why a console's record can't be renamed in place; empty when it can.
QString unusable(const QByteArray& bytes)
{
    // Size is checked before parsing so a large body is never decoded.
    if (bytes.size() > kMaxRenamed)
        return QStringLiteral("it is larger than %1 KiB").arg(kMaxRenamed / 1024);
    try {
        decode(bytes);
    } catch (const OrvelleError&) {
        return QStringLiteral("it is not UTF-8 text");
    }
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("it is not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
    if (!json.isObject())
        return QStringLiteral("it is not a JSON object");
    return QString();
}

} // namespace

QByteArray renamed(const std::optional<QByteArray>& console, const QString& firstName, const QString& lastName,
                   QString* why)
{
    const QString problem = console ? unusable(*console) : QString();
    if (why)
        *why = problem;
    // With no console record, why is set empty and a fresh rename record is built.
    if (!console || !problem.isEmpty())
        return encode(renameRecord(firstName, lastName));
    const QByteArray& t = *console;
    const QMap<QString, QByteArray> values{
        {QStringLiteral("firstName"),
         encode(QLatin1Char('"') + nameValue(firstName, QStringLiteral("Unknown")) + QLatin1Char('"'))},
        {QStringLiteral("lastName"),
         encode(QLatin1Char('"') + nameValue(lastName, QStringLiteral("Username")) + QLatin1Char('"'))}};
    // The object's members in their order; only the two values change, every other byte is copied.
    const int open = skipSpace(t, 0);
    // Anything before the opening brace is dropped, since out starts with the brace and copied
    // starts just past it.
    QByteArray out = "{";
    QStringList found;
    bool members = false;
    int copied = open + 1; // what `out` holds of t so far
    int i = skipSpace(t, copied);
    int close = i;
    while (i < t.size() && t.at(i) != '}') {
        const int nameEnd = skipString(t, i);
        const QString name = memberName(t.mid(i, nameEnd - i));
        const int valueStart = skipSpace(t, skipSpace(t, nameEnd) + 1); // past the colon
        const int valueEnd = skipValue(t, valueStart);
        if (values.contains(name)) {
            // Bytes between the last copy and this value, including the member name and colon, are
            // kept as they were; a name that appears twice is replaced each time.
            out += t.mid(copied, valueStart - copied) + values.value(name);
            copied = valueEnd;
            found.append(name);
        }
        close = valueEnd; // where a missing member goes: after the last one
        members = true;
        i = skipSpace(t, valueEnd);
        if (i < t.size() && t.at(i) == ',')
            i = skipSpace(t, i + 1);
    }
    out += t.mid(copied, close - copied);
    // QMap iterates in key order, so missing members are added as firstName and then lastName:
    // {"a":1} becomes {"a":1,"firstName":"…","lastName":"…"}.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (found.contains(it.key()))
            continue;
        if (members)
            out += ',';
        out += '"' + it.key().toUtf8() + "\":" + it.value();
        members = true;
    }
    // Space between the last value and the closing brace is kept; anything after the brace is
    // dropped.
    return out + t.mid(close, skipSpace(t, close) - close) + '}';
}

QString renameRecord(const QString& firstName, const QString& lastName)
{
    const QString first = nameValue(firstName, QStringLiteral("Unknown"));
    const QString last = nameValue(lastName, QStringLiteral("Username"));
    // The signature is the SHA-1 of the wrapped address, as the image service signs it.
    return record(QString(), first, last,
                  pictureUrl(QStringLiteral("https%3A%2F%2Fgraph.example.org%2F100004217389562%2Fpicture%3Fwidth%3D400"
                                            "%26height%3D400"),
                             QStringLiteral("fad8f54d484b9c21d5a7f12ccbc70e2583dd0434")),
                  0,
                  QStringLiteral("A temporary profile written by Orvelle (the Orvelle project) to rename this "
                                 "account."));
}

// A negative end counts from the text's end, as in -4 on a ten-character text giving 6; an empty
// result comes back when the range is empty or reversed.
QString piece(const QString& text, int start, int end)
{
    const int length = text.size();
    if (end < 0)
        end = qMax(0, length + end);
    start = qMin(qMax(start, 0), length);
    end = qMin(end, length);
    return end > start ? text.mid(start, end - start) : QString();
}

QString shownName(const QString& record)
{
    const int firstAt = record.indexOf(QLatin1String("firstName"));
    const int lastAt = record.indexOf(QLatin1String("lastName"));
    // The value starts 12 characters after firstName, past firstName":", and ends three before
    // lastName, at the closing quote of ",".
    const QString first = piece(record, firstAt + 12, lastAt - 3);
    const int lastStart = lastAt + 11;
    return first + QLatin1Char(' ') + piece(record, lastStart, record.indexOf(QLatin1Char('"'), lastStart));
}

QString avatarUrl(const QString& record)
{
    // The value starts past avatarUrl":" and runs through the first ".png"; when neither is found
    // the range is 11 to 3 and comes back empty.
    const int start = record.indexOf(QLatin1String("avatarUrl")) + 12;
    const int end = record.indexOf(QLatin1String(".png")) + 4;
    return piece(record, start, end).replace(QLatin1String("\\/"), QLatin1String("/"));
}

namespace {

// Half a character (a name field cut at its length inside an emoji) has no UTF-8 form.
bool halfCharacter(const QString& name, int i)
{
    const QChar c = name.at(i);
    const bool pairedHigh = c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
    const bool pairedLow = c.isLowSurrogate() && i > 0 && name.at(i - 1).isHighSurrogate();
    // Only a surrogate without its partner counts, so a complete emoji is kept.
    return c.isSurrogate() && !pairedHigh && !pairedLow;
}

} // namespace

QString storedName(const QString& typed, const QString& fallback)
{
    if (typed.isEmpty())
        return fallback;
    QString out;
    for (int i = 0; i < typed.size(); ++i) {
        if (!halfCharacter(typed, i))
            out += typed.at(i);
    }
    // Unlike jsonEscaped, quotes and backslashes are kept as typed.
    return out;
}

QString jsonEscaped(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (halfCharacter(name, i))
            continue;
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + QString(c);
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    // IgnoreHeader keeps a leading byte-order mark out of the text.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars catches a sequence cut off at the end, while invalidChars catches malformed
    // bytes.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        throw OrvelleError(QStringLiteral("The profile record is not valid UTF-8 text"));
    return text;
}

QByteArray encode(const QString& record)
{
    return record.toUtf8();
}

} // namespace ProfileRecord
