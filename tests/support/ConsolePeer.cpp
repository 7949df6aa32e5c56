/*
 * Starts a Python FTP peer over a copied console tree in its own temporary folder, then reads back
 * that tree and the peer's command log for a test. console_tree.py builds each preset once per
 * test process into a static cache, and every peer copies from there. The constructor launches the
 * script chosen by Kind and waits up to 10 s for its READY line, preceded by an HTTP line for the
 * console emulation. On any failure it sets m_error and leaves m_port at zero, which is what
 * isReady() checks. logLines parses the log into numbered lines for commands() and
 * commandsByConnection().
 */
#include "support/ConsolePeer.h"
#include "support/TestDataDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTcpServer>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
// The fixtures folder is fixed at build time by the ORVELLE_FIXTURES_DIR definition.
const QString kFixtures = QStringLiteral(ORVELLE_FIXTURES_DIR);
// How long the constructor waits for the peer to report that it listens.
constexpr int kStartMs = 10000;
// The standard tree takes about half a second, the many preset with a large count longer.
constexpr int kBuildMs = 120000;

// The command log the peer is told to write through --log.
QString logPath(const QTemporaryDir& dir)
{
    return dir.path() + QStringLiteral("/commands.log");
}

// Drawing a tree's images is the slow part of starting a peer, so a test process builds each
// preset once (root/ and http/ below the returned folder) and every peer gets a copy.
QString builtPreset(const QString& preset, QString* error)
{
    // Both statics last for the whole test process: the cache folder lives until exit, and built
    // maps each preset to its folder. Only successful builds are recorded, so a preset that failed
    // is built again by the next peer that asks for it.
    static QTemporaryDir cache;
    static QHash<QString, QString> built;
    if (built.contains(preset))
        return built.value(preset);
    const QString dir = cache.path() + QLatin1Char('/') + preset;
    QProcess build;
    // Merging the channels lets a failure message carry both the script's output and its errors.
    build.setProcessChannelMode(QProcess::MergedChannels);
    build.start(kPython, {kFixtures + QStringLiteral("/console_tree.py"), QStringLiteral("--preset"), preset,
                          dir + QStringLiteral("/root"), QStringLiteral("--http-dir"), dir + QStringLiteral("/http")});
    // An unusable cache, a build still running after 120 s, a crash or a nonzero exit all count as
    // failure. The error text ends with QProcess's errorString.
    if (!cache.isValid() || !build.waitForFinished(kBuildMs) || build.exitStatus() != QProcess::NormalExit ||
        build.exitCode() != 0) {
        *error = QStringLiteral("console_tree.py --preset %1 failed: %2")
                     .arg(preset, QString::fromUtf8(build.readAll()) + build.errorString());
        return QString();
    }
    built.insert(preset, dir);
    return dir;
}

} // namespace

ConsolePeer::ConsolePeer(const QString& preset, const QStringList& faults, Kind kind)
{
    // root() lies inside this peer's own temporary folder, which QTemporaryDir removes with the
    // peer.
    if (!m_dir.isValid() || !QDir().mkpath(root())) {
        m_error = QStringLiteral("can't make a temporary folder");
        return;
    }
    // An empty preset leaves the root empty.
    if (!preset.isEmpty()) {
        const QString built = builtPreset(preset, &m_error);
        if (built.isEmpty())
            return;
        if (!copyTree(built + QStringLiteral("/root"), root()) ||
            !copyTree(built + QStringLiteral("/http"), httpDir())) {
            m_error = QStringLiteral("can't copy the %1 tree").arg(preset);
            return;
        }
    }

    // Kind chooses the script: the console emulation or the standard server.
    const QString script = kind == Console ? QStringLiteral("console_ftpd.py") : QStringLiteral("pyftpd_peer.py");
    QStringList args{kFixtures + QLatin1Char('/') + script, QStringLiteral("--root"), root(), QStringLiteral("--log"),
                     logPath(m_dir)};
    // The emulation serves the original avatars too, and the tree's profile records point there.
    if (kind == Console) {
        // The HTTP folder is made even when no preset filled it.
        if (!QDir().mkpath(httpDir())) {
            m_error = QStringLiteral("can't make a temporary folder");
            return;
        }
        // Passing the release file path lets the emulation notice when release() creates that
        // file.
        args << QStringLiteral("--http") << httpDir() << QStringLiteral("--release-file") << releasePath();
    }
    // A file, not a pipe nobody reads: a peer that prints a lot (tracebacks) must not block on it.
    const QString errors = m_dir.path() + QStringLiteral("/stderr.txt");
    m_process.setStandardErrorFile(errors);
    // The fault switches follow the fixed arguments.
    m_process.start(kPython, args + faults);

    // The peer prints "READY <port>" once it listens, after "HTTP <base address>" when it serves
    // HTTP too; anything else on stdout is a fault.
    QByteArray out;
    const QDeadlineTimer deadline(kStartMs);
    // Output is complete once READY is followed by a newline, so the port number is read whole.
    const auto complete = [&out] {
        const int ready = out.indexOf("READY ");
        return ready >= 0 && out.indexOf('\n', ready) >= 0;
    };
    // Reads until the output is complete, the deadline passes or the process exits. The
    // bytesAvailable check also catches output that arrived while waitForReadyRead returned false.
    while (!complete() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
        if (m_process.waitForReadyRead(int(deadline.remainingTime())) || m_process.bytesAvailable())
            out += m_process.readAllStandardOutput();
    // For example, console output of HTTP <base> then READY 4021 splits into two lines; the first
    // becomes the HTTP base and the second is parsed alone. Any other count of lines leaves line
    // empty, and the start fails.
    QList<QByteArray> lines = out.trimmed().split('\n');
    QString http;
    if (lines.size() == 2 && lines.first().startsWith("HTTP ") && kind == Console)
        http = QString::fromUtf8(lines.takeFirst().mid(5).trimmed());
    const QByteArray line = lines.size() == 1 ? lines.first().trimmed() : QByteArray();
    bool ok = false;
    // READY 4021 gives 4021 from mid(6); anything that is not a number leaves ok false.
    const uint port = line.startsWith("READY ") ? line.mid(6).toUInt(&ok) : 0;
    // The port must fit 16 bits, and an HTTP line must appear exactly when the peer is the console
    // emulation.
    if (ok && port > 0 && port <= 0xFFFF && http.isEmpty() == (kind != Console)) {
        m_port = quint16(port);
        m_httpBase = http;
        return;
    }
    // A short wait lets a dying process finish, so its stderr file is complete for the message.
    m_process.waitForFinished(500);
    QFile errorFile(errors);
    const QByteArray errorText = errorFile.open(QIODevice::ReadOnly) ? errorFile.readAll().trimmed() : QByteArray();
    // Tells a peer that exited apart from one still running but silent.
    const QString what = m_process.state() == QProcess::NotRunning
                             ? QStringLiteral("stopped before it listened")
                             : QStringLiteral("was not listening after %1 ms").arg(kStartMs);
    m_error = QStringLiteral("%1 %2 (stdout: \"%3\", stderr: \"%4\")")
                  .arg(script, what, QString::fromUtf8(out), QString::fromUtf8(errorText));
}

ConsolePeer::~ConsolePeer()
{
    // There is nothing to stop when the process never started or has already exited.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks the peer to stop, then kills it if it is still running after 3 s.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QByteArray ConsolePeer::read(const QString& rel) const
{
    // A missing file reads as empty, the same as an empty file.
    QFile f(file(rel));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QMap<QString, QByteArray> ConsolePeer::folderBytes(const QString& rel) const
{
    QMap<QString, QByteArray> bytes;
    // Names are appended to rel directly, so rel must end with a slash.
    for (const QString& name : QDir(file(rel)).entryList(QDir::Files))
        bytes.insert(name, read(rel + name));
    return bytes;
}

QList<QPair<int, QString>> ConsolePeer::logLines() const
{
    QList<QPair<int, QString>> lines;
    QFile f(logPath(m_dir));
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    // Split on LF only: a command line may itself hold a stray CR.
    const QList<QByteArray> raw = f.readAll().split('\n');
    for (const QByteArray& l : raw) {
        // Each log line is a connection number, a space and the command. Lines with no space after
        // a first character are skipped, such as the empty one after the final newline. A prefix
        // that is not a number becomes connection 0.
        const int space = l.indexOf(' ');
        if (space <= 0)
            continue;
        lines.append({l.left(space).toInt(), QString::fromUtf8(l.mid(space + 1))});
    }
    return lines;
}

QStringList ConsolePeer::commands() const
{
    QStringList out;
    for (const auto& l : logLines())
        out.append(l.second);
    return out;
}

QList<QStringList> ConsolePeer::commandsByConnection() const
{
    QList<QStringList> out;
    for (const auto& l : logLines()) {
        // Connections count from 1; lines numbered 0 stay in commands() but are left out here.
        if (l.first < 1)
            continue;
        // Pads missing connections with empty lists: a first line from connection 3 adds lists for
        // connections 1 and 2 before its own.
        while (out.size() < l.first)
            out.append(QStringList());
        out[l.first - 1].append(l.second);
    }
    return out;
}

QString ConsolePeer::closedPort()
{
    // Listening without a port lets the system pick a free loopback port, which is closed again
    // before the number is returned.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const QString port = QString::number(server.serverPort());
    server.close();
    return port;
}

QString ConsolePeer::releasePath() const
{
    return m_dir.path() + QStringLiteral("/release");
}

void ConsolePeer::release() const
{
    // Opening the file for writing creates it, and the file's existence is the release signal;
    // nothing is written into it.
    QFile file(releasePath());
    if (!file.open(QIODevice::WriteOnly))
        qWarning("ConsolePeer: can't write %s", qPrintable(releasePath()));
}
