#pragma once

#include <QString>

#include <atomic>
#include <memory>

// How far a user's Cancel reaches into the work on a job's thread. The platform wrappers read the
// level of the thread they run on, so no call below a job needs a parameter for it.
namespace Cancel {

enum Level : int {
    None = 0,
    // Stop at the next step: every wait ends now, except that a file being sent is finished, so
    // the console never keeps half a file because the user pressed a button.
    Stop = 1,
    // Stop now: every wait ends, a file being sent included (a window closing, Cancel of a connect).
    Now = 2,
};

using Flag = std::shared_ptr<std::atomic<int>>;

inline Flag makeFlag()
{
    return std::make_shared<std::atomic<int>>(None);
}

// Makes `flag` the current thread's for its lifetime.
class Scope {
public:
    explicit Scope(Flag flag);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Flag m_previous;
};

// While it lives, the current thread's work gives way to Cancel::Now only: a run that stopped
// puts back what it had replaced, and the Stop that stopped it must not stop that too.
class Shield {
public:
    Shield();
    ~Shield();
    Shield(const Shield&) = delete;
    Shield& operator=(const Shield&) = delete;

private:
    bool m_previous;
};

// The current thread's flag; null outside a job.
const std::atomic<int>* current();
// The level asked of the current thread's work.
int level();
// The level from which the current thread's work gives way: Stop, or Now under a Shield.
int threshold();

} // namespace Cancel

// The work was stopped because the user asked: not a failure to report. On purpose no
// OrvelleError nor std::exception, so the handlers that pass a failure over or show it never take
// it; only a job's own frame does.
class Cancelled {
public:
    static QString text() { return QStringLiteral("Cancelled"); }
};

namespace Cancel {
// Throws Cancelled once the level reaches `atLeast` (and the threshold).
inline void check(int atLeast = Stop)
{
    const int from = atLeast > threshold() ? atLeast : threshold();
    if (level() >= from)
        throw Cancelled();
}
} // namespace Cancel
