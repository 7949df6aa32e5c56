#pragma once

#include "core/CacheManifest.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class FtpClient;
class HttpClient;

// Caches one account of the console: its avatar, its profile record (giving the console a
// placeholder where it has none) and its original avatar, into the profile cache.
namespace ProfileCache {

// The console's folder of user accounts, with its trailing slash.
extern const QString sysProfileRoot;

// The account folder as it is sent: the profile folder, a further "/" and the ID, so the path
// holds a doubled slash.
QString accountFolder(const QString& id);

// The account's three files in the profile cache.
QString avatarFile(const QString& id);   // <ID>.png: the console's avatar.png
QString recordFile(const QString& id);   // <ID>.json: the console's online.json, or the placeholder
QString originalFile(const QString& id); // <ID>Original.png: the body of the original avatar's answer

// What caching one account gave.
struct Cached {
    // For the avatar editor's status line, empty when all went well.
    QString note;
    // What the cache now holds for the account and where it came from; nothing when the next
    // connect must fetch it all again (a download passed over, a record the console refused).
    std::optional<CacheManifest::Entry> entry;
    // The RETRs the account needed; 0 when its listing showed nothing changed.
    int fetched = 0;
};

// With a connection to the console, changes into the account folder, lists it, and caches the
// account from what that listing names, asking only for files that differ from what `previous`
// recorded for the same console and folder (or whose cached copy is gone or damaged):
// - avatar.png into <ID>.png; one the folder doesn't list leaves <ID>.png empty; a failed or short
//   download is passed over and the file stays as far as it came (after a failure of the
//   connection itself, the rest goes over a new connection);
// - online.json into <ID>.json; a folder that doesn't list it has no record: the placeholder
//   record is written there and stored on the console as online.json, recorded in the account's
//   originals as Orvelle's first change of a file the console didn't have (Originals::noteAbsent,
//   then noteSent); a console that won't take it (a read-only one) keeps the account with the
//   placeholder name: a warning line, and the note says so; a listed record that doesn't come
//   whole, or is not UTF-8 text, fails the account, as the editor could show nothing of it;
// - the original avatar from the record's address into <ID>Original.png, unless the record and
//   the cached original are unchanged; kept only when ImageLib::identify names it a picture (a
//   refused body is removed); any failure there, that refusal too, is a warning line in the log,
//   is kept for originalMissing and ends nothing.
// Every other failure throws OrvelleError and nothing more is sent to the console.
Cached cacheAccount(FtpClient& ftp, HttpClient& http, const QString& host, const QString& port, const QString& id,
                    const CacheManifest::Entry* previous);

// An account's source in the manifest: the console and the account folder.
QString sourceOf(const QString& host, const QString& port, const QString& id);

// The names of the account's files in the profile cache folder.
QSet<QString> localNames(const QString& id);

// The profile cache's record, read and written under one lock (connects and runs both write it).
CacheManifest loadManifest();
void saveManifest(const CacheManifest& manifest);

// A run has just sent avatar.png to the account and copied it into <ID>.png: the record follows,
// so the next connect doesn't fetch what Orvelle itself sent. Never throws.
void noteAvatarSent(const QString& id);
// A run changed these console files of the account without the cache following (a rename's
// record, a put-back): the next connect fetches them again. Never throws.
void noteStale(const QString& id, const QStringList& names);

// Why the account's last caching left it without an original avatar (the warning's reason);
// empty when it has one or was not cached since the application started.
QString originalMissing(const QString& id);

// Removes the account's files from the profile cache (an account left out of the editor's list);
// the manifest is the caller's.
void forget(const QString& id);

} // namespace ProfileCache
