#include "core/FolderRun.h"

#include "core/ConfirmRun.h"
#include "core/IdGate.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

FolderRun::FolderRun(const Input& input, QObject* parent) : Job(parent), m_in(input)
{
    qRegisterMetaType<FolderRun::Result>();
}

QList<FolderRun::Result> FolderRun::results() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_results;
}

QString FolderRun::summary(const QList<Result>& results)
{
    int done = 0, failed = 0, cancelled = 0, notRun = 0;
    for (const Result& r : results) {
        switch (r.state) {
        case Result::Done:
            ++done;
            break;
        case Result::Failed:
            ++failed;
            break;
        case Result::Cancelled:
            ++cancelled;
            break;
        case Result::NotRun:
            ++notRun;
            break;
        }
    }
    QStringList parts{done == 1 ? QStringLiteral("1 title changed") : QStringLiteral("%1 titles changed").arg(done)};
    if (failed)
        parts << QStringLiteral("%1 failed").arg(failed);
    if (cancelled)
        parts << QStringLiteral("%1 stopped and put back").arg(cancelled);
    if (notRun)
        parts << QStringLiteral("%1 not begun").arg(notRun);
    return parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// One title's icon run, from its beginning (at its turn, or ahead of it) to its result, its ID held
// all along.
class FolderRun::Turn {
public:
    // `wait`: the ID's hold is waited for (Cancelled passes through); otherwise the ID was taken
    // already with IdGate::tryTake, and is given back when the turn goes.
    Turn(const ConfirmRun::Input& in, bool wait) : m_taken{wait ? QString() : in.titleId}, m_id(in.titleId)
    {
        if (wait)
            m_hold.emplace(in.titleId);
        m_run.emplace(in);
        auto note = [this](bool& flag) {
            {
                const std::lock_guard<std::mutex> guard(m_lock);
                flag = true;
            }
            m_wake.notify_all();
        };
        QObject::connect(
            &*m_run, &ConfirmRun::readyToSend, &*m_run, [this, note] { note(m_ready); }, Qt::DirectConnection);
        QObject::connect(
            &*m_run, &Job::ended, &*m_run, [this, note] { note(m_ended); }, Qt::DirectConnection);
        m_run->start();
    }
    // A run not given its turn stops before it keeps or sends anything; its scratch goes with it.
    // Then the ID is given back (members go in reverse order).
    ~Turn() = default;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    // Waits until the run has made its files (or ended), passing on the job's Cancel.
    void waitReady(const std::atomic<int>& cancel) { waitFor(m_ready, cancel); }
    void allow() { m_run->allowSending(); }
    void cancel(int level) { m_run->cancel(level); }
    // Waits for the run's end, passing on the job's Cancel; `meanwhile` is called on each wake.
    Result finish(const std::atomic<int>& cancel, const std::function<void()>& meanwhile)
    {
        waitFor(m_ended, cancel, meanwhile);
        m_run->wait();
        const ConfirmRun& run = *m_run;
        Result result;
        result.id = m_id;
        result.text = run.endingText().isEmpty() ? run.failure() : run.endingText();
        if (run.endedGreen())
            result.state = Result::Done;
        else if (run.outcome() == Job::Outcome::Cancelled)
            result.state = Result::Cancelled;
        else
            result.state = Result::Failed;
        if (result.text.isEmpty())
            result.text = result.state == Result::Cancelled ? Cancelled::text() : QStringLiteral("Failed.");
        return result;
    }

private:
    void waitFor(const bool& flag, const std::atomic<int>& cancel, const std::function<void()>& meanwhile = {})
    {
        std::unique_lock<std::mutex> guard(m_lock);
        while (!flag && !m_ended) {
            if (const int level = cancel.load())
                m_run->cancel(level);
            if (meanwhile) {
                guard.unlock();
                meanwhile();
                guard.lock();
                if (flag || m_ended)
                    break;
            }
            m_wake.wait_for(guard, std::chrono::milliseconds(50));
        }
    }

    // Gives back an ID taken with tryTake, after the run has gone (declared before it).
    struct Given {
        QString id;
        ~Given()
        {
            if (!id.isEmpty())
                IdGate::release(id);
        }
    } m_taken;
    std::optional<IdGate::Hold> m_hold;
    const QString m_id;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_ready = false;
    bool m_ended = false;
    std::optional<ConfirmRun> m_run;
};

std::unique_ptr<FolderRun::Turn> FolderRun::begin(int index, bool wait)
{
    const Item& item = m_in.items.at(index);
    if (!wait && !IdGate::tryTake(item.id))
        return nullptr;
    ConfirmRun::Input in;
    in.kind = ConfirmRun::Icon;
    in.iconPath = item.icon;
    in.bgPath = item.background;
    in.ip = m_in.ip;
    in.port = m_in.port;
    in.titleId = item.id;
    in.exGames = m_in.exGames;
    in.iconFraming = item.iconFraming;
    in.bgFraming = item.backgroundFraming;
    in.ahead = true;
    return std::make_unique<Turn>(in, wait);
}

void FolderRun::run()
{
    const int total = m_in.items.size();
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_results.clear();
        for (const Item& item : m_in.items)
            m_results.append({item.id, Result::NotRun, QStringLiteral("Not begun.")});
    }
    std::unique_ptr<Turn> next; // the title after the current one, made ahead
    for (int i = 0; i < total; ++i) {
        // A Stop lets the title under way end whole; the next is not begun.
        if (cancelLevel() >= Cancel::Stop)
            break;
        const Item& item = m_in.items.at(i);
        const QString place = QStringLiteral("%1 of %2: %3").arg(i + 1).arg(total).arg(item.id);
        emit titleStarted(i, total, item.id);
        std::unique_ptr<Turn> turn = std::move(next);
        if (!turn) {
            if (IdGate::isHeld(item.id))
                emit status(place + QStringLiteral(", waiting for the other work on it to finish"));
            else
                emit status(place);
            try {
                turn = begin(i, true);
            } catch (const Cancelled&) {
                break; // cancelled while waiting for the title: nothing of it was begun
            }
        }
        emit status(place);
        turn->waitReady(*cancelFlag());
        turn->allow();
        // Its files are made: the next title's are made while these are sent.
        if (i + 1 < total && cancelLevel() < Cancel::Stop) {
#ifdef __GLIBC__
            // Its pictures were freed on its own thread's heap, which glibc keeps for that thread;
            // given back first, so one title's pictures are held at a time, not two.
            malloc_trim(0);
#endif
            next = begin(i + 1, false);
        }
        const Result result = turn->finish(*cancelFlag(), [&] {
            if (next && cancelLevel() >= Cancel::Stop)
                next->cancel(Cancel::Now);
        });
        turn.reset();
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_results[i] = result;
        }
        emit titleEnded(i, result);
    }
    next.reset(); // dropped before it kept or sent anything
    const QList<Result> all = results();
    const bool ok = std::all_of(all.begin(), all.end(), [](const Result& r) { return r.state == Result::Done; });
    report(ok, summary(all));
}
