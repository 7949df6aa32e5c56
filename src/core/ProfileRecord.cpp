#include "core/ProfileRecord.h"

#include "platform/OrvelleError.h"

#include <QTextCodec>

namespace {

// The record's form: "name":"value" members joined by single commas, slashes in addresses escaped.
QString record(const QString& avatarUrl, const QString& firstName, const QString& lastName, const QString& pictureUrl,
               int level, const QString& aboutMe)
{
    const QString trophies = QStringLiteral("{\\\"level\\\":") + QString::number(level) +
                             QStringLiteral(",\\\"progress\\\":0,\\\"earnedTrophies\\\":{\\\"platinum\\\":0,"
                                            "\\\"gold\\\":0,\\\"silver\\\":0,\\\"bronze\\\":0}}");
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

QString renameRecord(const QString& firstName, const QString& lastName)
{
    const QString first = firstName.isEmpty() ? QStringLiteral("Unknown") : jsonEscaped(firstName);
    const QString last = lastName.isEmpty() ? QStringLiteral("Username") : jsonEscaped(lastName);
    // The signature is the SHA-1 of the wrapped address, as the image service signs it.
    return record(QString(), first, last,
                  pictureUrl(QStringLiteral("https%3A%2F%2Fgraph.example.org%2F100004217389562%2Fpicture%3Fwidth%3D400"
                                            "%26height%3D400"),
                             QStringLiteral("fad8f54d484b9c21d5a7f12ccbc70e2583dd0434")),
                  0,
                  QStringLiteral("A temporary profile written by Orvelle (the Orvelle project) to rename this "
                                 "account."));
}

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
    const QString first = piece(record, firstAt + 12, lastAt - 3);
    const int lastStart = lastAt + 11;
    return first + QLatin1Char(' ') + piece(record, lastStart, record.indexOf(QLatin1Char('"'), lastStart));
}

QString avatarUrl(const QString& record)
{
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
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        throw OrvelleError(QStringLiteral("The profile record is not valid UTF-8 text"));
    return text;
}

QByteArray encode(const QString& record)
{
    return record.toUtf8();
}

} // namespace ProfileRecord
