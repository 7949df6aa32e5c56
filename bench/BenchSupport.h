#pragma once

// Shared by the benchmark programs that drive Orvelle's windows: a working folder laid out as the
// application expects, and this process's memory figures.

#include "shell/DataPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

// A temporary working folder holding the shipped assets, the empty cache folders and a pref.ini
// that points at the console on 127.0.0.1:port. It becomes the working folder for DataPaths.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& port)
    {
        const QString data = m_dir.path() + QStringLiteral("/Data");
        m_ok = m_dir.isValid() && copyAssets(QStringLiteral(ORVELLE_SOURCE_DIR "/Data/Pref"), data + "/Pref") &&
               QDir().mkpath(data + QStringLiteral("/prxUserMeta/Tarnhold/metadata")) &&
               QDir().mkpath(data + QStringLiteral("/prxUserMeta/Tarnhold/metaprodata"));
        if (!m_ok)
            return;
        QFile pref(data + QStringLiteral("/Pref/pref.ini"));
        const QByteArray text = ("F:DejaVu Sans\nP:" + port + "\nIP:127.0.0.1\nIPath:" + m_dir.path() +
                                 "\nDPath:" + m_dir.path() + "\nHB:False")
                                    .toUtf8();
        m_ok = pref.open(QIODevice::WriteOnly | QIODevice::Truncate) && pref.write(text) == text.size();
        pref.close();
        m_ok = m_ok && QDir::setCurrent(m_dir.path());
        DataPaths::init();
    }

    bool isValid() const { return m_ok; }
    QString path() const { return m_dir.path(); }

private:
    // The assets only: a developer's own pref.ini next to them is replaced above anyway.
    static bool copyAssets(const QString& from, const QString& to)
    {
        if (!QDir().mkpath(to))
            return false;
        for (const QString& name : QDir(from).entryList(QDir::Files)) {
            if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
                return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    bool m_ok = false;
};

} // namespace Bench
