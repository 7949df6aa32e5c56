// A console's pronunciation.xml through the title rule: only OrvelleError may come out of it.
#include "FuzzSupport.h"

#include "core/TitleRule.h"
#include "platform/OrvelleError.h"
#include "platform/TextLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString possible;
    try {
        possible = TitleRule::possibleTitleLines(fuzzBytes(data, size));
    } catch (const OrvelleError&) {
        return 0; // not UTF-8: the title is skipped
    }
    for (const TextLines::Line& line : TextLines::split(possible))
        FUZZ_CHECK(line.text.contains(QLatin1String("text")));
    try {
        const std::optional<QString> title = TitleRule::titleFrom(possible);
        FUZZ_CHECK(!title || title->size() <= possible.size());
    } catch (const OrvelleError&) {
        // a "text" line without ">"
    }
    return 0;
}
