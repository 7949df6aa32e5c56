#pragma once

#include <QByteArray>
#include <QSet>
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

// Replaces a file's content, whole or not at all (WholeFile); throws OrvelleError naming the file
// and the reason when it can't.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Copies a file byte for byte, streamed and written aside: only a complete copy replaces `target`,
// so a failure leaves it as it was. A source that gives fewer bytes than its size says, or that is
// the target itself, is a failure; throws OrvelleError naming the file.
void copyFile(const QString& source, const QString& target);

// Removes the entries of a folder one by one; the first failure silently ends the emptying.
// Returns false when the folder can't be listed, or when it is a symbolic link or lies behind one
// (logged): what it points to is never emptied. A link inside it is removed itself. Entries named
// in `keep` stay.
bool emptyFolder(const QString& path, const QSet<QString>& keep = {});

// Removes a file or a folder with everything in it, never following a link (a link is removed
// itself). False when anything stayed.
bool removeTree(const QString& path);

// At start: removes what a crash of an earlier run can leave in the data folder, by Orvelle's own
// names only: the originals-XXXXXX folders of fetched originals, the files a run makes before it
// sends them, and the hidden aside files of writes that never completed. Links are not followed.
// Returns how many were removed.
int cleanAtStart();

} // namespace Scratch
