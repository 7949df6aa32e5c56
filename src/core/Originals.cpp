/*
 * Keeps, per title or account ID, local copies of the console's files taken before Orvelle sends
 * its own, plus a JSON record (kept.json) of each name's original content and of what was last
 * sent over it. load() reads that record, or builds one from an earlier version's loose copies,
 * after finishing any interrupted set-aside; save() writes the record whole and reads it back. A
 * run goes checkConsole(), then setAside() when the console no longer holds what was last sent,
 * then keep(); noteSent() then records the size and SHA-256 of what went out. restore() and
 * putBack() send the kept copies back and record them as sent.
 */
#include "core/Originals.h"

#include "core/DataPaths.h"
#include "core/Discovery.h"
#include "core/Log.h"
#include "core/WholeFile.h"
#include "platform/FtpClient.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace Originals {

namespace {

// The console has no such file: nothing to keep.
constexpr int kNotThere = 550;

const QString kRecordName = QStringLiteral("kept.json");
const QString kEarlier = QStringLiteral("earlier-");
const QString kAbsent = QStringLiteral("absent");
const QString kUnknown = QStringLiteral("unknown");

// Big enough for any record of a title folder (a few hundred names); a larger file is not ours.
constexpr qint64 kMaxRecord = 1024 * 1024;

// One name's state. original is what the console had, absent when it had no such file. Never means
// nothing was sent over it; Unknown means a send or restore was begun and its result is not
// recorded; Known means sent holds what the console was last given.
struct Entry {
    Content original;
    enum class Sent { Never, Unknown, Known } sentState = Sent::Never;
    Content sent;
};

struct Record {
    bool exists = false; // kept.json, or an earlier version's copies
    // Copies without a record beside earlier sets: what a set-aside cut short by a crash left.
    // Nothing of it is taken for the console's originals.
    bool broken = false;
    QMap<QString, Entry> files;
};

// An optional hook that setAside() calls between its rename and finishSetAside(), set only through
// setAfterSetAsideStepForTesting().
std::function<void()>& setAsideHook()
{
    static std::function<void()> hook;
    return hook;
}

QString folderPath(const QString& id)
{
    return DataPaths::originalsDir() + id;
}

// Throws, and logs, when a link lies on the way to `path`.
void requirePlain(const QString& path)
{
    try {
        DataPaths::requirePlain(path);
    } catch (const OrvelleError& e) {
        logIt(e.text(), QStringLiteral("Error"));
        throw;
    }
}

void requireSafeId(const QString& id)
{
    // The ID comes from the console and becomes a local folder name.
    if (!Discovery::isSafeLocalName(id))
        throw OrvelleError(QStringLiteral("\"%1\" can't name a local folder").arg(id));
}

void makeFolder(const QString& id)
{
    const QString folder = folderPath(id);
    requirePlain(folder);
    // mkpath also creates missing parent folders; a folder that already exists is left as it is.
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        throw OrvelleError(QStringLiteral("couldn't create the folder %1").arg(folder));
}

// The names Orvelle changes on a console: what an earlier version's folder can hold as originals.
bool isConsoleName(const QString& name)
{
    // Matches icon0 or icon0_NN (two digits), pic0 and pic1, each as .png or .dds, plus
    // avatar.png, avatar64/128/260/440.dds and online.json. Any other file in the folder is never
    // taken as an original.
    static const QRegularExpression names(QStringLiteral("^(?:(?:icon0(?:_[0-9]{2})?|pic[01])\\.(?:png|dds)|avatar\\."
                                                         "png|avatar(?:64|128|260|440)\\.dds|online\\.json)$"));
    return names.match(name).hasMatch();
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QJsonValue toJson(const Content& c)
{
    // An absent original is stored as a plain string. A record can then tell "the console had no
    // such file" apart from a name it doesn't list.
    if (!c.present)
        return kAbsent;
    return QJsonObject{{QStringLiteral("size"), double(c.size)}, {QStringLiteral("sha256"), hex(c.sha256)}};
}

bool fromJson(const QJsonValue& v, Content& c)
{
    if (v.toString() == kAbsent) {
        c = Content::absent();
        return true;
    }
    const QJsonObject o = v.toObject();
    const double size = o.value(QStringLiteral("size")).toDouble(-1);
    const QString sha = o.value(QStringLiteral("sha256")).toString();
    static const QRegularExpression sha256Hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (size < 0 || size != double(qint64(size)) || !sha256Hex.match(sha).hasMatch())
        return false;
    c.present = true;
    c.size = qint64(size);
    c.sha256 = QByteArray::fromHex(sha.toLatin1());
    return true;
}

QString brokenText(const QString& id)
{
    return QStringLiteral("the folder %1 holds earlier sets but no record of its own: its copies are not taken for the "
                          "console's originals")
        .arg(folderPath(id));
}

[[noreturn]] void unreadable(const QString& id, const QString& why)
{
    throw OrvelleError(QStringLiteral("the record %1 can't be read: %2").arg(recordFor(id), why));
}

Record parse(const QString& id, const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        unreadable(id, error.errorString());
    const QJsonObject files = doc.object().value(QStringLiteral("files")).toObject();
    // Only version 1 is read. Any other value, or a missing one (toInt gives 0), makes the whole
    // record unreadable rather than partly read.
    if (!doc.isObject() || doc.object().value(QStringLiteral("version")).toInt() != 1)
        unreadable(id, QStringLiteral("it is not a record of this version"));
    Record r;
    r.exists = true;
    for (auto it = files.begin(); it != files.end(); ++it) {
        // A name goes into a local path and a console command: the same rule as for IDs.
        if (!Discovery::isSafeLocalName(it.key()) || it.key() == kRecordName)
            unreadable(id, QStringLiteral("it names \"%1\"").arg(Discovery::shownName(it.key())));
        const QJsonObject o = it.value().toObject();
        Entry e;
        if (!fromJson(o.value(QStringLiteral("original")), e.original))
            unreadable(id, QStringLiteral("the original of %1 is not recorded right").arg(it.key()));
        const QJsonValue sent = o.value(QStringLiteral("sent"));
        // No sent key means Never, the string "unknown" means Unknown, and anything else must
        // parse as Content or the record is refused.
        if (sent.isUndefined()) {
            e.sentState = Entry::Sent::Never;
        } else if (sent.toString() == kUnknown) {
            e.sentState = Entry::Sent::Unknown;
        } else {
            if (!fromJson(sent, e.sent))
                unreadable(id, QStringLiteral("what was sent as %1 is not recorded right").arg(it.key()));
            e.sentState = Entry::Sent::Known;
        }
        r.files.insert(it.key(), e);
    }
    return r;
}

const QString kAsideMark = QStringLiteral(".aside-");

// A free name for an earlier set in `folder`: earlier-<stamp>, or earlier-<stamp>-<n>.
QString freeEarlierName(const QString& folder, const QString& stamp)
{
    QString name = kEarlier + stamp;
    // A link also counts as taken: QFileInfo::exists follows links and reports false for one whose
    // target is gone. Names go earlier-<stamp>, then earlier-<stamp>-2, -3 and so on.
    for (int n = 2; QFileInfo::exists(folder + name) || QFileInfo(folder + name).isSymLink(); ++n)
        name = kEarlier + stamp + QLatin1Char('-') + QString::number(n);
    return name;
}

// Ends a set-aside that a crash cut short, and returns where the set went (empty when none was
// pending). The ID's folder was renamed whole to .<ID>.aside-<stamp>: its earlier sets go back into
// a new ID folder, each with one rename, and then the set itself becomes earlier-<stamp> there.
// A crash at any point leaves either the whole set with its record or nothing half moved.
QString finishSetAside(const QString& id)
{
    const QString originals = DataPaths::originalsDir();
    const QString prefix = QLatin1Char('.') + id + kAsideMark;
    QString placed;
    // Pending set-asides are sorted by name. With several of them, the last one handled decides
    // the folder returned.
    const QFileInfoList pending = QDir(originals).entryInfoList(
        QStringList{prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& aside : pending) {
        // Something named like a set-aside that is a symbolic link is neither followed nor moved.
        if (aside.isSymLink())
            continue;
        const QString stamp = aside.fileName().mid(prefix.size());
        const QString folder = folderFor(id);
        if (!QDir(folder).exists() && !QDir().mkpath(folder))
            throw OrvelleError(QStringLiteral("couldn't create the folder %1").arg(folderPath(id)));
        const QFileInfoList earlier = QDir(aside.filePath())
                                          .entryInfoList(QStringList{kEarlier + QLatin1Char('*')},
                                                         QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        // The earlier sets move out first, so the folder renamed afterwards holds only the set
        // itself and its record.
        for (const QFileInfo& set : earlier) {
            const QString to = folder + freeEarlierName(folder, set.fileName().mid(kEarlier.size()));
            if (!QDir().rename(set.filePath(), to))
                throw OrvelleError(QStringLiteral("couldn't move %1 to %2").arg(set.filePath(), to));
        }
        const QString to = folder + freeEarlierName(folder, stamp);
        // Until this rename, the aside folder still holds the whole set with its record. A call
        // after a crash finds it again and repeats only what is left.
        if (!QDir().rename(aside.filePath(), to))
            throw OrvelleError(QStringLiteral("couldn't move %1 to %2").arg(aside.filePath(), to));
        // Both parent folders are synced after their entries changed, before the new location is
        // reported.
        WholeFile::syncFolder(folderPath(id));
        WholeFile::syncFolder(originals);
        placed = to + QLatin1Char('/');
    }
    return placed;
}

// The ID's record; an earlier version's copies as one; an empty one when there is neither.
Record load(const QString& id)
{
    requireSafeId(id);
    // A pending set-aside is finished first, so the ID's folder is back in place before its record
    // is looked for.
    finishSetAside(id);
    const QString folder = folderFor(id);
    requirePlain(recordFor(id));
    const QFileInfo info(recordFor(id));
    if (info.exists()) {
        if (!info.isFile())
            unreadable(id, QStringLiteral("it is not a regular file"));
        if (info.size() > kMaxRecord)
            unreadable(id, QStringLiteral("it is too large"));
        QFile file(recordFor(id));
        if (!file.open(QIODevice::ReadOnly))
            unreadable(id, file.errorString());
        // Reading one byte past the cap means a file that grew since the size check arrives cut
        // short and fails as JSON.
        return parse(id, file.read(kMaxRecord + 1));
    }
    Record r;
    // With no kept.json, every console-named plain file in the folder becomes an entry with its
    // hashed content as the original and sentState Never.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    bool earlierSets = false;
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(kEarlier) && entry.isDir())
            earlierSets = true;
        if (!isConsoleName(entry.fileName()))
            continue;
        if (entry.isSymLink() || !entry.isFile()) {
            logIt(QStringLiteral("Kept copy %1 refused: it is not a plain file").arg(entry.filePath()),
                  QStringLiteral("Error"));
            throw FileFailure(entry.fileName(), QStringLiteral("its kept copy in %1 is not a plain file (a symbolic "
                                                               "link?), so it is not taken as the console's")
                                                    .arg(folderPath(id)));
        }
        Entry e;
        e.original = Content::ofFile(entry.filePath());
        r.files.insert(entry.fileName(), e);
        r.exists = true;
    }
    // Loose copies lying beside earlier-* sets are what an interrupted set-aside can leave, so
    // they are dropped and the record is marked broken. Loose copies alone are used; earlier sets
    // with no loose copies give an empty record.
    if (earlierSets && r.exists) {
        r = Record();
        r.broken = true;
    }
    return r;
}

void save(const QString& id, const Record& r)
{
    makeFolder(id);
    QJsonObject files;
    for (auto it = r.files.begin(); it != r.files.end(); ++it) {
        QJsonObject o{{QStringLiteral("original"), toJson(it->original)}};
        if (it->sentState == Entry::Sent::Unknown)
            o.insert(QStringLiteral("sent"), kUnknown);
        else if (it->sentState == Entry::Sent::Known)
            o.insert(QStringLiteral("sent"), toJson(it->sent));
        files.insert(it.key(), o);
    }
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("files"), files}}).toJson();
    // The record is replaced in a single whole-file write, so a reader sees either the old record
    // or the new one.
    WholeFile::write(recordFor(id), bytes);
    // Read back: a record that can't be read is no record, and must be known before anything is sent.
    QFile back(recordFor(id));
    // The bytes read back must equal the bytes written. Any difference throws here, before a send
    // could rely on the record.
    if (!back.open(QIODevice::ReadOnly) || back.read(kMaxRecord + 1) != bytes)
        throw OrvelleError(QStringLiteral("the record %1 doesn't read back as written").arg(recordFor(id)));
}

// The cap of the same kind of file everywhere else: a record is text.
qint64 capFor(const QString& name)
{
    // For example, online.json gets the text cap, while icon0.png or avatar64.dds get the picture
    // cap.
    return name.endsWith(QLatin1String(".json")) ? FtpClient::kMaxTextFile : FtpClient::kMaxPicture;
}

// Downloads `name` from the session's current folder into `path`, written aside and renamed when
// whole, so a failed download leaves no file behind. False when the console refused the RETR at
// once: it has no such file. Only that refusal says so; one after the transfer began may hide a
// file that exists, and it, like any other failure, throws FileFailure.
bool download(FtpClient& ftp, const QString& name, const QString& path)
{
    WholeFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw FileFailure(name, WholeFile::failure(path, out.errorString()));
    try {
        ftp.retrieve(name, out, capFor(name));
        out.commit();
    } catch (const FtpReplyError& e) {
        out.cancel();
        if (e.code() == kNotThere && e.refusedAtStart())
            return false;
        throw FileFailure(name, e.text());
    } catch (const OrvelleError& e) {
        out.cancel();
        throw FileFailure(name, e.text());
    }
    return true;
}

QString withoutEndDot(const QString& text)
{
    QString t = text.trimmed();
    // Trailing spaces and dots are cut, so a reason can sit before a sentence's own full stop:
    // "timed out." becomes "timed out".
    while (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

// Regular files of a LIST in the console's Unix form, by name, with their sizes.
QMap<QString, qint64> listedSizes(const QStringList& listing)
{
    // Only lines starting with '-' (regular files) match, so folders and links are skipped. Group
    // 1 is the size, the fifth field; group 2 is everything after the three date fields, so a name
    // with spaces stays whole. For "-rw-r--r-- 1 u g 5120 M D T icon0.png" the map gets icon0.png
    // → 5120.
    static const QRegularExpression line(
        QStringLiteral("^-\\S*\\s+\\S+\\s+\\S+\\s+\\S+\\s+([0-9]+)\\s+\\S+\\s+\\S+\\s+\\S+\\s(.+)$"));
    QMap<QString, qint64> sizes;
    for (const QString& l : listing) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            sizes.insert(m.captured(2), m.captured(1).toLongLong());
    }
    return sizes;
}

Step stepFor(const QString& id, const QString& name, const Entry& e)
{
    // An absent original is restored as a delete, since the console had no such file.
    if (!e.original.present)
        return {Step::Delete, name, QString()};
    const QString kept = folderFor(id) + name;
    const QFileInfo info(kept);
    if (info.isSymLink() || (info.exists() && !info.isFile())) {
        // Restore would send what it points to: a file of the PC, not the console's.
        logIt(QStringLiteral("Kept copy %1 refused: it is not a plain file").arg(kept), QStringLiteral("Error"));
        throw FileFailure(name, QStringLiteral("its kept copy in %1 is not a plain file (a symbolic link?), so it is "
                                               "not sent")
                                    .arg(folderPath(id)));
    }
    if (!info.exists())
        throw FileFailure(name, QStringLiteral("its kept copy is missing from %1").arg(folderPath(id)));
    // The kept copy is hashed again and must equal the recorded original. A copy edited since it
    // was kept is refused rather than sent.
    if (Content::ofFile(kept) != e.original)
        throw FileFailure(name,
                          QStringLiteral("its kept copy in %1 was changed since it was kept").arg(folderPath(id)));
    return {Step::Store, name, kept};
}

} // namespace

Content Content::ofBytes(const QByteArray& bytes)
{
    return {true, bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

Content Content::ofFile(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData(QIODevice*) reads the open file to its end; a failure there is reported the same way
    // as a failure to open.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw OrvelleError(QStringLiteral("couldn't read %1: %2").arg(path, file.errorString()));
    return {true, file.size(), hash.result()};
}

QString folderFor(const QString& id)
{
    return folderPath(id) + QLatin1Char('/');
}

QString recordFor(const QString& id)
{
    return folderFor(id) + kRecordName;
}

QStringList files(const QString& id)
{
    // An unusable ID, or any failure to load the record, gives an empty list instead of an
    // exception.
    if (id.isEmpty() || !Discovery::isSafeLocalName(id))
        return {};
    try {
        QStringList names;
        const Record r = load(id);
        for (auto it = r.files.begin(); it != r.files.end(); ++it) {
            if (it->original.present)
                names.append(it.key());
        }
        return names;
    } catch (const OrvelleError&) {
        return {};
    }
}

bool hasBackup(const QString& id)
{
    if (id.isEmpty() || !Discovery::isSafeLocalName(id))
        return false;
    // A kept.json counts here even when it can't be read. Without one, a loose console-named file
    // from an earlier version counts too.
    if (QFile::exists(recordFor(id)))
        return true;
    const QStringList names = QDir(folderPath(id)).entryList(QDir::Files | QDir::Hidden);
    return std::any_of(names.begin(), names.end(), isConsoleName);
}

bool isChanged(const QString& id)
{
    if (id.isEmpty() || !Discovery::isSafeLocalName(id) || !QFile::exists(recordFor(id)))
        return false;
    try {
        const Record r = load(id);
        // An ID counts as changed when a send began without a recorded result, or when the console
        // was last given something other than its original. A completed restore records sent =
        // original, which makes the ID unchanged again.
        return std::any_of(r.files.begin(), r.files.end(), [](const Entry& e) {
            return e.sentState == Entry::Sent::Unknown || (e.sentState == Entry::Sent::Known && e.sent != e.original);
        });
    } catch (const OrvelleError&) {
        return false;
    }
}

QStringList changedIds(const QStringList& ids)
{
    QStringList changed;
    for (const QString& id : ids) {
        if (isChanged(id))
            changed.append(id);
    }
    return changed;
}

QStringList notKept(const QString& id, const QStringList& names)
{
    QStringList missing;
    try {
        const Record r = load(id);
        for (const QString& name : names) {
            if (!r.files.contains(name))
                missing.append(name);
        }
    } catch (const OrvelleError&) {
        // A record that can't be loaded gives an empty list, so requireSpace() asks for no room
        // and keep() reports the load failure itself.
        return QStringList();
    }
    return missing;
}

Fetched fetchAhead(FtpClient& ftp, const QStringList& names, const QString& folder)
{
    Fetched f;
    f.folder = folder;
    try {
        // Each name goes into copies when downloaded, or into absent when the console refused it
        // at once. The first failure ends the loop, and the names after it are in neither list.
        for (const QString& name : names)
            (download(ftp, name, folder + name) ? f.copies : f.absent).append(name);
    } catch (const OrvelleError&) {
        // keep() fetches the rest on the run's own connection and says what fails there.
    }
    return f;
}

namespace {

QStringList keepNames(FtpClient& ftp, const QString& id, const QStringList& names, const Fetched* fetched,
                      bool markSending)
{
    Record r = load(id);
    if (r.broken)
        logIt(brokenText(id) + QStringLiteral("; the console's files are kept anew"), QStringLiteral("Warning"));
    const QString folder = folderFor(id);
    const bool hadFolder = QDir(folder).exists();
    const bool wasSaved = QFile::exists(recordFor(id));
    QStringList kept;
    bool noted = false;
    try {
        for (const QString& name : names) {
            // A name already in the record keeps its first original, since a later download could
            // be a file Orvelle sent since.
            if (r.files.contains(name))
                continue;         // the first entry wins
            bool present = false; // the console has no such file
            if (fetched && fetched->copies.contains(name)) {
                makeFolder(id);
                // A file already in the way is removed first, because QFile::rename doesn't
                // overwrite an existing file.
                QFile::remove(folder + name);
                if (!QFile::rename(fetched->folder + name, folder + name))
                    throw FileFailure(
                        name, QStringLiteral("couldn't move %1 to %2").arg(fetched->folder + name, folder + name));
                present = true;
            } else if (!fetched || !fetched->absent.contains(name)) {
                makeFolder(id);
                present = download(ftp, name, folder + name);
            }
            Entry e; // absent, unless the console has the file
            if (present) {
                e.original = Content::ofFile(folder + name);
                kept.append(name);
            }
            r.files.insert(name, e);
            noted = true;
        }
    } catch (const OrvelleError&) {
        // What was kept before the failure is recorded: the copies are the console's, as they were.
        if (noted || (r.exists && !wasSaved)) {
            try {
                save(id, r);
            } catch (const OrvelleError&) {
                // The failure that stopped the run is the one to tell.
            }
        } else if (!hadFolder) {
            QDir().rmdir(folder); // only when empty
        }
        throw;
    }
    if (!markSending) {
        if (noted)
            save(id, r);
        return kept;
    }
    // Every requested name is marked Unknown, whether or not it was kept, and the record is saved
    // before the caller sends anything.
    for (const QString& name : names)
        r.files[name].sentState = Entry::Sent::Unknown;
    save(id, r);
    return kept;
}

} // namespace

QStringList keep(FtpClient& ftp, const QString& id, const QStringList& names, const Fetched* fetched)
{
    return keepNames(ftp, id, names, fetched, true);
}

QStringList keepOnly(FtpClient& ftp, const QString& id, const QStringList& names)
{
    return keepNames(ftp, id, names, nullptr, false);
}

void noteAbsent(const QString& id, const QString& name)
{
    Record r = load(id);
    // operator[] inserts a default Entry, whose original is absent, for a name not in the record
    // yet.
    Entry& e = r.files[name]; // an entry already there stays as it is: the first one wins
    e.sentState = Entry::Sent::Unknown;
    save(id, r);
}

void noteSent(const QString& id, const QMap<QString, Content>& sent)
{
    Record r = load(id);
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        // A name with no entry can't be recorded as sent, since there would be no original to
        // restore over it.
        if (!r.files.contains(it.key()))
            throw OrvelleError(
                QStringLiteral("%1 was sent for %2 without a record of the console's own").arg(it.key(), id));
        Entry& e = r.files[it.key()];
        e.sentState = Entry::Sent::Known;
        e.sent = it.value();
    }
    save(id, r);
}

Check checkConsole(FtpClient& ftp, const QString& id, const std::optional<QStringList>& listing)
{
    const Record r = load(id);
    QMap<QString, Content> known;
    for (auto it = r.files.begin(); it != r.files.end(); ++it) {
        if (it->sentState == Entry::Sent::Known)
            known.insert(it.key(), it->sent);
    }
    // With nothing Known as sent there is nothing to compare, and no listing is fetched.
    if (known.isEmpty())
        return Check::NothingSentYet;

    // A listing passed in spares one LIST command on the console.
    const QMap<QString, qint64> sizes = listedSizes(listing ? *listing : ftp.list(QStringLiteral("LIST")));
    QString smallest;
    for (auto it = known.begin(); it != known.end(); ++it) {
        // A file recorded as sent absent must still be absent; any listed file of that name means
        // the console differs.
        if (!it->present) {
            if (sizes.contains(it.key()))
                return Check::Differs;
            continue;
        }
        if (sizes.value(it.key(), -1) != it->size)
            return Check::Differs;
        // All sizes are checked before anything is downloaded; only then is the smallest present
        // file fetched and hashed. With 5120 and 40960 bytes sent, only the 5120-byte file is
        // read.
        if (smallest.isEmpty() || it->size < known.value(smallest).size)
            smallest = it.key();
    }
    if (smallest.isEmpty())
        return Check::Matches;
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    try {
        ftp.retrieve(smallest, bytes, capFor(smallest));
    } catch (const FtpReplyError& e) {
        if (e.code() == kNotThere && e.refusedAtStart())
            return Check::Differs; // gone since the listing
        throw FileFailure(smallest, e.text());
    } catch (const OrvelleError& e) {
        throw FileFailure(smallest, e.text());
    }
    return Content::ofBytes(bytes.data()) == known.value(smallest) ? Check::Matches : Check::Differs;
}

QString setAside(const QString& id)
{
    requireSafeId(id);
    finishSetAside(id);
    const QString folder = folderFor(id);
    requirePlain(folder);
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Earlier sets don't count as content. A folder holding only earlier-* sets has nothing to set
    // aside, and an empty string is returned.
    entries.erase(
        std::remove_if(entries.begin(), entries.end(),
                       [&](const QString& e) { return e.startsWith(kEarlier) && QFileInfo(folder + e).isDir(); }),
        entries.end());
    if (entries.isEmpty())
        return QString();
    // The decisive step is this one rename: the set and its record travel together.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = DataPaths::originalsDir() + QLatin1Char('.') + id + kAsideMark + stamp;
    // A -2, -3 suffix avoids a clash when two set-asides fall in the same second.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = DataPaths::originalsDir() + QLatin1Char('.') + id + kAsideMark + stamp + QLatin1Char('-') +
                QString::number(n);
    if (!QDir().rename(folderPath(id), aside))
        throw OrvelleError(QStringLiteral("couldn't move %1 to %2").arg(folderPath(id), aside));
    WholeFile::syncFolder(DataPaths::originalsDir());
    if (setAsideHook())
        setAsideHook()();
    // After the whole folder, record included, moved to .<ID>.aside-<stamp>, this call moves its
    // earlier sets back into a fresh folder and files the set there as earlier-<stamp>.
    return finishSetAside(id);
}

int finishInterruptedSetAsides()
{
    // Captures the ID between the leading dot and ".aside-" followed by eight digits, a dash and
    // six digits, with an optional -n after them.
    static const QRegularExpression pending(QStringLiteral("^\\.(.+)\\.aside-[0-9]{8}-[0-9]{6}(?:-[0-9]+)?$"));
    int finished = 0;
    const QFileInfoList entries =
        QDir(DataPaths::originalsDir()).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch m = pending.match(entry.fileName());
        if (!m.hasMatch() || entry.isSymLink() || !Discovery::isSafeLocalName(m.captured(1)))
            continue;
        try {
            if (!finishSetAside(m.captured(1)).isEmpty())
                ++finished;
        } catch (const OrvelleError& e) {
            // A failure for one ID is logged, and the other IDs are still handled.
            logIt(e.text(), QStringLiteral("Error"));
        }
    }
    return finished;
}

void setAfterSetAsideStepForTesting(std::function<void()> hook)
{
    setAsideHook() = std::move(hook);
}

Prepared prepareRun(FtpClient& ftp, const QString& id, const QStringList& names,
                    const std::optional<QStringList>& listing, const Fetched* fetched)
{
    Prepared p;
    // The console is compared with the record before keep(). When they differ, the old set is
    // moved aside first, so keep() starts from an empty record and takes fresh originals.
    if (checkConsole(ftp, id, listing) == Check::Differs)
        p.setAsideTo = setAside(id);
    p.kept = keep(ftp, id, names, fetched);
    return p;
}

QList<Step> restorePlan(const QString& id)
{
    const QString nothingSent = QStringLiteral(". Nothing was sent.");
    try {
        const Record r = load(id);
        if (r.broken)
            throw OrvelleError(brokenText(id));
        if (!r.exists)
            throw OrvelleError(QStringLiteral("no record of the console's files is kept in ") + folderPath(id));
        QList<Step> stores;
        QList<Step> deletes;
        for (auto it = r.files.begin(); it != r.files.end(); ++it) {
            const Step s = stepFor(id, it.key(), *it);
            (s.action == Step::Store ? stores : deletes).append(s);
        }
        // Stores come before deletes in the returned plan.
        return stores + deletes;
    } catch (const FileFailure& e) {
        // A failure tied to one file names that file. Any other failure is reworded as a general
        // refusal; both end by saying nothing was sent.
        throw OrvelleError(QStringLiteral("Can't restore %1: %2").arg(e.name(), e.reason()) + nothingSent);
    } catch (const OrvelleError& e) {
        throw OrvelleError(QStringLiteral("Can't restore: ") + withoutEndDot(e.text()) + nothingSent);
    }
}

void restore(FtpClient& ftp, const QString& id, const QList<Step>& plan, const std::function<void(int done)>& progress)
{
    Record r = load(id);
    bool marked = false;
    for (const Step& s : plan) {
        if (!r.files.contains(s.name))
            throw FileFailure(s.name, QStringLiteral("the record of %1 doesn't name it").arg(id));
        // marked stays false only when every planned name was Unknown already; only then is the
        // save below skipped.
        marked = marked || r.files[s.name].sentState != Entry::Sent::Unknown;
        r.files[s.name].sentState = Entry::Sent::Unknown;
    }
    // A put-back finds its files "unknown" already, and must not need the disk to begin.
    if (marked)
        save(id, r);
    int done = 0;
    // noteDone() records the first `done` steps as sent with their originals. Steps not reached
    // stay Unknown.
    auto noteDone = [&] {
        for (int i = 0; i < done; ++i) {
            Entry& e = r.files[plan.at(i).name];
            e.sentState = Entry::Sent::Known;
            e.sent = e.original;
        }
        save(id, r);
    };
    for (const Step& s : plan) {
        try {
            if (s.action == Step::Store) {
                ftp.store(s.name, s.keptFile);
            } else {
                try {
                    ftp.dele(s.name);
                } catch (const FtpReplyError& e) {
                    // Only the "no such file" reply is ignored on a delete. Any other refusal
                    // stops the restore.
                    if (e.code() != kNotThere)
                        throw;
                    // The console has no such file: that is what the record says it had.
                }
            }
        } catch (const OrvelleError& e) {
            // Even on failure, the steps that completed are recorded before the file's failure is
            // thrown.
            try {
                noteDone();
            } catch (const OrvelleError&) {
                // The console's failure is the one to tell; the files stay "unknown".
            }
            throw FileFailure(s.name, e.text());
        }
        ++done;
        if (progress)
            progress(done);
    }
    noteDone();
}

void putBack(FtpClient& ftp, const QString& id, const QStringList& names)
{
    const Record r = load(id);
    QList<Step> plan;
    for (const QString& name : names) {
        if (!r.files.contains(name))
            throw FileFailure(name, QStringLiteral("no copy or record of it is kept in %1").arg(folderPath(id)));
        // stepFor() checks each kept copy before anything is sent, so a bad copy stops the
        // put-back with no file sent.
        plan.append(stepFor(id, name, r.files.value(name)));
    }
    restore(ftp, id, plan);
}

namespace {

QString sizeText(qint64 bytes, bool up)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * kKiB;
    const qint64 unit = bytes >= kMiB ? kMiB : kKiB;
    // Needed space rounds up and free space rounds down, so the message doesn't understate the
    // shortfall. 1,049,000 bytes needed shows as 2 MiB, and 1,048,000 bytes free shows as 1023
    // KiB.
    const qint64 count = up ? (bytes + unit - 1) / unit : bytes / unit;
    return QString::number(count) + (unit == kMiB ? QStringLiteral(" MiB") : QStringLiteral(" KiB"));
}

} // namespace

void requireSpace(const QString& id, const QStringList& names, const QStringList& listing)
{
    // Room for the record beside the copies.
    constexpr qint64 kRecordRoom = 64 * 1024;
    const QMap<QString, qint64> sizes = listedSizes(listing);
    qint64 needed = 0;
    // Only names not yet in the record count, at their listed sizes; a name missing from the
    // listing adds 0.
    for (const QString& name : notKept(id, names))
        needed += sizes.value(name, 0);
    if (needed == 0)
        return;
    needed += kRecordRoom;
    const qint64 free = WholeFile::freeSpace(DataPaths::originalsDir());
    // A negative free value means the space is unknown, and the run is not stopped.
    if (free >= 0 && free < needed)
        throw OrvelleError(spaceStatement(folderPath(id), needed, free));
}

QString spaceStatement(const QString& folder, qint64 needed, qint64 free)
{
    return QStringLiteral("Not enough space in %1 to keep the console's originals: %2 needed, %3 free.")
        .arg(folder, sizeText(needed, true), sizeText(free, false));
}

QString failureStatement(const QString& reason)
{
    return QStringLiteral("Couldn't back up the console's files: ") + withoutEndDot(reason) +
           QStringLiteral(". Nothing was sent.");
}

QString keptStatement(const QString& id)
{
    return QStringLiteral("The console's originals are kept in ") + folderPath(id) + QStringLiteral(".");
}

QString setAsideStatement(const QString& id, const QString& earlierFolder)
{
    QString folder = earlierFolder;
    // The trailing slash that finishSetAside() returns is dropped for display.
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return QStringLiteral("The console's files for %1 were not the ones Orvelle sent last (another console, or "
                          "changed since): they are kept as its originals now, and the earlier ones were moved to "
                          "%2.")
        .arg(id, folder);
}

QString stoppedStatement(const QString& file, const QString& reason, const QString& putBackFailure)
{
    const QString stopped = QStringLiteral("Sending stopped at %1: %2.").arg(file, withoutEndDot(reason));
    // An empty putBackFailure means the put-back succeeded; otherwise its reason is quoted and the
    // user is pointed to a restore.
    if (putBackFailure.isEmpty())
        return stopped + QStringLiteral(" The files already sent were put back.");
    return stopped + QStringLiteral(" Putting back the files already sent failed too (%1): restore the originals "
                                    "to finish it.")
                         .arg(withoutEndDot(putBackFailure));
}

QString restoreQuestion(const QString& id, const QString& name)
{
    // A blank name shows the ID alone; otherwise the ID comes first with the trimmed name in
    // brackets.
    const QString shown = name.trimmed().isEmpty() ? id : QStringLiteral("%1 (%2)").arg(id, name.trimmed());
    return QStringLiteral("Restore the console's original files for %1?").arg(shown);
}

QString differsQuestion(const QString& id)
{
    return QStringLiteral("The console's files for %1 are not the ones Orvelle sent last (another console, or "
                          "changed since). Restore anyway?")
        .arg(id);
}

QString restoreStoppedStatement(const QString& what, const QString& reason)
{
    return QStringLiteral("Restoring stopped at %1: %2.").arg(what, withoutEndDot(reason));
}

} // namespace Originals
