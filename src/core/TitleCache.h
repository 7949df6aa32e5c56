#pragma once

#include "core/CacheManifest.h"
#include "platform/OrvelleError.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class FtpClient;

// Caches one title of the console: its icon into the icon cache and its display name.
namespace TitleCache {

// A download that is not the file its listing named (short, empty, longer): the title fails, the
// connection is still in step.
class BadDownload : public OrvelleError {
public:
    using OrvelleError::OrvelleError;
};

// The plain files a folder's listing names (the Unix long form: mode, links, owner, group, size,
// three date fields, then the name), with the size and date it gives. Folders and lines of any
// other form name no file.
QMap<QString, CacheManifest::Listed> listedFiles(const QStringList& lines);

struct Result {
    // The display title; nothing when the folder lists no icon0.png (the title is not shown).
    std::optional<QString> title;
    // Why a folder that lists something of a title but no icon0.png is not shown; empty otherwise.
    QString notShown;
    // What the cache now holds for the title, when it holds it.
    CacheManifest::Entry entry;
    // The RETRs this title needed; 0 when its listing showed nothing changed.
    int fetched = 0;
    // The title folder's listing, as the console gave it.
    QStringList lines;
};

// With the title's parent folder current: changes into the title folder and lists it, then asks
// for pronunciation.xml and icon0.png only as that listing names them, and only when they differ
// from what `previous` recorded for the same `source` (or its cached icon is gone or damaged).
// Every download must have the size its listing gave (BadDownload otherwise); the cached icon is
// replaced only by a whole one. The connection is left inside the title folder.
Result cacheTitle(FtpClient& ftp, const QString& id, const QString& source, const CacheManifest::Entry* previous);

// The title's cached icon: <icon cache>/<id>.png.
QString iconFile(const QString& id);

// A run has just put a new icon0.png on the console and into the icon cache: the cache's record of
// the title follows, so the next connect doesn't fetch what Orvelle itself sent. Never throws: a
// record that can't follow only costs that fetch.
void noteIconSent(const QString& id);

// The icon cache's record, read and written under one lock (connects and runs both write it).
CacheManifest loadManifest();
void saveManifest(const CacheManifest& manifest);

} // namespace TitleCache
