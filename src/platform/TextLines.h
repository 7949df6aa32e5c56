#pragma once

#include <QString>
#include <QVector>

// Splits text into lines the way the application's text files and listings are read: CR LF, LF
// and a lone CR each end a line; a last line without a line end is still a line.
namespace TextLines {

struct Line {
    QString text;   // without its line end
    QString ending; // "\r\n", "\n", "\r", or empty for a last line without one
};

QVector<Line> split(const QString& text);

} // namespace TextLines
