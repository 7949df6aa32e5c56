#pragma once

#include "shell/Job.h"

#include <QMap>
#include <QString>
#include <QStringList>

class FtpClient;

// One connect attempt, off the GUI thread: discovery of the titles (game icon mode) or the
// accounts (profile avatar mode) and the caching that follows, each step with the connections
// and commands the console has always seen. Bar 0 is the main window's caching bar.
class ConnectJob : public Job {
    Q_OBJECT
public:
    enum Mode { Titles, Accounts };

    // What an attempt learns of the console; complete once the job is Done.
    struct Found {
        QMap<QString, QString> Game; // title ID -> display title
        QStringList all_CUSA;        // title IDs on internal storage, in discovery order
        QStringList all_CUSA_ex;     // title IDs on external storage
        QStringList iconDirs;        // console folders visited
        QStringList userID;          // the accounts that were cached
        QStringList skipped;         // titles left out, "<ID>: <reason>", for the icon editor's log
        QStringList notes;           // accounts left out or shown with a placeholder name, said as such
    };

    ConnectJob(Mode mode, const QString& ip, const QString& port, const QString& userHB, QObject* parent = nullptr);

    // Read after ended().
    const Found& found() const { return m_found; }

signals:
    // The console answered the first steps: the window shows it as connected.
    void connected();

protected:
    void run() override;

private:
    void discoverTitles();
    void cacheTitles();
    void discoverAccounts();
    void cacheAccounts();
    // Logs the names of one listing that can't become local file names in one bounded line; a
    // title's also go to the editor's log.
    void noteUnsafe(const QStringList& unsafe, const QString& kind, const QString& dir);

    Mode m_mode;
    QString m_ip, m_port, m_userHB;
    FtpClient* m_ftp = nullptr; // the attempt's one client, on the job's thread
    Found m_found;
};
