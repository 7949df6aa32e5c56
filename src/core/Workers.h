#pragma once

// The detached worker threads of previews and panels, counted so the process can let them finish
// before it exits: a thread still ending while the runtime tears down (or a leak checker stops
// every thread) is a crash waiting to happen. The wait is bounded: a worker in a long decode is
// left to the exit.
namespace Workers {

// Before a worker's thread is started.
void started();
// As the worker's thread function returns.
void ended();

// Ends a worker's count when its thread function returns, however it returns.
struct Ending {
    Ending() = default;
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;
    ~Ending() { ended(); }
};

} // namespace Workers
