// A console's online.json through the record rules, and typed names through the rename record,
// which must stay JSON that gives the names back.
#include "FuzzSupport.h"

#include "core/ProfileRecord.h"
#include "platform/OrvelleError.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The name as the record can hold it: whole characters only (a cut field can end in half of one).
QString wholeCharacters(const QString& name)
{
    QString out;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            out += c;
            out += name.at(++i);
        } else if (!c.isSurrogate()) {
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    try {
        const QString record = ProfileRecord::decode(bytes);
        ProfileRecord::shownName(record);
        // Cut by position: a record that names its address before the first ".png" gives an
        // address ending there (any other record gives whatever the positions cut).
        const QString url = ProfileRecord::avatarUrl(record);
        const int named = record.indexOf(QLatin1String("avatarUrl"));
        const int png = record.indexOf(QLatin1String(".png"));
        if (named >= 0 && png >= named + 12)
            FUZZ_CHECK(url.endsWith(QLatin1String(".png")));
        if (bytes.size() >= 2)
            ProfileRecord::piece(record, static_cast<signed char>(bytes[0]), static_cast<signed char>(bytes[1]));
    } catch (const OrvelleError&) {
        // not UTF-8: the account is left out
    }

    // The input split in two typed names, each at most what a name field takes.
    const QString typed = QString::fromUtf8(bytes.constData(), bytes.size());
    const int cut = typed.indexOf(QChar(0));
    // Cut as a 12-character name field cuts: possibly inside a character.
    const QString first = (cut < 0 ? typed : typed.left(cut)).left(12);
    const QString last = (cut < 0 ? QString() : typed.mid(cut + 1)).left(12);
    const QByteArray written = ProfileRecord::encode(ProfileRecord::renameRecord(first, last));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(written, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && json.isObject());
    FUZZ_CHECK(json.object().value(QLatin1String("firstName")).toString() ==
               (first.isEmpty() ? QStringLiteral("Unknown") : wholeCharacters(first)));
    FUZZ_CHECK(json.object().value(QLatin1String("lastName")).toString() ==
               (last.isEmpty() ? QStringLiteral("Username") : wholeCharacters(last)));
    return 0;
}
