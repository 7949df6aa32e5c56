#include "core/ProfileCache.h"

#include "core/DataPaths.h"
#include "core/IdGate.h"
#include "core/Log.h"
#include "core/Originals.h"
#include "core/ProfileRecord.h"
#include "core/Scratch.h"
#include "platform/FtpClient.h"
#include "platform/HttpClient.h"
#include "platform/ImageLib.h"

#include <QFile>
#include <QHash>

#include <mutex>

namespace ProfileCache {

const QString sysProfileRoot = QStringLiteral("system_data/priv/cache/profile/");

namespace {

void openAccountFolder(FtpClient& ftp, const QString& host, const QString& port, const QString& id)
{
    ftp.open(host, port);
    ftp.cwd(accountFolder(id));
}

void cacheAvatar(FtpClient& ftp, const QString& host, const QString& port, const QString& id)
{
    // The file is made even when the download then fails: the editor shows an empty avatar.
    QFile file(avatarFile(id));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw OrvelleError(QStringLiteral("Couldn't create %1: %2").arg(file.fileName(), file.errorString()));
    try {
        ftp.retrieve(QStringLiteral("avatar.png"), file, FtpClient::kMaxPicture);
    } catch (const FtpReplyError&) {
        // The console answered (no avatar, a refusal): the connection is still in step.
    } catch (const OrvelleError&) {
        // A time-out or a broken connection leaves replies in flight; one of them read as the
        // answer to RETR online.json could pass for "no record" and get the record replaced.
        openAccountFolder(ftp, host, port, id);
    }
}

QString cacheRecord(FtpClient& ftp, const QString& id)
{
    const QString path = recordFile(id);
    try {
        ftp.retrieveToFile(QStringLiteral("online.json"), path, FtpClient::kMaxTextFile);
    } catch (const FtpReplyError& e) {
        // Anything but a refusal of the RETR itself (a 550 before any 1xx) may hide a record that
        // exists: writing the placeholder over it would destroy it on the console.
        if (e.code() != 550 || !e.refusedAtStart())
            throw;
        const QByteArray placeholder = ProfileRecord::encode(ProfileRecord::placeholderRecord());
        // The record of the account's originals has one writer: a run or rename still going on
        // this account (its window closed) ends first.
        const IdGate::Hold hold(id);
        Scratch::writeFile(path, placeholder);
        // Orvelle's first change of the account's online.json: a restore deletes it again.
        Originals::noteAbsent(id, QStringLiteral("online.json"));
        try {
            ftp.store(QStringLiteral("online.json"), path);
        } catch (const FtpReplyError& refused) {
            // A read-only console: the account is still there, under the placeholder's name.
            logIt(QStringLiteral("Caching the account %1, STOR online.json: %2").arg(id, refused.text()),
                  QStringLiteral("Warning"));
            return QStringLiteral("%1 shows the placeholder name: the console refused its new record (%2).")
                .arg(id, refused.text());
        }
        Originals::noteSent(id, {{QStringLiteral("online.json"), Originals::Content::ofBytes(placeholder)}});
    }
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

QString cacheAccount(FtpClient& ftp, HttpClient& http, const QString& host, const QString& port, const QString& id)
{
    ftp.cwd(accountFolder(id));
    cacheAvatar(ftp, host, port, id);
    const QString note = cacheRecord(ftp, id);
    // A record that isn't text fails the account; one that names no avatar only warns.
    fetchOriginal(http, id, ProfileRecord::decode(Scratch::readFile(recordFile(id))));
    return note;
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
