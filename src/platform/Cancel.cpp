#include "platform/Cancel.h"

#include <utility>

namespace Cancel {

namespace {
thread_local Flag t_flag;
}

Scope::Scope(Flag flag) : m_previous(std::exchange(t_flag, std::move(flag))) {}

Scope::~Scope()
{
    t_flag = std::move(m_previous);
}

const std::atomic<int>* current()
{
    return t_flag.get();
}

int level()
{
    return t_flag ? t_flag->load() : None;
}

} // namespace Cancel
