/*
 * Reads a title's pronunciation data as strict UTF-8, keeps each line that contains "text" with
 * its line end, and takes the title from the last kept line. possibleTitleLines feeds titleFrom,
 * which splits the kept text into lines again. fallbackTitle names a title when no name can be
 * read.
 */
#include "core/TitleRule.h"

#include "platform/OrvelleError.h"
#include "platform/TextLines.h"

#include <QTextCodec>

namespace TitleRule {

QString possibleTitleLines(const QByteArray& pronunciation)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(pronunciation.constData(), pronunciation.size(), &state);
    // remainingChars catches a multi-byte sequence cut off at the end of the data, which
    // invalidChars alone would not count.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        throw OrvelleError(QStringLiteral("pronunciation.xml is not valid UTF-8 text"));
    QString kept;
    for (const TextLines::Line& line : TextLines::split(text)) {
        if (line.text.contains(QLatin1String("text")))
            kept += line.text + line.ending;
    }
    return kept;
}

std::optional<QString> titleFrom(const QString& possibleLines)
{
    std::optional<QString> title;
    for (const TextLines::Line& line : TextLines::split(possibleLines)) {
        const int open = line.text.indexOf(QLatin1Char('>'));
        if (open < 0)
            throw OrvelleError(QStringLiteral("A title line of pronunciation.xml has no \">\": %1").arg(line.text));
        // A line end counts as one character. Example: text of 20 characters with a line end and
        // ">" at index 5 gives length 21, start 6, end 13, so the title is mid(6, 7).
        const int length = line.text.size() + (line.ending.isEmpty() ? 0 : 1);
        const int start = open + 1;
        const int end = length - 8;
        // Each line overwrites the last, so only the final line counts; when end is not past start
        // the result is an empty string, not nothing.
        title = end > start ? line.text.mid(start, end - start) : QString();
    }
    return title;
}

QString fallbackTitle(const QString& id)
{
    // The test is a substring search anywhere in the id.
    return id.contains(QLatin1String("CUSA")) ? QStringLiteral("Unknown") : QStringLiteral("Unknown Homebrew");
}

} // namespace TitleRule
