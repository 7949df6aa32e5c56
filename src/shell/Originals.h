#pragma once

#include <QString>
#include <QStringList>

class FtpClient;

// The console's own files, kept the moment before Orvelle first replaces them, so a title or an
// account can always be put back as it was. One folder per title or account ID below
// Data/prxUserMeta/Tarnhold/originals/; the first copy of a file wins and is never replaced.
namespace Originals {

// DataPaths::originalsDir() + id + "/".
QString folderFor(const QString& id);
// The names of the files kept for an ID, by name; empty when there is no folder.
QStringList files(const QString& id);
// True when at least one file is kept for the ID.
bool hasBackup(const QString& id);

// Downloads, on the session's current folder, each of `names` that is not yet kept for `id`, and
// keeps it byte for byte. The console not holding a file (550 on RETR) leaves it out. Any other
// failure throws OrvelleError with the reason; files kept before it stay, and none is ever left
// half written. The ID's folder is the one folder the application makes, and only when a file
// goes into it. Returns the names kept by this call.
QStringList keep(FtpClient& ftp, const QString& id, const QStringList& names);

// "Couldn't back up the console's files: <reason>. Nothing was sent."
QString failureStatement(const QString& reason);
// "The console's originals are kept in <folder>."
QString keptStatement(const QString& id);

} // namespace Originals
