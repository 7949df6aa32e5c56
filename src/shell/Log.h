#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

// Appends one line to Logs.txt in the working folder. Only the exact level word "Warning" gives a
// warning line; every other word gives an error line. Never throws: when the log can't be written
// the line goes to standard error instead.
void logIt(const QString& description, const QString& Type);

namespace Log {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The line as written, line end included, for a moment of the system clock (shown in local time).
QByteArray formatLine(std::chrono::system_clock::time_point when, const QString& description, const QString& Type);

// Used for testing: replaces the clock (an empty function restores the system clock).
void setClockForTesting(Clock clock);

} // namespace Log
