/*
 * Keeps one process-wide set of held IDs under a single mutex. tryTake() and Hold add an ID to the
 * set; release() removes it and wakes every waiter. Hold waits in 50 ms slices, so it can check
 * Cancel between waits instead of sleeping until a release.
 */
#include "core/IdGate.h"

#include "platform/Cancel.h"

#include <QSet>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace IdGate {

namespace {

std::mutex g_lock;
std::condition_variable g_released;
QSet<QString> g_held;

} // namespace

bool tryTake(const QString& id)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    if (g_held.contains(id))
        return false;
    g_held.insert(id);
    return true;
}

void release(const QString& id)
{
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        g_held.remove(id);
    }
    g_released.notify_all();
}

bool isHeld(const QString& id)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    return g_held.contains(id);
}

Hold::Hold(const QString& id) : m_id(id)
{
    std::unique_lock<std::mutex> lock(g_lock);
    while (g_held.contains(id)) {
        // A Cancel must end the wait; the holder may be a long upload.
        lock.unlock();
        Cancel::check();
        lock.lock();
        g_released.wait_for(lock, std::chrono::milliseconds(50));
    }
    g_held.insert(id);
}

Hold::~Hold()
{
    release(m_id);
}

} // namespace IdGate
