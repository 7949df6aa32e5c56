#pragma once

#include "core/Job.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A title's current background as the console shows it (pic1.png, else pic0.png), fetched on its
// own connection into the cache for that console, so showing the title again needs no download.
// With the title folder's listing at hand (the connect's), nothing is listed again: only a name it
// shows is asked for, and a cached copy of the file it lists unchanged is not fetched again.
class BackgroundFetch : public Job {
    Q_OBJECT
public:
    // `listing`: the lines of the title folder's LIST, when one is at hand; else the folder is listed.
    BackgroundFetch(const QString& ip, const QString& port, const QString& titleId, const QStringList& exGames,
                    const std::optional<QStringList>& listing = std::nullopt, QObject* parent = nullptr);
    ~BackgroundFetch() override;

    // The console folder of a title.
    static QString folderOf(const QString& titleId, const QStringList& exGames);
    // Where the cache keeps a title's background for the console at ip:port.
    static QString cachedFile(const QString& ip, const QString& port, const QString& titleId);
    // Whether the cached background is still the file a listing of its title folder shows (the same
    // name, size and date as when it was fetched, and not written since).
    static bool cachedIsCurrent(const QString& ip, const QString& port, const QString& titleId,
                                const QStringList& listing);
    QString titleId() const { return m_titleId; }
    // Read after ended(): the console file fetched ("pic1.png"), empty when the title has none.
    QString fetched() const { return m_fetched; }

protected:
    void run() override;

private:
    QString m_ip, m_port, m_titleId, m_folder;
    std::optional<QStringList> m_listing;
    QString m_fetched;
};
