// A console's listing, as the FTP client decodes it, through the rules that pick title and account
// IDs and decide which can become local file names.
#include "FuzzSupport.h"

#include "core/Discovery.h"
#include "platform/TextLines.h"

#include <QStringList>

namespace {

void checkFound(const Discovery::Found& found, const QStringList& lines)
{
    for (const QString& id : found.ids) {
        FUZZ_CHECK(Discovery::isSafeLocalName(id));
        FUZZ_CHECK(id.toUtf8().size() <= Discovery::kMaxLocalNameBytes);
        bool fromALine = false;
        for (const QString& line : lines)
            fromALine = fromALine || line.endsWith(id);
        FUZZ_CHECK(fromALine);
    }
    for (const QString& id : found.unsafe)
        FUZZ_CHECK(!Discovery::isSafeLocalName(id));
    // The log line stays bounded and on one line whatever the names hold.
    const QString named = Discovery::unsafeNames(found.unsafe);
    FUZZ_CHECK(!named.contains(QLatin1Char('\n')) && !named.contains(QLatin1Char('\r')) && !named.contains(QChar(0)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    // One byte per character, with the length: what FtpClient::list delivers.
    const QString text = QString::fromLatin1(bytes.constData(), bytes.size());
    QStringList lines;
    for (const TextLines::Line& line : TextLines::split(text)) {
        FUZZ_CHECK(!line.text.contains(QLatin1Char('\n')) && !line.text.contains(QLatin1Char('\r')));
        lines.append(line.text);
    }
    for (const char* hb : {"True", "False"}) {
        const Discovery::Found titles = Discovery::titleIds(lines, QLatin1String(hb));
        checkFound(titles, lines);
        for (const QString& id : titles.ids + titles.unsafe)
            FUZZ_CHECK(id.contains(QLatin1String("CUSA")) || QLatin1String(hb) == QLatin1String("True"));
    }
    checkFound(Discovery::accountIds(lines), lines);
    Discovery::addressIsValid(text, text);
    return 0;
}
