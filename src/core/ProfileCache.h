#pragma once

#include <QString>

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

// On a new connection to the console, changes into the account folder and caches the account:
// - avatar.png into <ID>.png; a failed download is passed over and the file stays as far as it
//   came (after a failure of the connection itself, the rest goes over a new connection);
// - online.json into <ID>.json; only a refusal of the RETR itself (a 550 before any 1xx) means the
//   console has no record: then the placeholder record is written there and stored on the console
//   as online.json, recorded in the account's originals as Orvelle's first change of a file the
//   console didn't have (Originals::noteAbsent, then noteSent); a console that won't take it (a
//   read-only one) keeps the account with the placeholder name: a warning line, and the returned
//   note says so; a 550 after the 1xx fails; a record that is not UTF-8 text fails the account,
//   as the editor could show nothing of it;
// - the original avatar from the record's address into <ID>Original.png, kept only when
//   ImageLib::identify names it a picture (a refused body is removed); any failure there, that
//   refusal too, is a warning line in the log, is kept for originalMissing and ends nothing.
// Every other failure throws OrvelleError and nothing more is sent to the console. Returns a note
// for the avatar editor's status line, empty when all went well.
QString cacheAccount(FtpClient& ftp, HttpClient& http, const QString& host, const QString& port, const QString& id);

// Why the account's last caching left it without an original avatar (the warning's reason);
// empty when it has one or was not cached since the application started.
QString originalMissing(const QString& id);

// Removes the account's files from the profile cache (an account left out of the editor's list).
void forget(const QString& id);

} // namespace ProfileCache
