#include "core/TitleCache.h"

#include "core/DataPaths.h"
#include "core/Log.h"
#include "core/Scratch.h"
#include "core/TitleRule.h"
#include "platform/FtpClient.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <mutex>

namespace TitleCache {

QString iconFile(const QString& id)
{
    return DataPaths::iconCacheDir() + id + QStringLiteral(".png");
}

namespace {
// Titles are cached on several connections at once; the pronunciation scratch files are one set,
// so each title writes and reads them back whole before the next may (the listing file has its
// own lock, in Scratch).
std::mutex g_scratch;
std::mutex g_manifest;

const QString kIcon = QStringLiteral("icon0.png");
const QString kNames = QStringLiteral("pronunciation.xml");

void checkSize(const QString& name, qint64 got, qint64 listed)
{
    if (got == listed)
        return;
    throw BadDownload(
        got < listed
            ? QStringLiteral("%1 came short: %2 of the %3 bytes its listing gave").arg(name).arg(got).arg(listed)
            : QStringLiteral("%1 came with %2 bytes, not the %3 its listing gave").arg(name).arg(got).arg(listed));
}

QString titleFrom(const QByteArray& downloaded, const QString& id)
{
    const std::lock_guard<std::mutex> locked(g_scratch);
    const QString pronunciation = DataPaths::temp_path() + kNames;
    Scratch::writeFile(pronunciation, downloaded);
    const QString possible = TitleRule::possibleTitleLines(Scratch::readFile(pronunciation));
    const QString possiblePath = DataPaths::temp_path() + QStringLiteral("Possible game title.dat");
    Scratch::writeFile(possiblePath, possible.toUtf8());
    // Decoded with its length: a NUL in a title line must not end the text early.
    const QByteArray kept = Scratch::readFile(possiblePath);
    // A pronunciation file without a "text" line names nothing: the editor still needs a title.
    return TitleRule::titleFrom(QString::fromUtf8(kept.constData(), kept.size()))
        .value_or(TitleRule::fallbackTitle(id));
}

qint64 writtenAt(const QString& path)
{
    return QFileInfo(path).lastModified().toMSecsSinceEpoch();
}

// The cached icon still is the one the record was made from: a plain file (a link could lead
// anywhere), whole and unchanged. Read again only when something wrote it since.
bool iconIntact(const QString& path, const CacheManifest::Entry& e)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink() || info.size() != e.files.value(kIcon).size)
        return false;
    return (e.iconWritten != 0 && info.lastModified().toMSecsSinceEpoch() == e.iconWritten) ||
           CacheManifest::sha1Of(path) == e.iconSha1;
}

// Downloads icon0.png aside and puts it in place only when it is whole; returns its SHA-1.
QByteArray fetchIcon(FtpClient& ftp, const QString& path, qint64 listed)
{
    QTemporaryFile part(DataPaths::iconCacheDir() + QStringLiteral(".download-XXXXXX"));
    if (!part.open())
        throw OrvelleError(QStringLiteral("Couldn't create a file in the icon cache %1: %2")
                               .arg(DataPaths::iconCacheDir(), part.errorString()));
    ftp.retrieve(kIcon, part, FtpClient::kMaxPicture);
    if (!part.flush())
        throw OrvelleError(QStringLiteral("Couldn't write %1: %2").arg(part.fileName(), part.errorString()));
    checkSize(kIcon, part.size(), listed);
    part.close();
    const QByteArray sha1 = CacheManifest::sha1Of(part.fileName());
    if ((QFileInfo::exists(path) || QFileInfo(path).isSymLink()) && !QFile::remove(path))
        throw OrvelleError(QStringLiteral("Couldn't replace %1").arg(path));
    if (!part.rename(path))
        throw OrvelleError(QStringLiteral("Couldn't write %1: %2").arg(path, part.errorString()));
    part.setAutoRemove(false);
    return sha1;
}

} // namespace

QMap<QString, CacheManifest::Listed> listedFiles(const QStringList& lines)
{
    static const QRegularExpression kLong(
        QStringLiteral("^(\\S+)\\s+\\S+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+(\\S+\\s+\\S+\\s+\\S+) (.+)$"));
    QMap<QString, CacheManifest::Listed> files;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = kLong.match(line);
        if (!m.hasMatch() || !m.captured(1).startsWith(QLatin1Char('-')))
            continue;
        bool ok = false;
        const qint64 size = m.captured(2).toLongLong(&ok);
        if (ok)
            files.insert(m.captured(4), CacheManifest::Listed{size, m.captured(3).simplified()});
    }
    return files;
}

Result cacheTitle(FtpClient& ftp, const QString& id, const QString& source, const CacheManifest::Entry* previous)
{
    ftp.cwd(id);
    const QStringList lines = ftp.list(QStringLiteral("LIST"));
    Scratch::writeJoined(DataPaths::temp_path() + QStringLiteral("files_in_dir.dat"), lines);
    const QMap<QString, CacheManifest::Listed> listed = listedFiles(lines);
    Result result;
    result.lines = lines;
    // Only what the listing names is asked for: the payload answers a RETR of a missing file
    // before it takes the data connection, then closes a descriptor that may be another client's.
    if (!listed.contains(kIcon)) {
        if (listed.contains(kNames))
            result.notShown = QStringLiteral("its folder lists pronunciation.xml but no icon0.png");
        return result;
    }
    const CacheManifest::Listed icon = listed.value(kIcon);
    const std::optional<CacheManifest::Listed> names =
        listed.contains(kNames) ? std::optional<CacheManifest::Listed>(listed.value(kNames)) : std::nullopt;
    if (icon.size == 0)
        throw BadDownload(QStringLiteral("the console lists icon0.png as empty"));

    const bool trusted = previous && previous->source == source && !previous->iconSha1.isEmpty();
    const bool iconSame = trusted && previous->files.value(kIcon).sameAs(icon) && iconIntact(iconFile(id), *previous);
    const bool namesSame =
        trusted && (names ? previous->files.contains(kNames) && previous->files.value(kNames).sameAs(*names)
                          : !previous->files.contains(kNames));

    CacheManifest::Entry& entry = result.entry;
    entry.source = source;
    entry.files.insert(kIcon, icon);
    if (names) {
        entry.files.insert(kNames, *names);
        if (namesSame) {
            entry.title = previous->title;
        } else {
            QBuffer downloaded;
            downloaded.open(QIODevice::WriteOnly);
            ftp.retrieve(kNames, downloaded, FtpClient::kMaxTextFile);
            ++result.fetched;
            checkSize(kNames, downloaded.size(), names->size);
            entry.title = titleFrom(downloaded.data(), id);
        }
    } else {
        entry.title = TitleRule::fallbackTitle(id);
    }
    if (iconSame) {
        entry.iconSha1 = previous->iconSha1;
    } else {
        entry.iconSha1 = fetchIcon(ftp, iconFile(id), icon.size);
        ++result.fetched;
    }
    entry.iconWritten = writtenAt(iconFile(id));
    result.title = entry.title;
    return result;
}

CacheManifest loadManifest()
{
    const std::lock_guard<std::mutex> locked(g_manifest);
    return CacheManifest::load(DataPaths::iconCacheDir());
}

void saveManifest(const CacheManifest& manifest)
{
    const std::lock_guard<std::mutex> locked(g_manifest);
    manifest.save(DataPaths::iconCacheDir());
}

void noteIconSent(const QString& id)
{
    const std::lock_guard<std::mutex> locked(g_manifest);
    CacheManifest manifest = CacheManifest::load(DataPaths::iconCacheDir());
    auto it = manifest.entries.find(id);
    if (it == manifest.entries.end())
        return;
    const QString path = iconFile(id);
    // The console gives the file a date of its own: only the size is known until the next listing.
    it->files.insert(kIcon, CacheManifest::Listed{QFileInfo(path).size(), QString()});
    it->iconSha1 = CacheManifest::sha1Of(path);
    it->iconWritten = writtenAt(path);
    try {
        manifest.save(DataPaths::iconCacheDir());
    } catch (const OrvelleError& e) {
        // The record left as it was no longer matches the cached icon: the next connect fetches it.
        logIt(e.text(), QStringLiteral("Warning"));
    }
}

} // namespace TitleCache
