/*
 * Reads and writes a cache folder's manifest as one compact JSON file, and hashes cached files for
 * it. load checks that the file is a plain, non-link file of at most kMaxBytes and carries the
 * current layout number, then rebuilds the entries and drops any it can't rely on. save writes
 * every entry under "titles", with the title fields or the per-file hashes depending on whether it
 * holds local hashes. sha1Of gives the hex digests that iconSha1 and local hold.
 */
#include "core/CacheManifest.h"

#include "core/Scratch.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString CacheManifest::fileIn(const QString& dir)
{
    // The name is appended with no separator, so dir must end in a slash: "cache/" gives
    // "cache/.manifest.json".
    return dir + QStringLiteral(".manifest.json");
}

CacheManifest CacheManifest::load(const QString& dir)
{
    CacheManifest manifest;
    const QString path = fileIn(dir);
    const QFileInfo info(path);
    // A link could name any file of the PC; such a manifest is not ours.
    if (!info.isFile() || info.isSymLink() || info.size() > kMaxBytes)
        return manifest;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return manifest;
    // Unparsable JSON gives an empty object, whose missing layout reads as 0, not kLayout, so the
    // manifest stays empty.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxBytes));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("layout")).toInt() != kLayout)
        return manifest;
    const QJsonObject titles = root.value(QStringLiteral("titles")).toObject();
    for (auto it = titles.begin(); it != titles.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        Entry e;
        e.source = o.value(QStringLiteral("source")).toString();
        e.title = o.value(QStringLiteral("title")).toString();
        e.iconSha1 = o.value(QStringLiteral("iconSha1")).toString().toLatin1();
        e.iconWritten = qint64(o.value(QStringLiteral("iconWritten")).toDouble());
        const QJsonObject files = o.value(QStringLiteral("files")).toObject();
        for (auto f = files.begin(); f != files.end(); ++f) {
            const QJsonArray a = f.value().toArray();
            // A missing or non-numeric size becomes -1, and a missing date becomes empty, which
            // sameAs takes as a date not known.
            e.files.insert(f.key(), Listed{qint64(a.at(0).toDouble(-1)), a.at(1).toString()});
        }
        const QJsonObject local = o.value(QStringLiteral("local")).toObject();
        for (auto f = local.begin(); f != local.end(); ++f)
            e.local.insert(f.key(), f.value().toString().toLatin1());
        // An entry that misses a part can't vouch for anything: a title's needs its icon, an
        // account's its cached files.
        const bool title = e.files.contains(QStringLiteral("icon0.png")) && !e.iconSha1.isEmpty();
        // An entry is kept when it has a source and either a title's icon record or an account's
        // local hashes.
        if (e.source.isEmpty() || (!title && e.local.isEmpty()))
            continue;
        manifest.entries.insert(it.key(), e);
    }
    return manifest;
}

void CacheManifest::save(const QString& dir) const
{
    QJsonObject titles;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const Entry& e = it.value();
        QJsonObject files;
        for (auto f = e.files.begin(); f != e.files.end(); ++f)
            files.insert(f.key(), QJsonArray{double(f.value().size), f.value().date});
        QJsonObject o{{QStringLiteral("source"), e.source}, {QStringLiteral("files"), files}};
        // An entry with local hashes is saved as an account; its title, iconSha1 and iconWritten
        // are not written, so they load back empty or 0.
        if (e.local.isEmpty()) {
            o.insert(QStringLiteral("title"), e.title);
            o.insert(QStringLiteral("iconSha1"), QString::fromLatin1(e.iconSha1));
            o.insert(QStringLiteral("iconWritten"), double(e.iconWritten));
        } else {
            QJsonObject local;
            for (auto f = e.local.begin(); f != e.local.end(); ++f)
                local.insert(f.key(), QString::fromLatin1(f.value()));
            o.insert(QStringLiteral("local"), local);
        }
        // "titles" holds accounts too: the name stays so that icon caches written before read on.
        titles.insert(it.key(), o);
    }
    const QJsonObject root{{QStringLiteral("layout"), kLayout}, {QStringLiteral("titles"), titles}};
    Scratch::writeFile(fileIn(dir), QJsonDocument(root).toJson(QJsonDocument::Compact));
}

QByteArray CacheManifest::sha1Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Without the atEnd check, a read that stopped early would yield a hash of only part of the
    // file.
    if (!hash.addData(&file) || !file.atEnd())
        return QByteArray();
    return hash.result().toHex();
}
