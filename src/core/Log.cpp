#include "core/Log.h"

#include "core/DataPaths.h"
#include "platform/PlatformText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <mutex>

namespace {

Log::Clock& logClock()
{
    static Log::Clock c;
    return c;
}

// The longest head of the description that fits kMaxDescription bytes with the ellipsis after it.
QString cut(const QString& description)
{
    // Every character takes at least one byte, so no more than this many can fit.
    const QString head = description.left(Log::kMaxDescription + 1);
    if (head.size() == description.size() && PlatformText::encodeLossy(head).size() <= Log::kMaxDescription)
        return description;
    const QString ellipsis(QChar(0x2026));
    auto fits = [&](int n) {
        return PlatformText::encodeLossy(head.left(n) + ellipsis).size() <= Log::kMaxDescription;
    };
    int lo = 0;           // fits
    int hi = head.size(); // doesn't
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid;
    }
    if (lo > 0 && head.at(lo - 1).isHighSurrogate())
        --lo;
    return head.left(lo) + ellipsis;
}

// What the description quotes from outside (a console's reply, an address from a record) must not
// start a line of its own that reads as Orvelle's: line breaks and other control characters are
// written as escapes, so one event is one line.
QString escaped(const QString& description)
{
    QString out;
    out.reserve(description.size());
    for (const QChar c : description) {
        const ushort u = c.unicode();
        if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\x{%1}").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void rotateIfFull(const QString& path)
{
    if (QFileInfo(path).size() <= Log::kMaxFile)
        return;
    const QString old = QFileInfo(path).dir().filePath(QStringLiteral("Logs.old.txt"));
    // Removed first: a rename onto an existing file fails on Windows. If the rename fails all the
    // same, the lines go on being appended.
    QFile::remove(old);
    QFile::rename(path, old);
}

} // namespace

namespace Log {

QByteArray formatLine(std::chrono::system_clock::time_point when, const QString& description, const QString& Type)
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
    qint64 secs = micros / 1000000;
    qint64 frac = micros % 1000000;
    if (frac < 0) { // before 1970: keep the fraction positive
        frac += 1000000;
        --secs;
    }
    QString stamp = QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (frac != 0)
        stamp += QStringLiteral(".%1").arg(frac, 6, 10, QLatin1Char('0'));
    const QString prefix =
        Type == QLatin1String("Warning") ? QStringLiteral("_DEV Warning: ") : QStringLiteral("_DEV ERROR: ");
    return PlatformText::encodeLossy(stamp + QStringLiteral(" | ") + prefix + cut(escaped(description))) +
           PlatformText::lineEnd();
}

void setClockForTesting(Clock c)
{
    logClock() = std::move(c);
}

} // namespace Log

void logIt(const QString& description, const QString& Type)
{
    const auto now = logClock() ? logClock()() : std::chrono::system_clock::now();
    const QByteArray line = Log::formatLine(now, description, Type);

    // Jobs log from their own threads: one line at a time, and one rotation.
    static std::mutex lock;
    const std::lock_guard<std::mutex> locked(lock);
    QFile file(DataPaths::logFile());
    // Never through a link, nor into a FIFO or a device that could block the writer.
    const QFileInfo info(DataPaths::logFile());
    const bool plain = !info.isSymLink() && (!info.exists() || info.isFile());
    bool open = false;
    if (plain) {
        rotateIfFull(DataPaths::logFile());
        open = file.open(QIODevice::WriteOnly | QIODevice::Append);
        if (!open)
            open = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    if (open && file.write(line) == line.size() && file.flush()) {
        file.close();
        return;
    }
    // The log is diagnostics only: losing the file must not stop the application. Said once, so
    // the lines on standard error are not taken for the whole log.
    static bool told = false;
    if (!told) {
        told = true;
        const QByteArray note =
            PlatformText::encodeLossy(QStringLiteral("Orvelle: %1 can't be written (%2); log lines go to standard "
                                                     "error instead.")
                                          .arg(DataPaths::logFile(), file.error() == QFileDevice::NoError
                                                                         ? QStringLiteral("it is not a plain file")
                                                                         : file.errorString())) +
            PlatformText::lineEnd();
        std::fwrite(note.constData(), 1, static_cast<size_t>(note.size()), stderr);
    }
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}
