#pragma once

// Shared by the benchmark programs that drive Orvelle's windows: a working folder laid out as the
// application expects (the tests' own), and this process's memory figures.

#include "support/TestDataDir.h"

#include <cstdio>
#include <cstring>

namespace Bench {

// A line of /proc/self/status in KiB ("VmHWM" is the peak resident set, "VmRSS" the current one);
// -1 when it can't be read.
inline long statusKib(const char* key)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
            value = std::strtol(line + n + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// The tests' fresh data folder (it becomes the working folder), with a pref.ini that points at
// the console on 127.0.0.1:port; false when it can't be laid out.
inline bool layOut(TestDataDir& folder, const QString& port)
{
    if (!folder.isValid())
        return false;
    folder.write(QStringLiteral("Data/Pref/pref.ini"), ("F:DejaVu Sans\nP:" + port + "\nIP:127.0.0.1\nIPath:" +
                                                        folder.path() + "\nDPath:" + folder.path() + "\nHB:False")
                                                           .toUtf8());
    return true;
}

} // namespace Bench
