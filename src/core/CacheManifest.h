#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

// What a cache folder (the icon cache, the profile cache) holds and where each entry came from, so
// that a later connect fetches only what the console changed. One small file in the cache folder,
// written whole; a file that is missing, damaged or of another layout gives an empty manifest, so
// everything is fetched again.
class CacheManifest {
public:
    // Raised whenever what is recorded changes meaning; an older file then counts as no file.
    static constexpr int kLayout = 1;
    // Bigger than any manifest of a real console: a larger file is not ours.
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;

    // A console file as its folder's listing gave it. An empty date means "not known": the run that
    // sent the file knows its size but not the date the console gave it.
    struct Listed {
        qint64 size = -1;
        QString date;
        bool operator==(const Listed& o) const { return size == o.size && date == o.date; }
        bool operator!=(const Listed& o) const { return !(*this == o); }
        // Whether a listing's `now` shows the file this record was made from.
        bool sameAs(const Listed& now) const { return size == now.size && (date.isEmpty() || date == now.date); }
    };

    struct Entry {
        QString source;              // the console and the title folder it came from
        QMap<QString, Listed> files; // every console file the entry was made from, by name
        QString title;               // a title's display title worked out from them
        QByteArray iconSha1;         // hex SHA-1 of a title's cached icon, to find a damaged one
        // An account's cached files: hex SHA-1 of each, by local file name, to find a damaged one.
        QMap<QString, QByteArray> local;
        // The cached icon's modification time when it was written (ms since the epoch): while it
        // holds, the icon is not read again to check its hash.
        qint64 iconWritten = 0;
        bool operator==(const Entry& o) const
        {
            return source == o.source && files == o.files && title == o.title && iconSha1 == o.iconSha1 &&
                   iconWritten == o.iconWritten && local == o.local;
        }
    };

    QHash<QString, Entry> entries; // by title or account ID

    // The manifest's file in a cache folder (hidden, and never taken for an icon).
    static QString fileIn(const QString& dir);
    static CacheManifest load(const QString& dir);
    // Throws OrvelleError naming the file when it can't be written.
    void save(const QString& dir) const;

    // Hex SHA-1 of a file, empty when it can't be read whole.
    static QByteArray sha1Of(const QString& path);
};
