#pragma once

#include <QString>

// Everything the application keeps on the PC lies below its working folder. The values are taken
// once at start-up; the application never changes its current directory.
namespace DataPaths {

// Takes the process's current directory as the working folder.
void init();
// Same, for a given folder (tests run from a temporary data folder).
void initFrom(const QString& workingFolder);

QString local_path();      // the working folder
QString temp_path();       // scratch folder: <working folder>/Data/prxUserMeta/
QString setting_path();    // the working folder in forward-slash form
QString prefDir();         // asset folder: <working folder>/Data/Pref/
QString prefFile();        // <working folder>/Data/Pref/pref.ini
QString workDir();         // upload work folder: <scratch>/Tarnhold/
QString iconCacheDir();    // <scratch>/Tarnhold/metadata/
QString profileCacheDir(); // <scratch>/Tarnhold/metaprodata/
QString originalsDir();    // <scratch>/Tarnhold/originals/: the console's files as they were
QString logFile();         // <working folder>/Logs.txt
// An image asset of the asset folder, by its base name ("ic1", "White", ...).
QString asset(const QString& name);

// True when `path` exists and neither it nor a folder on the way to it from the working folder is a
// symbolic link (or a Windows junction): what Orvelle reads or empties must stay in its data folder.
bool isPlain(const QString& path);
// Throws OrvelleError "<path> is a symbolic link, which Orvelle doesn't follow in its data folder"
// (naming the link found on the way) unless isPlain(path); a missing path passes.
void requirePlain(const QString& path);

} // namespace DataPaths

// A path with every backslash replaced by "/", for the url value of a style sheet.
QString convert2Url(const QString& path);
