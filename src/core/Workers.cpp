#include "core/Workers.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct Count {
    std::mutex lock;
    std::condition_variable none;
    int live = 0;
};

// Never destroyed: a worker left to the exit still counts itself out.
Count& count()
{
    static Count* const c = new Count;
    return *c;
}

// Runs among the static destructors at exit, before the runtime's own exit handlers.
struct Drain {
    ~Drain()
    {
        Count& c = count();
        std::unique_lock<std::mutex> hold(c.lock);
        c.none.wait_for(hold, std::chrono::seconds(3), [&c] { return c.live == 0; });
    }
};

} // namespace

namespace Workers {

void started()
{
    static Drain drain;
    Count& c = count();
    const std::lock_guard<std::mutex> hold(c.lock);
    ++c.live;
}

void ended()
{
    Count& c = count();
    const std::lock_guard<std::mutex> hold(c.lock);
    if (--c.live == 0)
        c.none.notify_all();
}

} // namespace Workers
