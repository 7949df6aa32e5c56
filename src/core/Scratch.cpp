#include "core/Scratch.h"

#include "platform/OrvelleError.h"
#include "platform/PlatformText.h"
#include "platform/TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Scratch {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw OrvelleError(QStringLiteral("Couldn't write %1: %2").arg(path, file.errorString()));
}

void copyFile(const QString& source, const QString& target)
{
    const QFileInfo from(source);
    if (from.exists() && from.canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        throw OrvelleError(QStringLiteral("%1 can't be copied onto itself").arg(source));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw OrvelleError(QStringLiteral("Couldn't read %1: %2").arg(source, in.errorString()));
    const qint64 expected = in.size();
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw OrvelleError(QStringLiteral("Couldn't write %1: %2").arg(target, out.errorString()));
    constexpr qint64 kChunk = 64 * 1024;
    QByteArray chunk(int(kChunk), Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 got = in.read(chunk.data(), kChunk);
        if (got < 0)
            throw OrvelleError(QStringLiteral("Couldn't read %1: %2").arg(source, in.errorString()));
        if (got == 0)
            break;
        if (out.write(chunk.constData(), got) != got)
            throw OrvelleError(QStringLiteral("Couldn't write %1: %2").arg(target, out.errorString()));
        copied += got;
    }
    if (copied < expected)
        throw OrvelleError(
            QStringLiteral("Couldn't read %1: only %2 of its %3 bytes came").arg(source).arg(copied).arg(expected));
    if (!out.commit())
        throw OrvelleError(QStringLiteral("Couldn't write %1: %2").arg(target, out.errorString()));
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
    writeFile(path, lines.join(QString()).toUtf8());
    // With its length: Qt 5's fromUtf8(QByteArray) stops at a NUL, which would hide the names after
    // an odd entry of the listing.
    const QByteArray bytes = readFile(path);
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

bool emptyFolder(const QString& path)
{
    QDir dir(path);
    if (!dir.exists())
        return false;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // A folder is an entry that can't be removed as a file: it stops the emptying.
        if (entry.isDir() && !entry.isSymLink())
            break;
        if (!QFile::remove(entry.filePath()))
            break;
    }
    return true;
}

} // namespace Scratch
