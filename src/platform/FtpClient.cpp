/*
 * Forwards each FtpClient call to a session made by the network module's entry point, loaded at
 * most once per process. session() creates it on first need. Before every call it pushes in the
 * current timeouts and the calling thread's Cancel flag and threshold, so both follow the latest
 * caller. The trace setting is held here until a session exists.
 */
#include "platform/FtpClient.h"

#include "platform/Cancel.h"
#include "platform/FtpBackend.h"
#include "platform/Module.h"
#include "platform/OrvelleError.h"

#include <QFile>

namespace {

FtpClient::Timeouts g_timeouts;

struct Loaded {
    OrvelleFtpSessionEntry entry = nullptr;
    QString failure;
};

OrvelleFtpSessionEntry sessionEntry()
{
    // Initialised once as a function-local static. A load failure is kept too, so later calls
    // throw the same text without trying again.
    static const Loaded loaded = [] {
        Loaded l;
        l.entry = reinterpret_cast<OrvelleFtpSessionEntry>(
            Module::entry("orvelle_net", ORVELLE_FTP_SESSION_ENTRY, l.failure));
        return l;
    }();
    if (!loaded.entry)
        throw OrvelleError(loaded.failure);
    return loaded.entry;
}

} // namespace

FtpClient::Timeouts FtpClient::timeouts()
{
    return g_timeouts;
}

void FtpClient::setTimeoutsForTesting(const Timeouts& t)
{
    g_timeouts = t;
}

FtpClient::FtpClient() = default;
FtpClient::~FtpClient() = default; // no QUIT: the console's payload never needs one

FtpSession& FtpClient::session()
{
    if (!m_session) {
        m_session.reset(sessionEntry()());
        m_session->setTrace(m_trace);
    }
    m_session->setTimeouts(g_timeouts);
    // Read on each call because the flag is thread_local: a client used from another job's thread
    // picks up that thread's flag.
    m_session->setCancelFlag(Cancel::current(), Cancel::threshold());
    return *m_session;
}

void FtpClient::connectToHost(const QString& host, const QString& portText)
{
    session().connectToHost(host, portText);
}

void FtpClient::login()
{
    session().login();
}

void FtpClient::open(const QString& host, const QString& portText)
{
    connectToHost(host, portText);
    login();
}

void FtpClient::cwd(const QString& path)
{
    session().cwd(path);
}

QStringList FtpClient::list(const QString& command)
{
    return session().list(command);
}

void FtpClient::retrieve(const QString& name, QIODevice& out, qint64 cap)
{
    session().retrieve(name, out, cap);
}

void FtpClient::retrieveToFile(const QString& name, const QString& localPath, qint64 cap)
{
    QFile file(localPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw OrvelleError(QStringLiteral("Couldn't create %1: %2").arg(localPath, file.errorString()));
    // Only Cancelled removes the file; an OrvelleError leaves what was already written.
    try {
        retrieve(name, file, cap);
    } catch (const Cancelled&) {
        // A cancelled download leaves nothing half written behind.
        file.remove();
        throw;
    }
}

void FtpClient::store(const QString& name, const QString& localPath)
{
    session().store(name, localPath);
}

void FtpClient::storeText(const QString& name, const QString& localPath)
{
    session().storeText(name, localPath);
}

QByteArray FtpClient::textAsSent(const QByteArray& text)
{
    // As storeText reads the file: lines split after each LF; a line that doesn't end in CR LF loses
    // its last LF or CR and gets CR LF.
    QByteArray sent;
    // Leaves room for about one added CR per 16 bytes, plus a final CR LF.
    sent.reserve(text.size() + text.size() / 16 + 2);
    int from = 0;
    while (from < text.size()) {
        const int lf = text.indexOf('\n', from);
        const int end = lf < 0 ? text.size() : lf + 1;
        QByteArray line = text.mid(from, end - from);
        // E.g. "a\nb" splits into "a\n" and "b": the first becomes "a\r\n" and the last gets
        // "\r\n", giving "a\r\nb\r\n". Empty text gives nothing.
        if (!line.endsWith("\r\n")) {
            if (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            line += "\r\n";
        }
        sent += line;
        from = end;
    }
    return sent;
}

void FtpClient::dele(const QString& name)
{
    session().dele(name);
}

void FtpClient::setTrace(bool on)
{
    m_trace = on;
    if (m_session)
        m_session->setTrace(on);
}

quint16 FtpClient::port() const
{
    // With no session yet, the FTP default 21 is reported.
    return m_session ? m_session->port() : 21;
}

bool FtpClient::isConnected() const
{
    return m_session && m_session->isConnected();
}
