/*
 * Replaces a file only once it is whole: open() creates a hidden aside file in the target's
 * folder, every write to it is checked, and commit() flushes it, syncs it when Durable, compares
 * sizes, renames it onto the target and syncs the folder. Calls run in the order open, writes,
 * then commit or cancel; the destructor drops an uncommitted aside file. The static write() and
 * copy() wrap that sequence. A process-wide test budget, shared by every instance, makes writes
 * past it fail as a full disk, and a counter tallies the bytes written.
 */
#include "core/WholeFile.h"

#include "core/DataPaths.h"
#include "platform/OrvelleError.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>

#include <atomic>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Bytes left on the test disk for all instances together; -1 means no limit. Atomic because
// writers on several threads draw on it.
std::atomic<qint64> g_space{-1};
std::atomic<qint64> g_written{0};

// Part of every aside name; isAsideName()'s pattern must keep matching the names open() builds.
const QString kAsideMark = QStringLiteral(".orvelle-");

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Takes up to `len` bytes of the test disk; how many were granted.
qint64 takeSpace(qint64 len)
{
    // On a failed exchange compare_exchange_weak reloads left, so the loop retries with the
    // current value. Example: left 100, len 250 grants 100 and leaves 0; the next call is granted
    // 0.
    qint64 left = g_space.load();
    for (;;) {
        if (left < 0)
            return len;
        const qint64 granted = qMin(left, len);
        if (g_space.compare_exchange_weak(left, left - granted))
            return granted;
    }
}

bool syncToDisk(QFile& file)
{
#ifdef Q_OS_WIN
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())));
#else
    return ::fsync(file.handle()) == 0;
#endif
}

bool replace(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
    // rename() replaces an existing target in one step, so a reader sees either the old file or
    // the new one.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

} // namespace

WholeFile::WholeFile(const QString& path, Sync sync) : m_path(path), m_sync(sync) {}

WholeFile::~WholeFile()
{
    drop();
}

bool WholeFile::open(OpenMode mode)
{
    // Only a single open, write-only, is accepted; ReadOnly is refused because readData always
    // fails.
    if (isOpen() || !(mode & WriteOnly) || (mode & ReadOnly)) {
        setErrorString(QStringLiteral("can only be opened once, to write"));
        return false;
    }
    const QFileInfo target(m_path);
    if (target.isSymLink()) {
        // A link would be replaced, never written through: say so rather than cut it silently.
        setErrorString(QStringLiteral("it is a symbolic link"));
        return false;
    }
    try {
        // A folder of the data folder that is a link would take the file out of it.
        DataPaths::requirePlain(target.absolutePath());
    } catch (const OrvelleError& e) {
        setErrorString(e.text());
        return false;
    }
    const QString folder = target.absolutePath() + QLatin1Char('/');
    for (int tries = 0; tries < 16; ++tries) {
        // The suffix is a hex number below 0x1000000, so 1 to 6 digits, as isAsideName() expects.
        // Example: target "prefs.dat" with suffix "a3f" gives ".prefs.dat.orvelle-a3f".
        const QString suffix = QString::number(QRandomGenerator::global()->generate() % 0x1000000u, 16);
        m_aside.setFileName(folder + QLatin1Char('.') + target.fileName() + kAsideMark + suffix);
        // Unbuffered: each write reaches the system at once, so its failure is seen where it happens.
        if (m_aside.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        // Only a name clash (the file already exists) is retried with a new suffix; any other
        // error ends the open at once.
        if (m_aside.error() != QFileDevice::OpenError || !QFileInfo::exists(m_aside.fileName())) {
            setErrorString(m_aside.errorString());
            return false;
        }
    }
    // All 16 names clashed.
    if (!m_aside.isOpen()) {
        setErrorString(m_aside.errorString());
        return false;
    }
    m_written = 0;
    m_error.clear();
    // Unbuffered so each QIODevice::write reaches writeData at once, and a failure shows up in
    // that call.
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 WholeFile::writeData(const char* data, qint64 len)
{
    // After the first failure every later write fails too, and commit() reports that first reason.
    if (!m_error.isEmpty())
        return -1;
    const qint64 granted = takeSpace(len);
    // A short write is followed by another, which says why (a full disk, a quota, a size limit).
    qint64 done = 0;
    qint64 last = 0;
    // Loops over partial writes. Example: len 100 written as 60 then 40 gives done 100; a write
    // returning 0 stops the loop as a short write.
    while (done < granted) {
        last = m_aside.write(data + done, granted - done);
        if (last <= 0)
            break;
        done += last;
    }
    m_written += done;
    g_written += done;
    // Order of reasons: a system write error first, then a shortfall of the test budget reported
    // as a full disk, then a short write with no error.
    if (last < 0)
        m_error = m_aside.errorString();
    else if (granted < len)
        m_error = systemText(ENOSPC);
    else if (done != len)
        m_error = QStringLiteral("only %1 of %2 bytes were written").arg(done).arg(len);
    if (!m_error.isEmpty()) {
        setErrorString(m_error);
        return -1;
    }
    return done;
}

void WholeFile::fail(const QString& reason)
{
    // errno is read first, before drop() can change it.
    const int code = errno;
    // A blank reason or Qt's generic "Unknown error" is replaced by the system text for errno, or
    // for EIO when errno is 0.
    const QString why =
        reason.trimmed().isEmpty() || reason == QLatin1String("Unknown error") ? systemText(code ? code : EIO) : reason;
    drop();
    setErrorString(why);
    throw OrvelleError(failure(m_path, why));
}

void WholeFile::commit()
{
    // Order matters: the size is checked only after flush and sync, and the rename comes last, so
    // a failure at any step leaves the previous file untouched.
    if (!m_aside.isOpen())
        fail(errorString().isEmpty() ? QStringLiteral("it was not opened") : errorString());
    if (!m_error.isEmpty())
        fail(m_error);
    if (!m_aside.flush())
        fail(m_aside.errorString());
    if (m_sync == Durable && !syncToDisk(m_aside))
        fail(systemText(errno));
    // The system's own count, not ours: what a reader would get.
    if (m_aside.size() != m_written)
        fail(QStringLiteral("%1 of %2 bytes reached the disk").arg(m_aside.size()).arg(m_written));
    // Both are closed before the rename, since the aside handle must not stay open on the renamed
    // file.
    m_aside.close();
    QIODevice::close();
    if (!replace(m_aside.fileName(), m_path))
        fail(systemText(errno));
    m_aside.setFileName(QString()); // in place: nothing to drop
    const QFileInfo placed(m_path);
    // The aside name is already cleared here, so this failure throws without drop(): the new file
    // is in place.
    if (placed.isSymLink() || placed.size() != m_written)
        throw OrvelleError(failure(m_path, QStringLiteral("it holds %1 bytes rather than %2 after it was put in place")
                                               .arg(placed.size())
                                               .arg(m_written)));
    // Syncs the folder so the rename itself survives a power cut.
    if (m_sync == Durable)
        syncFolder(placed.absolutePath());
}

void WholeFile::cancel()
{
    drop();
}

void WholeFile::drop()
{
    if (m_aside.isOpen())
        m_aside.close();
    // Clearing the name makes a second call, such as the destructor's after cancel(), remove
    // nothing more.
    if (!m_aside.fileName().isEmpty()) {
        QFile::remove(m_aside.fileName());
        m_aside.setFileName(QString());
    }
    if (isOpen())
        QIODevice::close();
}

void WholeFile::write(const QString& path, const QByteArray& bytes, Sync sync)
{
    WholeFile out(path, sync);
    if (!out.open(QIODevice::WriteOnly))
        throw OrvelleError(failure(path, out.errorString()));
    // QIODevice:: is spelled out because the static write() hides the inherited overloads.
    if (out.QIODevice::write(bytes) != bytes.size())
        out.fail(out.errorString());
    out.commit();
}

void WholeFile::copy(const QString& source, const QString& target, Sync sync)
{
    const QFileInfo from(source);
    // canonicalFilePath() is empty for a target that doesn't exist, so only an existing file
    // reached by both paths matches.
    if (from.exists() && from.canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        throw OrvelleError(QStringLiteral("%1 can't be copied onto itself").arg(source));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw OrvelleError(QStringLiteral("Couldn't read %1: %2").arg(source, in.errorString()));
    const qint64 expected = in.size();
    WholeFile out(target, sync);
    if (!out.open(QIODevice::WriteOnly))
        throw OrvelleError(failure(target, out.errorString()));
    constexpr qint64 kChunk = 64 * 1024;
    QByteArray chunk(int(kChunk), Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 got = in.read(chunk.data(), kChunk);
        if (got < 0)
            throw OrvelleError(QStringLiteral("Couldn't read %1: %2").arg(source, in.errorString()));
        if (got == 0)
            break;
        if (out.QIODevice::write(chunk.constData(), got) != got)
            out.fail(out.errorString());
        copied += got;
    }
    // A source that gives fewer bytes than its size said fails; extra bytes are kept.
    if (copied < expected)
        throw OrvelleError(
            QStringLiteral("Couldn't read %1: only %2 of its %3 bytes came").arg(source).arg(copied).arg(expected));
    out.commit();
}

void WholeFile::syncFolder(const QString& folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // best effort: some file systems can't sync a folder, and say so
        ::close(fd);
    }
#else
    Q_UNUSED(folder)
#endif
}

qint64 WholeFile::freeSpace(const QString& folder)
{
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Walks up to the nearest existing parent, stopping at the root, whose path() is itself.
    // Example: "/a/b/c" with only "/a" existing gives "/a".
    while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).path())
        existing = QFileInfo(existing).path();
    qint64 free = QStorageInfo(existing).bytesAvailable();
    const qint64 test = g_space.load();
    // The test budget wins when it is smaller or when the real figure is unknown (negative).
    if (test >= 0 && (free < 0 || test < free))
        free = test;
    return free;
}

bool WholeFile::isAsideName(const QString& fileName)
{
    static const QRegularExpression aside(QStringLiteral("^\\..+\\.orvelle-[0-9a-f]{1,6}$"));
    return aside.match(fileName).hasMatch();
}

QString WholeFile::failure(const QString& path, const QString& reason)
{
    return QStringLiteral("Couldn't write %1: %2").arg(path, reason);
}

void WholeFile::setSpaceForTesting(qint64 bytes)
{
    // Also resets the written count, so writtenForTesting() counts from this call.
    g_space = bytes;
    g_written = 0;
}

qint64 WholeFile::writtenForTesting()
{
    return g_written.load();
}
