#pragma once

#include "core/Job.h"

#include <functional>
#include <utility>

// A job whose work is one function: for short pieces (a rename) that report only how they ended.
class TaskJob : public Job {
    Q_OBJECT
public:
    explicit TaskJob(std::function<void()> work, QObject* parent = nullptr) : Job(parent), m_work(std::move(work)) {}
    ~TaskJob() override { stopAndWait(); }

protected:
    void run() override { m_work(); }

private:
    std::function<void()> m_work;
};
