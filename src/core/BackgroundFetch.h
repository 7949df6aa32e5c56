#pragma once

#include "core/Job.h"

#include <QString>
#include <QStringList>

#include <memory>

// A title's current background as the console shows it (pic1.png, else pic0.png), fetched on its
// own connection into the cache for that console, so showing the title again needs no download.
class BackgroundFetch : public Job {
    Q_OBJECT
public:
    BackgroundFetch(const QString& ip, const QString& port, const QString& titleId, const QStringList& exGames,
                    QObject* parent = nullptr);
    ~BackgroundFetch() override;

    // Where the cache keeps a title's background for the console at ip:port.
    static QString cachedFile(const QString& ip, const QString& port, const QString& titleId);
    QString titleId() const { return m_titleId; }
    // Read after ended(): the console file fetched ("pic1.png"), empty when the title has none.
    QString fetched() const { return m_fetched; }

protected:
    void run() override;

private:
    QString m_ip, m_port, m_titleId, m_folder;
    QString m_fetched;
};
