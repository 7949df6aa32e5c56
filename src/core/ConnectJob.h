#pragma once

#include "core/Job.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

class FtpClient;

// One connect attempt, off the GUI thread: discovery of the titles (game icon mode) or the
// accounts (profile avatar mode) and the caching that follows. A title is asked only for the files
// its own listing names, and only for those that changed since the icon cache last saw them (the
// cache keeps a record of where each entry came from); a connection that drops is made again once
// for its step. Bar 0 is the main window's caching bar.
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
    // Fetch every title again, whatever the icon cache already holds of this console.
    void setRefresh(bool refresh) { m_refresh = refresh; }
    ~ConnectJob() override { stopAndWait(); }

    // How many connections cache titles or accounts at once. Each connection's dialogue is the
    // one a single connection would have for its titles; 1 gives the order of a single one.
    static constexpr int kConnections = 8;
    static int connections();
    // Used for testing: another number of connections; 0 goes back to kConnections.
    static void setConnectionsForTesting(int count);

    // Read after ended().
    const Found& found() const { return m_found; }

signals:
    // The console answered the first steps: the window shows it as connected.
    void connected();
    // Discovery is over: the titles (each ID once, in the listing's order; `external` those on the
    // external storage) or the accounts that caching now fills in. `skipped` names the listed
    // folders left out already (names that can't be local file names).
    void listed(const QStringList& ids, const QStringList& external, const QStringList& skipped);
    // One title or account is in the cache now: `text` is the title's display title, or what the
    // avatar editor should say of the account (usually empty).
    void arrived(const QString& id, const QString& text);
    // Sent just before a title's arrival: the listing of the console folder it was cached from, so
    // that what the editor fetches of it later needs no second listing.
    void titleListed(const QString& id, const QString& folder, const QStringList& lines);
    // One title or account couldn't be cached: why, as the editor says it.
    void failed(const QString& id, const QString& reason);
    // A listed title folder holds no icon0.png: there is nothing of it to show. `reason` says why
    // when the folder lists something of a title; empty otherwise.
    void dropped(const QString& id, const QString& reason);
    // `done` of the `total` listed titles (or accounts) are settled, cached or not. Sent right
    // after the arrival that made the count.
    void progress(int done, int total);

protected:
    void run() override;

private:
    // Runs `count` items on up to connections() threads at once, each with an FtpClient of its
    // own: `open` makes a new connection for each item once it is taken, so no connection is made
    // without an item to do; `take` is told each item as it is first taken (in order), `work` does
    // it and returns false when the item wants another go on a fresh connection (one that dropped).
    // A thread that can't connect gives its item back and retires while another still works (a
    // console that takes fewer clients); when none is left with items to do, that failure ends the
    // attempt and every other connection is closed. A Cancel reaches every thread.
    void inParallel(int count, const std::function<void(FtpClient&)>& open, const std::function<void(int)>& take,
                    const std::function<bool(FtpClient&, int)>& work);
    void discoverTitles();
    void cacheTitles();
    void discoverAccounts();
    void cacheAccounts();
    // Logs the names of one listing that can't become local file names in one bounded line; a
    // title's also go to the editor's log.
    void noteUnsafe(const QStringList& unsafe, const QString& kind, const QString& dir);

    // Throws when a cache folder is a link: emptying it would empty the folder it leads to.
    static void refuseLinkedFolder(const QString& dir, const QString& what);

    // A title ID as discovery found it in one storage folder.
    struct Listed {
        QString dir, id;
    };

    // Counts one more title or account settled and says so: the arrival, then the count, in that
    // order whichever caching thread settles it.
    void settled(const std::function<void()>& say, int total);

    Mode m_mode;
    QString m_ip, m_port, m_userHB;
    bool m_refresh = false;
    QList<Listed> m_listed;     // every title ID found, in discovery order
    FtpClient* m_ftp = nullptr; // discovery's client, on the job's thread
    Found m_found;
    std::mutex m_settling;
    int m_done = 0;
};
