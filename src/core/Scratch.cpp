#include "core/Scratch.h"

#include "core/DataPaths.h"
#include "core/Log.h"
#include "core/WholeFile.h"
#include "platform/OrvelleError.h"
#include "platform/PlatformText.h"
#include "platform/TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <mutex>

namespace Scratch {

void writeFile(const QString& path, const QByteArray& bytes)
{
    WholeFile::write(path, bytes, WholeFile::Scratch);
}

void copyFile(const QString& source, const QString& target)
{
    WholeFile::copy(source, target);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OrvelleError(QStringLiteral("Couldn't read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

QStringList writeLines(const QString& path, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += PlatformText::encodeStrict(line) + PlatformText::lineEnd();
    writeFile(path, bytes);
    QStringList back;
    for (const TextLines::Line& line : TextLines::split(PlatformText::decodeStrict(readFile(path))))
        back.append(line.text);
    return back;
}

QString writeJoined(const QString& path, const QStringList& lines)
{
    // One listing file serves every run and connect: a write and its read-back must not meet
    // another's, or a run would plan from another title's listing.
    static std::mutex shared;
    const std::lock_guard<std::mutex> locked(shared);
    writeFile(path, lines.join(QString()).toUtf8());
    // With its length: Qt 5's fromUtf8(QByteArray) stops at a NUL, which would hide the names after
    // an odd entry of the listing.
    const QByteArray bytes = readFile(path);
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

bool emptyFolder(const QString& path, const QSet<QString>& keep)
{
    QDir dir(path);
    if (!dir.exists())
        return false;
    if (!DataPaths::isPlain(path)) {
        // Emptying through a link would delete files outside the data folder.
        logIt(QStringLiteral("%1 was not emptied: it is a symbolic link, or lies behind one").arg(path),
              QStringLiteral("Error"));
        return false;
    }
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (keep.contains(entry.fileName()))
            continue;
        // A folder is an entry that can't be removed as a file: it stops the emptying. A link
        // is removed itself, never what it points to.
        if (entry.isDir() && !entry.isSymLink())
            break;
        if (!QFile::remove(entry.filePath()))
            break;
    }
    return true;
}

bool removeTree(const QString& path)
{
    const QFileInfo top(path);
    if (top.isSymLink() || !top.isDir())
        return QFile::remove(path);
    QDir dir(path);
    bool removed = true;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            removed = removeTree(entry.filePath()) && removed;
        else
            removed = QFile::remove(entry.filePath()) && removed;
    }
    return QDir().rmdir(path) && removed;
}

namespace {

// The files a run makes before it sends them, by name: a crash can leave them behind.
bool isRunFile(const QString& name)
{
    static const QRegularExpression made(QStringLiteral(
        "^(?:avatar\\.png|avatar(?:64|128|260|440)\\.(?:png|dds)|(?:icon0(?:_[0-9]{2})?|pic[01])\\.(?:png|dds))$"));
    return made.match(name).hasMatch();
}

// Removes the aside files of WholeFile below `folder`, never through a link.
int removeAsideFiles(const QString& folder, int depth)
{
    int removed = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            if (depth > 0)
                removed += removeAsideFiles(entry.filePath(), depth - 1);
        } else if (WholeFile::isAsideName(entry.fileName()) && QFile::remove(entry.filePath())) {
            ++removed;
        }
    }
    return removed;
}

} // namespace

int cleanAtStart()
{
    const QString scratch = DataPaths::temp_path();
    if (!QFileInfo(scratch).isDir() || !DataPaths::isPlain(scratch))
        return 0;
    int removed = 0;
    static const QRegularExpression fetched(QStringLiteral("^originals-[A-Za-z0-9]{6}$"));
    for (const QFileInfo& entry :
         QDir(scratch).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        if ((fetched.match(name).hasMatch() && entry.isDir()) || (isRunFile(name) && !entry.isDir())) {
            if (removeTree(entry.filePath()))
                ++removed;
        }
    }
    const QString work = DataPaths::workDir();
    if (QFileInfo(work).isDir() && !QFileInfo(work).isSymLink()) {
        for (const QFileInfo& entry : QDir(work).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (isRunFile(entry.fileName()) && QFile::remove(entry.filePath()))
                ++removed;
        }
    }
    // Down to the sets kept aside in the originals: originals/<ID>/earlier-*/.
    removed += removeAsideFiles(scratch, 4);
    removed += removeAsideFiles(DataPaths::prefDir(), 0);
    return removed;
}

} // namespace Scratch
