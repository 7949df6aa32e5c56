#pragma once

#include "core/Job.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Keeps the console's own icon and picture files of every given title before any change: the
// files an icon run would replace, recorded first-write-wins in each title's kept record
// (Originals::keepOnly), so a later run and restore go by them. It works in three steps:
// - on parallel connections (one per title, as a connect makes them), each title folder is listed
//   and what is not kept yet is worked out, from the names the listing shows only;
// - the size of that (from the listing) is weighed against the data folder's free space: it
//   refuses when less than kMargin would be left, else asks (asking()) whether to go on;
// - on parallel connections again, each title's files are fetched and recorded, while no other job
//   works on that title (IdGate).
// A Cancel::Stop ends it once the titles being fetched are whole: no title is left with copies
// its record doesn't name. Titles whose originals are all kept already are skipped.
class BackupAllJob : public Job {
    Q_OBJECT
public:
    // Left free on the data folder's disk after a back-up: a full disk breaks every later write
    // (records, caches, preferences) and much else on the PC.
    static constexpr qint64 kMargin = qint64(512) * 1024 * 1024;

    struct Item {
        QString id;
        QString folder; // the console folder of the title
    };
    struct Result {
        enum State { Kept, Skipped, Failed, NotDone };
        QString id;
        State state = NotDone;
        QString reason;    // why it was skipped, failed or not done
        QStringList files; // the files kept (Kept) or to keep
        qint64 bytes = 0;  // their size, from the listing
    };

    BackupAllJob(const QString& ip, const QString& port, const QList<Item>& items, QObject* parent = nullptr);
    ~BackupAllJob() override { stopAndWait(); }

    // Read after ended(): one per item, in the order given.
    QList<Result> results() const { return m_results; }

    // "Back up the console's originals of 12 titles (3.4 MiB, from the listings)? The data folder has
    // 20480 MiB free." The question asked before any file is fetched.
    static QString question(int titles, qint64 bytes, qint64 free);
    // The refusal when the disk would be left with less than kMargin.
    static QString refusal(const QString& folder, qint64 bytes, qint64 free);

signals:
    // One title is done with.
    void itemEnded(const QString& id, bool kept);

protected:
    void run() override;

private:
    // Lists the title and works out what to keep; fills m_results[index].
    void survey(class FtpClient& ftp, int index);
    // Fetches and records what survey() found for m_results[index].
    void fetch(class FtpClient& ftp, int index);
    // Runs `work` for each of `indexes` on up to ConnectJob::connections() threads, each item on a
    // new connection of its thread's own. A console that takes fewer clients (421, or a refused
    // connection) is served by the connections it takes; an item whose connection drops gets one
    // more go on a new one; any other failure is the item's own.
    void inParallel(const QList<int>& indexes, const QString& doing,
                    const std::function<void(class FtpClient&, int)>& work);

    QString m_ip, m_port;
    QList<Item> m_items;
    QList<Result> m_results;
};
