#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The scratch files of the console dialogue. Each is rewritten and read straight back, so what
// the application works on is what the file holds.
namespace Scratch {

// Writes the lines, each followed by the platform's line end, in the platform's 8-bit encoding,
// and returns the lines read back.
QStringList writeLines(const QString& path, const QStringList& lines);

// Writes the lines joined without separator as UTF-8 and returns the text read back.
QString writeJoined(const QString& path, const QStringList& lines);

// Replaces a file's content; throws OrvelleError naming the file when it can't.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Copies a file byte for byte, streamed and written aside: only a complete copy replaces `target`,
// so a failure leaves it as it was. A source that gives fewer bytes than its size says, or that is
// the target itself, is a failure; throws OrvelleError naming the file.
void copyFile(const QString& source, const QString& target);

// Removes the entries of a folder one by one; the first failure silently ends the emptying.
// Returns false when the folder can't be listed.
bool emptyFolder(const QString& path);

} // namespace Scratch
