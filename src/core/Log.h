#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

// Appends one line to Logs.txt in the working folder. Only the exact level word "Warning" gives a
// warning line; every other word gives an error line. Line breaks and other control characters of
// the description are written as escapes (\n, \r, \t, \x{1b}): one event is one line. Never
// throws: when the log can't be written (or is a link, a FIFO, a folder) the line goes to standard
// error instead, after one note that says so. Once the file is past kMaxFile it becomes Logs.old.txt
// (replacing an older one) and a new Logs.txt starts.
void logIt(const QString& description, const QString& Type);

namespace Log {

// A description longer than this, in bytes as written, is cut and ends in "…": a console's
// reply can be long, and the log must stay readable.
constexpr int kMaxDescription = 4096;
// Past this size Logs.txt is renamed to Logs.old.txt before the next line is written.
constexpr qint64 kMaxFile = 10 * 1024 * 1024;

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The line as written, line end included, for a moment of the system clock (shown in local time).
QByteArray formatLine(std::chrono::system_clock::time_point when, const QString& description, const QString& Type);

// Used for testing: replaces the clock (an empty function restores the system clock).
void setClockForTesting(Clock clock);

} // namespace Log
