#pragma once

#include "platform/Cancel.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

class QThread;

// A piece of work that talks to the console (a connect, an upload run, a restore, a rename) on a
// thread of its own, so no window waits on the network. It owns every connection it makes; what
// it has to show travels as queued signals to whoever watches it (ConsoleWork owns it, a window
// shows it), and it ends once, with one outcome. Cancel ends it soon: every wait of the FTP and HTTP clients watches
// it.
class Job : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Running, Done, Failed, Cancelled };

    explicit Job(QObject* parent = nullptr);
    // Cancels what is still running (Cancel::Now) and waits for its thread. The work uses the
    // members of the job's own class: each one calls stopAndWait() in its destructor, before they go.
    ~Job() override;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Starts the work on its own thread; once only.
    void start();
    // Asks the work to end: Cancel::Stop lets a file being sent finish, Cancel::Now doesn't.
    void cancel(int level = Cancel::Now);
    bool isRunning() const;
    // Blocks until the thread has ended (tests, and the destructor).
    void wait();
    // Cancel::Now, then wait().
    void stopAndWait();

    // Read after ended(): how it ended, and the failure's text.
    Outcome outcome() const { return m_outcome.load(); }
    QString failure() const { return m_failure; }
    // Read after ended(): what the work said last about how it ended (empty when it said
    // nothing), and whether that was good news.
    QString word() const;
    bool wordOk() const;

    // The answer to the question asking() put (from the GUI thread). The first answer to each
    // question counts: closing a box after Yes is no No.
    void answer(bool yes);

signals:
    // The bar `which` is set to `from`, ... `to` in turn, paced as the windows pace their bars.
    void bar(int which, int from, int to);
    // What the work is doing now, in a few words.
    void status(const QString& text);
    // The last signal of a job; outcome() and failure() are final from here on.
    void ended();
    // The work waits for answer(); what Yes and No lead to is the job's own.
    void asking(const QString& question);

protected:
    // The work, on the job's thread. Failures are thrown (OrvelleError), a cancel as Cancelled.
    virtual void run() = 0;
    // The level of Cancel asked so far.
    int cancelLevel() const { return m_flag->load(); }
    // The flag itself, for threads of the job's own that must watch it too.
    const Cancel::Flag& cancelFlag() const { return m_flag; }
    void setBar(int which, int value) { emit bar(which, value, value); }
    // How the work ends, in the words its window shows: a window that is gone can't show them,
    // so whoever owns the job tells the user instead.
    void report(bool ok, const QString& text);
    // Puts `question` (asking()) and waits for its answer; a Cancel ends the wait (Cancelled).
    bool ask(const QString& question);

private:
    void execute();

    Cancel::Flag m_flag = Cancel::makeFlag();
    QThread* m_thread = nullptr;
    std::atomic<Outcome> m_outcome{Outcome::Running};
    QString m_failure;
    mutable std::mutex m_wordLock;
    QString m_word;
    bool m_wordOk = false;
    std::mutex m_answerLock;
    std::condition_variable m_answered;
    std::optional<bool> m_answer;
};
