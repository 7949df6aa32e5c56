#pragma once

#include "platform/OrvelleError.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class FtpClient;

// The console's own files, kept the moment before Orvelle first changes them, so a title or an
// account folder can be put back exactly as it was. One folder per title or account ID below
// Data/prxUserMeta/Tarnhold/originals/ (both made when missing) holds the kept copies under the
// console's names and a record, kept.json, written through QSaveFile. For every file Orvelle has
// changed in that console folder the record holds:
// - what the console held before Orvelle's first change of it: its size and SHA-256, or "absent".
//   The first entry for a name wins and is never replaced, so a file recorded absent stays absent
//   whatever a later run finds;
// - what Orvelle last sent for it (size and SHA-256, or "absent" after a restore deleted it), or
//   "unknown" from the moment a transfer of it may begin until it is noted as sent. This is what
//   tells the console Orvelle changed from another one holding the same ID.
// Only the files the record names are ever sent back: anything else in the folder (Thumbs.db, a
// leftover, the earlier-*/ sets) is not.
// A folder that holds copies without a record beside earlier-*/ sets is broken (a set-aside cut
// short by an older version): nothing in it is taken for the originals, a restore says so, and
// the next run keeps the console's files anew. Nothing here follows a symbolic link: a kept copy,
// a record or a folder that is one is refused and named in the log.
// A folder kept by an earlier version has copies and no record. Its copies of the names Orvelle
// changes (icon0*, pic0/pic1, avatar.png, avatarN.dds, online.json) count as the originals as they
// are (size and SHA-256 taken from them, so a change by hand can't be seen); which files the
// console lacked is not known, so a restore deletes nothing there; nothing counts as sent. The
// record is written the first time anything is noted for the ID, and the copies stay where they are.
// One ID is worked on by one job at a time: nothing here locks.
namespace Originals {

// A failure about one file: its console name and the reason (a console reply as sent, or a local
// failure); text() is "<name>: <reason>".
class FileFailure : public OrvelleError {
public:
    FileFailure(const QString& name, const QString& reason)
        : OrvelleError(name + QStringLiteral(": ") + reason), m_name(name), m_reason(reason)
    {
    }
    const QString& name() const { return m_name; }
    const QString& reason() const { return m_reason; }

private:
    QString m_name;
    QString m_reason;
};

// What a console holds (or held, or was sent) under one name.
struct Content {
    bool present = false;
    qint64 size = 0;
    QByteArray sha256; // the raw 32 bytes

    static Content absent() { return {}; }
    static Content ofBytes(const QByteArray& bytes);
    // Throws OrvelleError naming the file when it can't be read.
    static Content ofFile(const QString& path);
    bool operator==(const Content& o) const
    {
        return present == o.present && (!present || (size == o.size && sha256 == o.sha256));
    }
    bool operator!=(const Content& o) const { return !(*this == o); }
};

// One step of putting a console folder back.
struct Step {
    enum Action { Store, Delete };
    Action action = Store;
    QString name;     // the console's file name
    QString keptFile; // Store: the kept copy, checked against the record when the plan was made
};

// What the console's files for an ID are, against what Orvelle last sent there.
enum class Check {
    Matches,        // the console holds what Orvelle last sent
    NothingSentYet, // no record, an earlier version's folder, or no file known to be sent
    Differs         // another console, or changed on the console since
};

// What a run did before its first STOR.
struct Prepared {
    QStringList kept;   // the names whose copies were kept by this run (keep())
    QString setAsideTo; // the folder the earlier set was moved to; empty when none was
};

// DataPaths::originalsDir() + id + "/".
QString folderFor(const QString& id);
// The ID's record: folderFor(id) + "kept.json".
QString recordFor(const QString& id);
// The names the record keeps a copy of (the console had them), by name; an earlier version's
// folder gives its kept copies. Empty when there is none or the record can't be read.
QStringList files(const QString& id);
// True when there is a record for the ID, or an earlier version's kept copies: a restore has
// something to go by (or a reason to fail in red, for a record that can't be read).
bool hasBackup(const QString& id);
// Whether the record says Orvelle changed a file of the ID and hasn't put it back: a file whose
// transfer may have begun ("unknown"), or one last sent with other content than the console's own.
// False without a record, or when it can't be read.
bool isChanged(const QString& id);
// Of `ids` (the titles or accounts a console listed), those isChanged(), in the same order.
QStringList changedIds(const QStringList& ids);

// The console's copies of files fetched ahead of a run, on a connection of its own while the run
// makes its files (fetchAhead): keep() takes them from here rather than downloading them again.
struct Fetched {
    QString folder;     // where the copies are, each under its console name
    QStringList copies; // the names fetched whole
    QStringList absent; // the names the console refused at once: it has no such file
};

// Of `names`, those the ID's record doesn't name yet: what keep() would download. Empty when the
// record can't be read (keep() then fails and says why).
QStringList notKept(const QString& id, const QStringList& names);
// Downloads each of `names` into `folder` (which must exist), on the session's current folder, and
// notes the ones refused at once; it records nothing. It stops at the first other failure and
// returns what it has: keep() downloads the rest itself and is the one to report a failure.
// Cancelled passes through.
Fetched fetchAhead(FtpClient& ftp, const QStringList& names, const QString& folder);

// Before the run's first STOR, on the session's current folder: downloads and keeps each of
// `names` that the record doesn't name yet (taken from `fetched` when it holds the name); a file
// the console refuses at once (550 before any 1xx) is recorded absent. Then marks every one of `names` as being sent
// ("unknown"), so what is sent next is never taken for what the console had. A refusal after the 1xx, or any other
// failure, throws FileFailure; files kept before it stay and are recorded, and nothing is marked.
// Returns the names whose copies this call kept.
QStringList keep(FtpClient& ftp, const QString& id, const QStringList& names, const Fetched* fetched = nullptr);
// keep() without marking anything as being sent: a back-up ahead of any change. The files it keeps
// are recorded exactly as a run's would be (first write wins), so a later run and restore use them.
QStringList keepOnly(FtpClient& ftp, const QString& id, const QStringList& names);
// Records `name` absent (first write wins) and being sent: for a file Orvelle creates where the
// console answered its RETR with a 550 at once (the profile cache's placeholder online.json).
void noteAbsent(const QString& id, const QString& name);
// What the console now holds under each name after its STOR completed, as it went over the wire
// (for storeText, Content::ofBytes(FtpClient::textAsSent(...))). Each call rewrites the record and
// syncs it to disk (a few ms on a busy disk), so a run notes its files once, when it ends (before
// putBack when it stopped): until then they are "unknown", which is safe. A name the record
// doesn't hold throws OrvelleError: it must be kept (or noted absent) first.
void noteSent(const QString& id, const QMap<QString, Content>& sent);

// Are the console's files for `id` the ones Orvelle last sent? Run on the title's or account's
// folder (the session's current folder) before a run's first STOR (before keep()) and before a
// restore. Costs one LIST (none when the run's own listing of the folder is given) and, when
// every size is right, one RETR of the smallest file known sent, compared by SHA-256: sizes alone
// can't tell the DDS files of two pictures apart. Only files known sent count; "unknown" ones are
// passed over. A record that can't be read, or a failure of the console other than a 550 to that
// RETR, throws.
Check checkConsole(FtpClient& ftp, const QString& id, const std::optional<QStringList>& listing = std::nullopt);
// Moves everything of the ID's folder (copies, record, stray files), but the earlier sets, into
// folderFor(id) + "earlier-<yyyyMMdd-HHmmss>/", a new folder each time; nothing is deleted.
// Returns that folder, or an empty text when there was nothing to move. The set moves with one
// rename of the ID's folder, so a crash never splits a set from its record; a set-aside cut short
// is finished the next time the ID is read. Throws when a move fails.
QString setAside(const QString& id);
// At start: finishes every set-aside a crash cut short (each also is when its ID is next read).
// Returns how many it finished; a failure is logged.
int finishInterruptedSetAsides();
// Used for testing: called right after the set-aside's first rename (a test throws to stand for a
// crash there); an empty function removes it.
void setAfterSetAsideStepForTesting(std::function<void()> hook);
// Throws OrvelleError with spaceStatement() when the data folder lacks room for the copies of
// `names` that the ID's record doesn't hold yet, by their sizes in `listing` (the console's LIST).
void requireSpace(const QString& id, const QStringList& names, const QStringList& listing);
// checkConsole; on Differs, setAside; then keep(). The order a run needs before its first STOR.
Prepared prepareRun(FtpClient& ftp, const QString& id, const QStringList& names,
                    const std::optional<QStringList>& listing = std::nullopt, const Fetched* fetched = nullptr);

// From the record alone, what puts the console folder back: Store for each file the console had
// (its kept copy first checked against the recorded size and SHA-256), then Delete for each one
// recorded absent, each by name. Throws OrvelleError, with a statement ending "Nothing was
// sent.", when there is no record, it can't be read, or a kept copy is missing or changed.
QList<Step> restorePlan(const QString& id);
// Carries a plan out on the session's current folder (the title's or account's): STOR of each
// kept copy, DELE of each absent file (a 550 to DELE means it is absent already). The files are
// marked "unknown" first; those done are then noted as sent with the console's original content.
// `progress` gets the number of steps done after each one. The first failure ends it and throws
// FileFailure with the file and the reason (a console reply as sent).
void restore(FtpClient& ftp, const QString& id, const QList<Step>& plan,
             const std::function<void(int done)>& progress = {});
// For a run that stopped after its first STOR: restore() of the steps for `names` (every name
// whose STOR began, the failed one included), in that order, on the session's current folder.
// When the run's connection was lost, open a new one and change into the folder first. Throws
// OrvelleError (no record, a changed kept copy) or FileFailure as restore() does; a name the
// record doesn't hold is a FileFailure.
void putBack(FtpClient& ftp, const QString& id, const QStringList& names);

// "Not enough space in <folder> to keep the console's originals: 12 MiB needed, 3 MiB free."
QString spaceStatement(const QString& folder, qint64 needed, qint64 free);
// "Couldn't back up the console's files: <reason>. Nothing was sent."
QString failureStatement(const QString& reason);
// "The console's originals are kept in <folder>."
QString keptStatement(const QString& id);
// "The console's files for <ID> were not the ones Orvelle sent last (another console, or changed
// since): they are kept as its originals now, and the earlier ones were moved to <folder>."
QString setAsideStatement(const QString& id, const QString& earlierFolder);
// "Sending stopped at <file>: <reason>. The files already sent were put back." With a
// putBackFailure: "Sending stopped at <file>: <reason>. Putting back the files already sent failed
// too (<putBackFailure>): restore the originals to finish it."
QString stoppedStatement(const QString& file, const QString& reason, const QString& putBackFailure = QString());
// "Restore the console's original files for <ID> (<name>)?"; without a name "... for <ID>?"
QString restoreQuestion(const QString& id, const QString& name);
// "The console's files for <ID> are not the ones Orvelle sent last (another console, or changed
// since). Restore anyway?"
QString differsQuestion(const QString& id);
// "Restoring stopped at <what>: <reason>." (what: a file name, or "the folder <path>")
QString restoreStoppedStatement(const QString& what, const QString& reason);

} // namespace Originals
