#pragma once

#include "core/Job.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class QTimer;

// The one owner of the work that talks to the console (connects, runs, restores, renames), one per
// application. Windows hand their jobs to it and watch them; a window that goes only stops
// watching: the job goes on to its proper end (finishing the file on its way and putting back what
// it changed, if the window asked it to stop), and how it ended still reaches the user (the log,
// whichever window is open, and the next editor opened for that console).
// Jobs for the same title or account ID run one after another (IdGate): the second one waits,
// saying for what, until the first has ended.
class ConsoleWork : public QObject {
    Q_OBJECT
public:
    struct Ticket {
        QString id;      // the title or account worked on; empty for work on no one ID (a connect)
        QString console; // "ip:port": whose next editor hears an ending no window saw
        QString what;    // "the rename of 0x10000001": in waiting texts and in endings
        QString done;    // said when the job ends well without a statement of its own
    };

    explicit ConsoleWork(QObject* parent = nullptr);
    // What still runs is cancelled at once and waited for: only once the user chose to quit so.
    ~ConsoleWork() override;
    ConsoleWork(const ConsoleWork&) = delete;
    ConsoleWork& operator=(const ConsoleWork&) = delete;

    // The application's: the one made at start-up, or one made on first use (a window on its own
    // in a test). The first one made is the application's until it goes.
    static ConsoleWork& instance();

    // Takes the job; `watcher` shows it while it lives. Connect to the job's signals, then start().
    template <class J> J* add(std::unique_ptr<J> job, const Ticket& ticket, QObject* watcher)
    {
        J* raw = job.get();
        adopt(std::unique_ptr<Job>(job.release()), ticket, watcher);
        return raw;
    }
    // Starts the job now, or once the jobs before it for its ID have ended (waiting() meanwhile).
    void start(Job* job);
    // The watcher no longer shows the job; it asks at most `level` of it (Cancel::Stop: the file
    // on its way is finished, what was changed put back). The ending is told as for a window gone.
    void detach(Job* job, int level = Cancel::Stop);
    // A Cancel of the job, its watcher staying.
    void cancel(Job* job, int level);

    // True while a job for `id` runs or waits.
    bool busyWith(const QString& id) const;
    // "Waiting for the rename of 0x10000001 to finish", while `id` is taken; empty when it is free.
    QString waitingText(const QString& id) const;
    // Jobs not yet ended (running or waiting), connects included or not.
    int count(bool withConnects = true) const;
    // What the work does now, one line per job: its last status ("Putting back 3 files on the
    // console…") or what it is.
    QStringList doing(bool withConnects = true) const;
    // Asks every job for `level`; connects (no ID) get Cancel::Now whatever is asked. With
    // `detach`, no window shows them any more: each ending is logged and noted.
    void cancelAll(int level, bool detach = false);
    // Blocks until every job has ended and been told (quitting at once; tests).
    void waitAll();

    // An ending no window saw, and whether the work did what it was asked.
    struct Note {
        QString text;
        bool ok = false;
        bool operator==(const Note& o) const { return text == o.text && ok == o.ok; }
    };
    // The endings no window saw for `console`, oldest first; they are given out once.
    QList<Note> takeNotes(const QString& console);

signals:
    // The job waits for the one before it for its ID; `text` says so.
    void waiting(Job* job, const QString& text);
    // The job waited and runs now.
    void started(Job* job);
    // A job that no window watches is doing this now (a put-back after its dialog closed).
    void unwatchedStatus(const QString& console, const QString& text);
    // A job that no window watched ended so (logged already, and kept as a note for `console`).
    void unwatchedEnded(const QString& console, const QString& text, bool ok);
    // Nothing runs or waits any more.
    void idle();

private:
    // Receives the queued deletions of ended jobs; never itself the target of sendPostedEvents.
    QObject m_reaper;
    // Ended jobs whose queued deletion hasn't come yet; the rest go with this object, so none is
    // left behind when the event loop stops first (the application quitting, a test's end).
    std::map<Job*, std::unique_ptr<Job>> m_ended;
    struct Entry {
        std::unique_ptr<Job> job;
        Ticket ticket;
        QPointer<QObject> watcher;
        bool detached = false;
        bool queued = false;  // start() was asked
        bool running = false; // started on its thread
        bool told = false;    // waiting() was said
        QString status;
    };

    void adopt(std::unique_ptr<Job> job, const Ticket& ticket, QObject* watcher);
    Entry* entry(const Job* job) const;
    bool watched(const Entry& e) const { return !e.detached && e.watcher; }
    // Starts what can start, in the order it was asked.
    void startWaiting();
    void ended(Job* job);
    // "The rename of 0x10000001 ended: <its statement>", from the job's word or its outcome.
    QString ending(const Entry& e, bool* ok) const;

    std::vector<std::unique_ptr<Entry>> m_entries;
    // Polls while a job waits on an ID held by work inside another job (a connect).
    QTimer* m_retry = nullptr;
    QList<QPair<QString, Note>> m_notes; // by console
};
