/*
 * Runs a job's run() on a QThread made by start(), with the job's cancel flag set for that thread
 * by Cancel::Scope. execute() turns the way run() ends into an Outcome and a failure text, stores
 * them, and then emits ended(). cancel() only raises the shared flag's level. ask() and answer()
 * pass a yes or no between the work thread and the GUI thread through an optional guarded by a
 * mutex.
 */
#include "core/Job.h"

#include "platform/OrvelleError.h"

#include <QThread>

#include <chrono>

Job::Job(QObject* parent) : QObject(parent) {}

Job::~Job()
{
    stopAndWait();
    // The thread object is deleted only after stopAndWait() has waited for it to finish.
    delete m_thread;
}

void Job::stopAndWait()
{
    if (!m_thread)
        return;
    cancel(Cancel::Now);
    m_thread->wait();
}

void Job::start()
{
    if (m_thread)
        return;
    // A QThread rather than a bare thread: its event dispatcher lets the sockets connect while a
    // Cancel is watched.
    m_thread = QThread::create([this] { execute(); });
    m_thread->setObjectName(metaObject()->className());
    m_thread->start();
}

void Job::cancel(int level)
{
    int current = m_flag->load();
    // The compare-and-swap loop keeps the level from dropping, so a lower level asked after a
    // higher one changes nothing. A failed exchange reloads current and tests it again.
    while (current < level && !m_flag->compare_exchange_weak(current, level)) {
    }
}

bool Job::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

void Job::wait()
{
    if (m_thread)
        m_thread->wait();
}

void Job::execute()
{
    Outcome outcome = Outcome::Done;
    QString failure;
    {
        const Cancel::Scope scope(m_flag);
        try {
            // Checking before run() lets a job cancelled before its thread started end as
            // Cancelled without doing any work.
            Cancel::check();
            run();
        } catch (const Cancelled&) {
            outcome = Outcome::Cancelled;
        } catch (const OrvelleError& e) {
            outcome = Outcome::Failed;
            failure = e.text();
        } catch (const std::exception& e) {
            outcome = Outcome::Failed;
            failure = QString::fromLocal8Bit(e.what());
        }
    }
    // Both results are stored before ended() is emitted, so a slot connected to ended() reads
    // their final values.
    m_failure = failure;
    m_outcome = outcome;
    emit ended();
}

void Job::report(bool ok, const QString& text)
{
    const std::lock_guard<std::mutex> lock(m_wordLock);
    m_word = text;
    m_wordOk = ok;
}

QString Job::word() const
{
    const std::lock_guard<std::mutex> lock(m_wordLock);
    return m_word;
}

bool Job::wordOk() const
{
    const std::lock_guard<std::mutex> lock(m_wordLock);
    return m_wordOk;
}

bool Job::ask(const QString& question)
{
    {
        const std::lock_guard<std::mutex> lock(m_answerLock);
        // The earlier answer is cleared before the question is emitted, so an answer given to an
        // earlier question can't answer this one.
        m_answer.reset();
    }
    emit asking(question);
    std::unique_lock<std::mutex> lock(m_answerLock);
    // The wait wakes now and then to see a Cancel.
    while (!m_answer) {
        Cancel::check();
        m_answered.wait_for(lock, std::chrono::milliseconds(50));
    }
    return *m_answer;
}

void Job::answer(bool yes)
{
    {
        const std::lock_guard<std::mutex> lock(m_answerLock);
        // Only the first answer after the reset is kept; any later one returns here without waking
        // the waiter again.
        if (m_answer)
            return;
        m_answer = yes;
    }
    m_answered.notify_all();
}
