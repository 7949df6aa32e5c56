/*
 * Keeps every console job as an entry, in the order each was adopted, and starts an entry only
 * once IdGate lets it take its ID; entries with no ID start at once. A job's ended() reaches
 * ended() here before any watcher's handler. That drops the entry, releases the ID, and logs and
 * notes the ending when no window watched it. The job is then parked in m_ended until a queued
 * call on m_reaper frees it, and whatever was waiting is started. While any ID stays held, a 100
 * ms timer retries the waiting entries, and waitAll drives the same path from a blocking loop.
 */
#include "core/ConsoleWork.h"

#include "core/IdGate.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace {

// QPointer turns null when this object is destroyed, so instance() then makes a new one.
QPointer<ConsoleWork> g_application;

// Only the first character is raised: "the rename of 0x10000001" becomes "The rename of
// 0x10000001". An empty text comes back unchanged.
QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

} // namespace

ConsoleWork::ConsoleWork(QObject* parent) : QObject(parent), m_retry(new QTimer(this))
{
    // Later instances, as in tests, never replace the first while it lives.
    if (!g_application)
        g_application = this;
    m_retry->setInterval(100);
    connect(m_retry, &QTimer::timeout, this, &ConsoleWork::startWaiting);
}

ConsoleWork::~ConsoleWork()
{
    // Connects get Cancel::Now anyway, so every job is cancelled at once.
    cancelAll(Cancel::Now);
    for (const auto& e : m_entries) {
        // Cut first, so a late ended() can't call into this object while it is being destroyed.
        e->job->disconnect(this);
        e->job->wait();
        // Only a running entry took its ID from the gate; a waiting one holds nothing to release.
        if (e->running && !e->ticket.id.isEmpty())
            IdGate::release(e->ticket.id);
    }
}

ConsoleWork& ConsoleWork::instance()
{
    if (!g_application)
        new ConsoleWork(QCoreApplication::instance()); // the application's from now on
    return *g_application;
}

void ConsoleWork::adopt(std::unique_ptr<Job> job, const Ticket& ticket, QObject* watcher)
{
    auto e = std::make_unique<Entry>();
    e->ticket = ticket;
    e->watcher = watcher;
    // The lambdas find the entry by this pointer once the entry owns the job.
    Job* raw = job.get();
    e->job = std::move(job);
    // Connected before any watcher's: the owner learns first how a job ended.
    connect(raw, &Job::ended, this, [this, raw] { ended(raw); });
    connect(raw, &Job::status, this, [this, raw](const QString& text) {
        // The status can arrive after ended() removed the entry; it is then dropped.
        Entry* e = entry(raw);
        if (!e)
            return;
        e->status = text;
        if (!watched(*e))
            emit unwatchedStatus(e->ticket.console, text);
    });
    m_entries.push_back(std::move(e));
}

ConsoleWork::Entry* ConsoleWork::entry(const Job* job) const
{
    for (const auto& e : m_entries) {
        if (e->job.get() == job)
            return e.get();
    }
    return nullptr;
}

void ConsoleWork::start(Job* job)
{
    if (Entry* e = entry(job)) {
        // Marked only; startWaiting decides whether it runs now or waits for its ID.
        e->queued = true;
        startWaiting();
    }
}

void ConsoleWork::startWaiting()
{
    bool anyWaits = false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& e = *m_entries[i];
        if (!e.queued || e.running)
            continue;
        // Entries are tried in adoption order, so the first one asked for a freed ID gets it.
        if (e.ticket.id.isEmpty() || IdGate::tryTake(e.ticket.id)) {
            e.running = true;
            // started() goes only to jobs that said waiting(), so a job that starts at once sends
            // neither signal.
            if (e.told)
                emit started(e.job.get());
            e.job->start();
            continue;
        }
        anyWaits = true;
        // told keeps the waiting text to one emission per entry across every retry.
        if (!e.told) {
            e.told = true;
            const QString text = waitingText(e.ticket.id);
            e.status = text;
            emit waiting(e.job.get(), text);
            if (!watched(e))
                emit unwatchedStatus(e.ticket.console, text);
        }
    }
    // The timer runs while at least one entry waits and stops as soon as none does.
    if (anyWaits && !m_retry->isActive())
        m_retry->start();
    else if (!anyWaits)
        m_retry->stop();
}

QString ConsoleWork::waitingText(const QString& id) const
{
    if (id.isEmpty())
        return QString();
    for (const auto& e : m_entries) {
        // A job of ours holds the ID and can be named. Otherwise the gate was taken elsewhere,
        // such as inside a connect, and only the ID is named.
        if (e->running && e->ticket.id == id)
            return QStringLiteral("Waiting for %1 to finish").arg(e->ticket.what);
    }
    if (IdGate::isHeld(id))
        return QStringLiteral("Waiting for the work on %1 to finish").arg(id);
    return QString();
}

void ConsoleWork::detach(Job* job, int level)
{
    Entry* e = entry(job);
    if (!e)
        return;
    // watched() turns false, so the ending is logged and noted even though the watcher still
    // lives.
    e->detached = true;
    e->job->cancel(level);
}

void ConsoleWork::cancel(Job* job, int level)
{
    if (Entry* e = entry(job))
        e->job->cancel(level);
}

bool ConsoleWork::busyWith(const QString& id) const
{
    // An empty ID is never busy, even though every connect has one.
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const auto& e) { return !id.isEmpty() && e->ticket.id == id; });
}

int ConsoleWork::count(bool withConnects) const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [&](const auto& e) { return withConnects || !e->ticket.id.isEmpty(); }));
}

QStringList ConsoleWork::doing(bool withConnects) const
{
    QStringList lines;
    for (const auto& e : m_entries) {
        if (!withConnects && e->ticket.id.isEmpty())
            continue;
        lines.append(e->status.isEmpty() ? capitalized(e->ticket.what) + QStringLiteral(" is under way") : e->status);
    }
    return lines;
}

void ConsoleWork::cancelAll(int level, bool detach)
{
    for (const auto& e : m_entries) {
        e->detached = e->detached || detach;
        e->job->cancel(e->ticket.id.isEmpty() ? int(Cancel::Now) : level);
    }
}

void ConsoleWork::waitAll()
{
    while (!m_entries.empty()) {
        startWaiting();
        // Jobs waiting for an ID start as the ones before them end.
        Job* running = nullptr;
        for (const auto& e : m_entries) {
            if (e->running) {
                running = e->job.get();
                break;
            }
        }
        if (!running) {
            // Nothing runs yet, so queued events and the retry timer get up to 50 ms before the
            // next try.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
            continue;
        }
        running->wait();
        // Its ended() is queued: take it now, in order.
        QCoreApplication::sendPostedEvents(this);
        QCoreApplication::sendPostedEvents(running);
        if (entry(running))
            ended(running);
    }
}

QString ConsoleWork::ending(const Entry& e, bool* ok) const
{
    const Job& job = *e.job;
    const QString what = capitalized(e.ticket.what);
    // A job's own word wins over its outcome.
    if (!job.word().isEmpty()) {
        *ok = job.wordOk();
        return what + QStringLiteral(": ") + job.word();
    }
    switch (job.outcome()) {
    case Job::Outcome::Done:
        *ok = true;
        return e.ticket.done.isEmpty() ? what + QStringLiteral(" is done.") : e.ticket.done;
    case Job::Outcome::Failed:
        *ok = false;
        return what + QStringLiteral(" failed: ") + job.failure();
    default:
        *ok = false;
        return what + QStringLiteral(" was cancelled.");
    }
}

void ConsoleWork::ended(Job* job)
{
    // A job already ended is not found and is ignored, so a second call does nothing.
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e->job.get() == job; });
    if (it == m_entries.end())
        return;
    std::unique_ptr<Entry> e = std::move(*it);
    m_entries.erase(it);
    // The thread is fully finished before the ID is freed, so the next job for that ID can't
    // overlap it.
    e->job->wait();
    if (!e->ticket.id.isEmpty())
        IdGate::release(e->ticket.id);
    // Only work with an ID is logged and noted; an unwatched connect ends silently.
    if (!watched(*e) && !e->ticket.id.isEmpty()) {
        bool ok = false;
        const QString text = ending(*e, &ok);
        logIt(text, ok ? QStringLiteral("Warning") : QStringLiteral("Error"));
        m_notes.append({e->ticket.console, Note{text, ok}});
        emit unwatchedEnded(e->ticket.console, text, ok);
    }
    // The watcher's handlers of ended() are still to come: the job goes after them. A queued call,
    // not deleteLater: a deferred delete can be sent ahead of the queue (a nested loop, a test's
    // wait) and would free the job before a watcher's queued ended() reads it.
    Job* done = e->job.get();
    // m_ended keeps the job alive until the reaper call. If the event loop stops first, the job
    // goes with this object.
    m_ended.emplace(done, std::move(e->job));
    QMetaObject::invokeMethod(
        &m_reaper, [this, done] { m_ended.erase(done); }, Qt::QueuedConnection);
    // The freed ID may let a waiting entry start now.
    startWaiting();
    if (m_entries.empty())
        emit idle();
}

QList<ConsoleWork::Note> ConsoleWork::takeNotes(const QString& console)
{
    QList<Note> taken;
    // Matching notes are moved out oldest first, and the others keep their order.
    for (auto it = m_notes.begin(); it != m_notes.end();) {
        if (it->first == console) {
            taken.append(it->second);
            it = m_notes.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}
