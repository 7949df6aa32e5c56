/*
 * Splits text into lines, keeping each line's own ending beside it.
 */
#include "platform/TextLines.h"

namespace TextLines {

QVector<Line> split(const QString& text)
{
    QVector<Line> lines;
    const int n = text.size();
    int start = 0;
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            ++i;
            continue;
        }
        // CR followed by LF is one ending of two characters: "a\r\nb\rc" gives ("a","\r\n"),
        // ("b","\r"), ("c","").
        const int endLength = (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
        lines.append({text.mid(start, i - start), text.mid(i, endLength)});
        i += endLength;
        start = i;
    }
    // Empty text gives no lines, and text that ends with a line end adds no empty last line.
    if (start < n)
        lines.append({text.mid(start), QString()});
    return lines;
}

} // namespace TextLines
