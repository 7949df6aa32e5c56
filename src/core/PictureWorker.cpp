#include "core/PictureWorker.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Enough that a slow decode for one panel rarely holds up another's, few enough to leave the
// cores to the rest of the program.
constexpr unsigned kMostThreads = 4;
// How long the exit waits for tasks under way; a longer one is left to the exit.
constexpr auto kExitWait = std::chrono::seconds(3);

} // namespace

// One worker's share of the pool; every field is guarded by the pool's lock.
struct PictureWorker::Channel {
    std::optional<std::pair<quint64, Task>> next;
    bool scheduled = false;         // in the pool's queue, or its task is under way
    PictureWorker* owner = nullptr; // null once the worker is gone
    // Deliveries made on a pool thread, taken on the GUI thread: handed over under the lock, not
    // inside the posted event, so the hand-over is ordered by a lock every checker can see.
    std::vector<std::pair<quint64, std::function<void()>>> outbox;
};

struct PictureWorker::Pool {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<std::shared_ptr<Channel>> ready;
    std::vector<std::thread> threads;
    std::vector<bool> done; // per thread, set as it returns
    bool stop = false;

    Pool()
    {
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, kMostThreads);
        done.assign(n, false);
        for (unsigned i = 0; i < n; ++i)
            threads.emplace_back([this, i] { serve(i); });
    }

    void serve(unsigned index)
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [this] { return stop || !ready.empty(); });
            if (stop)
                break;
            std::shared_ptr<Channel> channel = std::move(ready.front());
            ready.pop_front();
            // A clear() or the worker's end may have dropped its task while it waited here.
            if (!channel->next) {
                channel->scheduled = false;
                continue;
            }
            std::pair<quint64, Task> job = std::move(*channel->next);
            channel->next.reset();
            hold.unlock();
            job.second(Post(*channel, job.first));
            job = {}; // what the task captured goes outside the lock
            hold.lock();
            // The owner's next task runs after this one, never beside it.
            if (channel->next && !stop) {
                ready.push_back(std::move(channel));
                wake.notify_one();
            } else {
                channel->scheduled = false;
            }
        }
        done[index] = true;
        ended.notify_all();
    }

    // At exit: nothing more begins, and the threads are joined, unless one is still in a task
    // after the wait; that one is left to the exit, with the pool it uses never freed.
    void finish()
    {
        std::unique_lock<std::mutex> hold(lock);
        stop = true;
        for (auto& channel : ready) {
            channel->next.reset();
            channel->scheduled = false;
        }
        ready.clear();
        wake.notify_all();
        ended.wait_for(hold, kExitWait,
                       [this] { return std::all_of(done.begin(), done.end(), [](bool d) { return d; }); });
        for (size_t i = 0; i < threads.size(); ++i) {
            if (done[i])
                threads[i].join();
            else
                threads[i].detach();
        }
    }
};

PictureWorker::Pool& PictureWorker::pool()
{
    // Never destroyed: a thread left to the exit may still use it.
    static Pool* const p = new Pool;
    // Runs among the static destructors at exit, before the runtime's own exit handlers (and a leak
    // checker's), so no thread of ours is still ending while they run.
    struct Finish {
        ~Finish() { p->finish(); }
    };
    static Finish finish;
    return *p;
}

int PictureWorker::threads()
{
    return int(pool().threads.size());
}

PictureWorker::PictureWorker(QObject* parent) : QObject(parent), m_channel(std::make_shared<Channel>())
{
    Pool& p = pool();
    const std::lock_guard<std::mutex> hold(p.lock);
    m_channel->owner = this;
}

PictureWorker::~PictureWorker()
{
    std::optional<std::pair<quint64, Task>> next;
    std::vector<std::pair<quint64, std::function<void()>>> outbox;
    Pool& p = pool();
    {
        const std::lock_guard<std::mutex> hold(p.lock);
        m_channel->owner = nullptr;
        next.swap(m_channel->next);
        outbox.swap(m_channel->outbox);
    }
}

void PictureWorker::request(Task task)
{
    std::optional<std::pair<quint64, Task>> replaced;
    Pool& p = pool();
    {
        const std::lock_guard<std::mutex> hold(p.lock);
        if (p.stop)
            return;
        replaced.swap(m_channel->next);
        m_channel->next.emplace(++m_serial, std::move(task));
        if (m_channel->scheduled)
            return; // its thread takes this one next
        m_channel->scheduled = true;
        p.ready.push_back(m_channel);
    }
    p.wake.notify_one();
}

void PictureWorker::clear()
{
    ++m_serial; // a task under way is for nothing now
    std::optional<std::pair<quint64, Task>> dropped;
    Pool& p = pool();
    const std::lock_guard<std::mutex> hold(p.lock);
    dropped.swap(m_channel->next);
}

void PictureWorker::Post::always(std::function<void()> deliver) const
{
    post(m_channel, 0, std::move(deliver));
}

void PictureWorker::Post::ifNewest(std::function<void()> deliver) const
{
    post(m_channel, m_serial, std::move(deliver));
}

void PictureWorker::post(Channel& channel, quint64 serial, std::function<void()> deliver)
{
    // Under the lock the worker can't be destroyed between the check and the posting; an event
    // posted to it that it never handles goes with it. One posted call takes every delivery queued.
    Pool& p = pool();
    const std::lock_guard<std::mutex> hold(p.lock);
    if (!channel.owner)
        return;
    channel.outbox.emplace_back(serial, std::move(deliver));
    if (channel.outbox.size() == 1)
        QMetaObject::invokeMethod(channel.owner, "deliverPosted", Qt::QueuedConnection);
}

void PictureWorker::deliverPosted()
{
    std::vector<std::pair<quint64, std::function<void()>>> taken;
    {
        Pool& p = pool();
        const std::lock_guard<std::mutex> hold(p.lock);
        taken.swap(m_channel->outbox);
    }
    // A delivery's signal may end the worker's life (and its owner's): the rest then go with it.
    const QPointer<PictureWorker> alive(this);
    for (const auto& [serial, deliver] : taken) {
        if (!alive)
            return;
        if (serial == 0 || serial == m_serial)
            deliver();
    }
}
