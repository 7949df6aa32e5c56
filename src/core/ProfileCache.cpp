#include "core/ProfileCache.h"

#include "core/DataPaths.h"
#include "core/IdGate.h"
#include "core/Log.h"
#include "core/Originals.h"
#include "core/ProfileRecord.h"
#include "core/Scratch.h"
#include "core/TitleCache.h"
#include "platform/FtpClient.h"
#include "platform/HttpClient.h"
#include "platform/ImageLib.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <functional>
#include <mutex>

namespace ProfileCache {

const QString sysProfileRoot = QStringLiteral("system_data/priv/cache/profile/");

namespace {

void openAccountFolder(FtpClient& ftp, const QString& host, const QString& port, const QString& id)
{
    ftp.open(host, port);
    ftp.cwd(accountFolder(id));
}

const QString kAvatar = QStringLiteral("avatar.png");
const QString kRecord = QStringLiteral("online.json");
std::mutex g_manifest;

// Whether the avatar came whole: one that didn't is passed over, the file as far as it came.
bool cacheAvatar(FtpClient& ftp, const QString& host, const QString& port, const QString& id, qint64 listed)
{
    // The file is made even when the download then fails: the editor shows an empty avatar.
    QFile file(avatarFile(id));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw OrvelleError(QStringLiteral("Couldn't create %1: %2").arg(file.fileName(), file.errorString()));
    try {
        ftp.retrieve(kAvatar, file, FtpClient::kMaxPicture);
        return file.flush() && file.size() == listed;
    } catch (const FtpReplyError&) {
        // The console answered (a refusal): the connection is still in step.
    } catch (const OrvelleError&) {
        // A time-out or a broken connection leaves replies in flight; one of them read as the
        // answer to RETR online.json could pass for that record's answer.
        openAccountFolder(ftp, host, port, id);
    }
    return false;
}

// The cached file `path` is still the one `previous` recorded.
bool intact(const CacheManifest::Entry& previous, const QString& path)
{
    const QFileInfo info(path);
    const QByteArray sha1 = previous.local.value(info.fileName());
    return !sha1.isEmpty() && info.isFile() && !info.isSymLink() && CacheManifest::sha1Of(path) == sha1;
}

// The console's record when its folder lists one; the placeholder, given to the console, otherwise.
QString cacheRecord(FtpClient& ftp, const QString& id, const std::optional<CacheManifest::Listed>& listed)
{
    const QString path = recordFile(id);
    if (listed) {
        // A record that exists is never replaced: one that doesn't come whole fails the account.
        ftp.retrieveToFile(kRecord, path, FtpClient::kMaxTextFile);
        const qint64 got = QFileInfo(path).size();
        if (got != listed->size)
            throw OrvelleError(
                QStringLiteral("online.json came with %1 of the %2 bytes its listing gave").arg(got).arg(listed->size));
        return QString();
    }
    const QByteArray placeholder = ProfileRecord::encode(ProfileRecord::placeholderRecord());
    // The record of the account's originals has one writer: a run or rename still going on
    // this account (its window closed) ends first.
    const IdGate::Hold hold(id);
    Scratch::writeFile(path, placeholder);
    // Orvelle's first change of the account's online.json: a restore deletes it again.
    Originals::noteAbsent(id, kRecord);
    try {
        ftp.store(kRecord, path);
    } catch (const FtpReplyError& refused) {
        // A read-only console: the account is still there, under the placeholder's name.
        logIt(QStringLiteral("Caching the account %1, STOR online.json: %2").arg(id, refused.text()),
              QStringLiteral("Warning"));
        return QStringLiteral("%1 shows the placeholder name: the console refused its new record (%2).")
            .arg(id, refused.text());
    }
    Originals::noteSent(id, {{kRecord, Originals::Content::ofBytes(placeholder)}});
    return QString();
}

// Why an account cached since the application started has no original avatar, by account.
std::mutex g_missingLock;
QHash<QString, QString> g_missing;

void noteMissing(const QString& id, const QString& why)
{
    const std::lock_guard<std::mutex> lock(g_missingLock);
    if (why.isEmpty())
        g_missing.remove(id);
    else
        g_missing.insert(id, why);
}

void fetchOriginal(HttpClient& http, const QString& id, const QString& record)
{
    const QString path = originalFile(id);
    // An earlier answer is no original of this record: none is better than a wrong one.
    QFile::remove(path);
    try {
        const QString url = ProfileRecord::avatarUrl(record);
        if (url.isEmpty())
            throw OrvelleError(QStringLiteral("its profile record names no avatar address"));
        http.get(url, path);
        // The server is anyone's: what it sent is kept only as one of the raster formats, or a
        // Revert could hand ImageMagick a script that reads the user's files.
        try {
            ImageLib::identify(path);
        } catch (const OrvelleError&) {
            QFile::remove(path);
            throw;
        }
        noteMissing(id, QString());
    } catch (const OrvelleError& e) {
        noteMissing(id, e.text());
        logIt(QStringLiteral("No original avatar for the account %1: %2").arg(id, e.text()), QStringLiteral("Warning"));
    }
}

} // namespace

QString accountFolder(const QString& id)
{
    return sysProfileRoot + QLatin1Char('/') + id;
}

QString avatarFile(const QString& id)
{
    return DataPaths::profileCacheDir() + id + QStringLiteral(".png");
}

QString recordFile(const QString& id)
{
    return DataPaths::profileCacheDir() + id + QStringLiteral(".json");
}

QString originalFile(const QString& id)
{
    return DataPaths::profileCacheDir() + id + QStringLiteral("Original.png");
}

QString sourceOf(const QString& host, const QString& port, const QString& id)
{
    return host + QLatin1Char(':') + port + QLatin1Char('\n') + accountFolder(id);
}

QSet<QString> localNames(const QString& id)
{
    QSet<QString> names;
    for (const QString& path : {avatarFile(id), recordFile(id), originalFile(id)})
        names.insert(QFileInfo(path).fileName());
    return names;
}

Cached cacheAccount(FtpClient& ftp, HttpClient& http, const QString& host, const QString& port, const QString& id,
                    const CacheManifest::Entry* previous)
{
    ftp.cwd(accountFolder(id));
    // Only what the listing names is asked for: the payload answers a RETR of a missing file
    // before it takes the data connection, then closes a descriptor that may be another client's.
    const QMap<QString, CacheManifest::Listed> listed = TitleCache::listedFiles(ftp.list(QStringLiteral("LIST")));
    const QString source = sourceOf(host, port, id);
    const bool trusted = previous && previous->source == source;
    // A file is fetched again unless the listing shows it as recorded and its cached copy is whole.
    auto same = [&](const QString& name, const QString& path) {
        return trusted && listed.contains(name) == previous->files.contains(name) &&
               (!listed.contains(name) || previous->files.value(name).sameAs(listed.value(name))) &&
               intact(*previous, path);
    };

    Cached cached;
    CacheManifest::Entry entry;
    entry.source = source;
    bool whole = true;
    if (!same(kAvatar, avatarFile(id))) {
        if (listed.contains(kAvatar)) {
            whole = cacheAvatar(ftp, host, port, id, listed.value(kAvatar).size);
            ++cached.fetched;
        } else {
            // No avatar on the console: the editor shows an empty one.
            Scratch::writeFile(avatarFile(id), QByteArray());
        }
    }
    const bool recordSame = listed.contains(kRecord) && same(kRecord, recordFile(id));
    if (!recordSame) {
        const std::optional<CacheManifest::Listed> record =
            listed.contains(kRecord) ? std::optional<CacheManifest::Listed>(listed.value(kRecord)) : std::nullopt;
        cached.note = cacheRecord(ftp, id, record);
        cached.fetched += record ? 1 : 0;
    }
    // A record that isn't text fails the account; one that names no avatar only warns.
    const QString text = ProfileRecord::decode(Scratch::readFile(recordFile(id)));
    // The same record names the same address: its answer is fetched again only when the cached one
    // is gone or damaged, or there was none.
    if (!recordSame || !intact(*previous, originalFile(id)))
        fetchOriginal(http, id, text);

    if (!whole || !cached.note.isEmpty())
        return cached;
    for (const QString& name : {kAvatar, kRecord}) {
        if (listed.contains(name))
            entry.files.insert(name, listed.value(name));
    }
    // The placeholder just stored: its size is known, the date the console gave it is not.
    if (!listed.contains(kRecord))
        entry.files.insert(kRecord, CacheManifest::Listed{QFileInfo(recordFile(id)).size(), QString()});
    for (const QString& path : {avatarFile(id), recordFile(id), originalFile(id)}) {
        if (QFileInfo::exists(path))
            entry.local.insert(QFileInfo(path).fileName(), CacheManifest::sha1Of(path));
    }
    cached.entry = entry;
    return cached;
}

CacheManifest loadManifest()
{
    const std::lock_guard<std::mutex> locked(g_manifest);
    return CacheManifest::load(DataPaths::profileCacheDir());
}

void saveManifest(const CacheManifest& manifest)
{
    const std::lock_guard<std::mutex> locked(g_manifest);
    manifest.save(DataPaths::profileCacheDir());
}

namespace {

void changeEntry(const QString& id, const std::function<void(CacheManifest::Entry&)>& change)
{
    const std::lock_guard<std::mutex> locked(g_manifest);
    CacheManifest manifest = CacheManifest::load(DataPaths::profileCacheDir());
    auto it = manifest.entries.find(id);
    if (it == manifest.entries.end())
        return;
    change(*it);
    try {
        manifest.save(DataPaths::profileCacheDir());
    } catch (const OrvelleError& e) {
        // A record that can't follow: the cached copies no longer match it, so the next connect
        // fetches them again.
        logIt(e.text(), QStringLiteral("Warning"));
    }
}

} // namespace

void noteAvatarSent(const QString& id)
{
    const QString path = avatarFile(id);
    changeEntry(id, [&](CacheManifest::Entry& e) {
        // The console gives the file a date of its own: only the size is known until the next listing.
        e.files.insert(kAvatar, CacheManifest::Listed{QFileInfo(path).size(), QString()});
        e.local.insert(QFileInfo(path).fileName(), CacheManifest::sha1Of(path));
    });
}

void noteStale(const QString& id, const QStringList& names)
{
    changeEntry(id, [&](CacheManifest::Entry& e) {
        for (const QString& name : names)
            e.files.remove(name);
    });
}

QString originalMissing(const QString& id)
{
    const std::lock_guard<std::mutex> lock(g_missingLock);
    return g_missing.value(id);
}

void forget(const QString& id)
{
    noteMissing(id, QString());
    for (const QString& path : {avatarFile(id), recordFile(id), originalFile(id)})
        QFile::remove(path);
}

} // namespace ProfileCache
