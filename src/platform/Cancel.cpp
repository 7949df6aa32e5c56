/*
 * Keeps each thread's cancel flag and shield state in thread_local variables. Scope and Shield
 * swap their value in and put the old one back when destroyed, so they nest.
 */
#include "platform/Cancel.h"

#include <utility>

namespace Cancel {

namespace {
thread_local Flag t_flag;
thread_local bool t_shielded = false;
} // namespace

Shield::Shield() : m_previous(std::exchange(t_shielded, true)) {}

Shield::~Shield()
{
    t_shielded = m_previous;
}

int threshold()
{
    return t_shielded ? Now : Stop;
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
