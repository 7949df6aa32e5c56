// The network module (orvelle_net): FtpClient's dialogue on Qt Network's sockets.

#include "platform/FtpBackend.h"

#include "platform/Cancel.h"
#include "platform/OrvelleError.h"
#include "platform/QuickAck.h"
#include "platform/TextLines.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace {

using Timeouts = FtpClient::Timeouts;
constexpr int kMaxReply = FtpClient::kMaxReply;
constexpr qint64 kMaxListing = FtpClient::kMaxListing;
constexpr int kBlockSize = FtpClient::kBlockSize;
constexpr qint64 kMaxQueued = FtpClient::kMaxQueued;

// What Qt buffers from a data connection ahead of our 1024-byte reads.
constexpr qint64 kDataReadBuffer = 64 * 1024;

// Waits are cut into slices this long, so a Cancel is seen well within a second.
constexpr int kSliceMs = 50;

bool startsWith(const QString& reply, char digit)
{
    return !reply.isEmpty() && reply.at(0) == QLatin1Char(digit);
}

// The socket closed from the other side, as opposed to a failure or a time-out.
bool closedByPeer(const QTcpSocket& s)
{
    return s.state() == QAbstractSocket::UnconnectedState || s.error() == QAbstractSocket::RemoteHostClosedError;
}

// With its length: Qt 5's fromLatin1(QByteArray) stops at a NUL, which would hide what follows.
QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

QString sizeText(qint64 bytes)
{
    if (bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// The console holds a reply back until we acknowledge the one before (QuickAck.h): every socket
// acknowledges at once, renewed after each read from the system, which Qt signals with readyRead.
void acknowledgeAtOnce(QTcpSocket& socket)
{
    QuickAck::enable(socket.socketDescriptor());
    QObject::connect(&socket, &QIODevice::readyRead, [&socket] { QuickAck::renew(socket.socketDescriptor()); });
}

// A reply quoted in a failure text, short enough for a message dialog.
QString quoted(const QString& reply)
{
    constexpr int kShown = 200;
    return reply.size() > kShown ? reply.left(kShown) + QChar(0x2026) : reply;
}

} // namespace

class QtFtpSession : public FtpSession {
public:
    ~QtFtpSession() override;

    void setTimeouts(const Timeouts& timeouts) override { m_timeouts = timeouts; }
    void setTrace(bool on) override { m_trace = on; }
    void setCancelFlag(const std::atomic<int>* flag, int from) override
    {
        m_cancel = flag;
        m_cancelFrom = from;
    }
    void connectToHost(const QString& host, const QString& portText) override;
    void login() override;
    void cwd(const QString& path) override;
    QStringList list(const QString& command) override;
    void retrieve(const QString& name, QIODevice& out, qint64 cap) override;
    void store(const QString& name, const QString& localPath) override;
    void storeText(const QString& name, const QString& localPath) override;
    void dele(const QString& name) override;
    quint16 port() const override { return m_port; }
    bool isConnected() const override;

private:
    QString sendCommand(const QString& line);
    QString readReply(const QDeadlineTimer& deadline);
    // One reply line without its line end; `budget` is what is left of the reply cap and shrinks.
    QByteArray readLine(const QDeadlineTimer& deadline, int& budget);
    // Drops the control connection (the dialogue is out of step) and throws the text.
    [[noreturn]] void fail(const QString& text);
    std::unique_ptr<QTcpSocket> openDataConnection();
    QString startTransfer(const QString& type, const QString& command, std::unique_ptr<QTcpSocket>& data);
    void finishTransfer();
    // Sends a local file with STOR, in the chunks `next` reads from it until it gives none.
    void upload(const QString& name, const QString& localPath, const QString& type,
                const std::function<QByteArray(QFile&)>& next);
    // The low-speed limit of one transfer.
    class Pace;
    void readToEnd(QTcpSocket& data, const QString& what, qint64 cap,
                   const std::function<void(const QByteArray&)>& sink);
    void writeData(QTcpSocket& data, const QByteArray& bytes, Pace& pace);
    void waitForWritten(QTcpSocket& data, qint64 queued, Pace& pace);
    void trace(const char* tag, const QString& text) const;
    QTcpSocket& control();
    // Throws Cancelled, dropping the control connection, once the Cancel level reaches the one
    // this step gives way to.
    void checkCancel();
    // Connects `socket` within `ms`, watching Cancel meanwhile; false when it failed or timed out.
    bool connectSocket(QTcpSocket& socket, const QHostAddress& address, const QString& host, quint16 port, int ms);
    // waitForReadyRead or waitForBytesWritten in slices, watching Cancel; as Qt's own call returns.
    bool waitSliced(QTcpSocket& socket, bool forWrite, int ms);

    Timeouts m_timeouts;
    const std::atomic<int>* m_cancel = nullptr;
    int m_cancelFrom = Cancel::Stop;
    // Cancel::Stop, or Cancel::Now while a file is being sent: it is finished unless the user's
    // Cancel can't wait.
    int m_cancelAt = Cancel::Stop;
    std::unique_ptr<QTcpSocket> m_control;
    QByteArray m_buffer;
    QString m_host;
    quint16 m_port = 21;
    bool m_trace = false;
};

// The low-speed limit over a sliding window: a transfer stalls once the last lowSpeedMs (counted
// from its start at first) saw fewer than lowSpeedBytes move.
class QtFtpSession::Pace {
public:
    Pace(const QString& what, bool sending, const Timeouts& timeouts)
        : m_what(what), m_sending(sending), m_timeouts(timeouts)
    {
        m_clock.start();
    }

    void moved(qint64 bytes)
    {
        if (bytes <= 0)
            return;
        m_recent.push_back({m_clock.elapsed(), bytes});
        m_sum += bytes;
        // Only the newest blocks that make up lowSpeedBytes are kept (at most that many): the
        // oldest of them is when the window last began to hold enough.
        while (m_sum - m_recent.front().second >= m_timeouts.lowSpeedBytes) {
            m_sum -= m_recent.front().second;
            m_recent.pop_front();
        }
    }
    // How long to wait for the next bytes; 0 once the transfer has stalled.
    int remainingMs() const
    {
        const qint64 enoughSince = m_sum >= m_timeouts.lowSpeedBytes ? m_recent.front().first : 0;
        return int(qMax<qint64>(0, enoughSince + m_timeouts.lowSpeedMs - m_clock.elapsed()));
    }
    QString stalled() const
    {
        return (m_sending ? QStringLiteral("The console took %1 too slowly: less than %2 in %3 s")
                          : QStringLiteral("The console sent %1 too slowly: less than %2 in %3 s"))
            .arg(m_what, sizeText(m_timeouts.lowSpeedBytes), QString::number(m_timeouts.lowSpeedMs / 1000.0));
    }

private:
    QString m_what;
    bool m_sending;
    Timeouts m_timeouts;
    QElapsedTimer m_clock;
    std::deque<std::pair<qint64, qint64>> m_recent; // (ms since the start, bytes)
    qint64 m_sum = 0;
};

QtFtpSession::~QtFtpSession()
{
    // No QUIT: the console's payload never needs one.
    if (m_control)
        m_control->abort();
}

bool QtFtpSession::isConnected() const
{
    return m_control && m_control->state() == QAbstractSocket::ConnectedState;
}

QTcpSocket& QtFtpSession::control()
{
    if (!m_control)
        throw OrvelleError(QStringLiteral("Not connected to the console"));
    return *m_control;
}

void QtFtpSession::fail(const QString& text)
{
    if (m_control) {
        m_control->abort();
        m_control.reset();
    }
    m_buffer.clear();
    throw OrvelleError(text);
}

void QtFtpSession::connectToHost(const QString& host, const QString& portText)
{
    bool ok = false;
    const qlonglong port = portText.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw OrvelleError(QStringLiteral("The port \"%1\" is not a whole number").arg(portText));
    if (port > 65535)
        throw OrvelleError(QStringLiteral("The port %1 is out of range (1 to 65535)").arg(port));
    if (port > 0)
        m_port = static_cast<quint16>(port);

    if (m_control) {
        m_control->abort();
        m_control.reset();
    }
    m_buffer.clear();
    m_host = host;
    if (host.trimmed().isEmpty())
        throw OrvelleError(QStringLiteral("No console IP address given"));

    auto socket = std::make_unique<QTcpSocket>();
    // Qt reads no further ahead than one whole reply may be long.
    socket->setReadBufferSize(kMaxReply);
    if (!connectSocket(*socket, QHostAddress(), host, m_port, m_timeouts.connectMs)) {
        if (socket->property("orvelleTimedOut").toBool())
            throw OrvelleError(QStringLiteral("Timed out waiting for the console at %1:%2 to accept the connection")
                                   .arg(host)
                                   .arg(m_port));
        const QString text = QStringLiteral("Couldn't connect to the console at %1:%2: %3")
                                 .arg(host)
                                 .arg(m_port)
                                 .arg(socket->errorString());
        if (socket->property("orvelleRefused").toBool())
            throw FtpRefusedError(text);
        throw OrvelleError(text);
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    acknowledgeAtOnce(*socket);
    m_control = std::move(socket);
    trace("*connect*", QStringLiteral("%1:%2").arg(host).arg(m_port));
    const QString greeting = readReply(QDeadlineTimer(m_timeouts.replyMs));
    if (greeting.startsWith(QLatin1String("421")))
        throw FtpRefusedError(greeting);
    if (!startsWith(greeting, '2'))
        throw FtpReplyError(greeting);
}

void QtFtpSession::login()
{
    QString reply = sendCommand(QStringLiteral("USER anonymous"));
    if (startsWith(reply, '3'))
        reply = sendCommand(QStringLiteral("PASS anonymous@"));
    if (startsWith(reply, '3'))
        reply = sendCommand(QStringLiteral("ACCT "));
    if (!startsWith(reply, '2'))
        throw FtpReplyError(reply);
}

void QtFtpSession::cwd(const QString& path)
{
    const QString reply = sendCommand(QStringLiteral("CWD ") + path);
    if (!startsWith(reply, '2'))
        throw FtpReplyError(reply);
}

void QtFtpSession::dele(const QString& name)
{
    const QString reply = sendCommand(QStringLiteral("DELE ") + name);
    if (!startsWith(reply, '2'))
        throw FtpReplyError(reply);
}

QStringList QtFtpSession::list(const QString& command)
{
    std::unique_ptr<QTcpSocket> data;
    startTransfer(QStringLiteral("A"), command, data);
    QByteArray bytes;
    readToEnd(*data, QStringLiteral("the listing"), kMaxListing, [&](const QByteArray& block) { bytes += block; });
    data.reset();
    finishTransfer();

    QStringList lines;
    for (const TextLines::Line& line : TextLines::split(latin1(bytes)))
        lines.append(line.text);
    return lines;
}

void QtFtpSession::retrieve(const QString& name, QIODevice& out, qint64 cap)
{
    std::unique_ptr<QTcpSocket> data;
    startTransfer(QStringLiteral("I"), QStringLiteral("RETR ") + name, data);
    readToEnd(*data, name, cap, [&](const QByteArray& block) {
        if (out.write(block) != block.size())
            throw OrvelleError(QStringLiteral("Couldn't write %1: %2").arg(name, out.errorString()));
    });
    data.reset();
    finishTransfer();
}

void QtFtpSession::readToEnd(QTcpSocket& data, const QString& what, qint64 cap,
                             const std::function<void(const QByteArray&)>& sink)
{
    // To the end of the data connection, even when the 2xx reply has already arrived; blocks of at
    // most 1024 bytes go to the sink as they come. Any failure here leaves the console mid-transfer,
    // so the connection goes with it.
    Pace pace(what, false, m_timeouts);
    qint64 total = 0;
    for (;;) {
        if (data.bytesAvailable() > 0) {
            const QByteArray block = data.read(kBlockSize);
            total += block.size();
            if (total > cap) {
                data.abort();
                fail(QStringLiteral("The console sent more than %1 for %2").arg(sizeText(cap), what));
            }
            try {
                sink(block);
            } catch (const OrvelleError& e) {
                data.abort();
                fail(e.text());
            }
            pace.moved(block.size());
            continue;
        }
        if (closedByPeer(data))
            return;
        const int wait = pace.remainingMs();
        if (wait == 0) {
            data.abort();
            fail(pace.stalled());
        }
        if (!waitSliced(data, false, wait) && !closedByPeer(data) &&
            data.error() != QAbstractSocket::SocketTimeoutError) {
            const QString why = data.errorString();
            data.abort();
            fail(QStringLiteral("The data connection broke: %1").arg(why));
        }
    }
}

void QtFtpSession::store(const QString& name, const QString& localPath)
{
    upload(name, localPath, QStringLiteral("I"), [](QFile& file) { return file.read(kBlockSize); });
}

void QtFtpSession::storeText(const QString& name, const QString& localPath)
{
    upload(name, localPath, QStringLiteral("A"), [](QFile& file) {
        QByteArray line = file.readLine();
        if (!line.isEmpty() && !line.endsWith("\r\n")) {
            if (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            line += "\r\n";
        }
        return line;
    });
}

void QtFtpSession::upload(const QString& name, const QString& localPath, const QString& type,
                          const std::function<QByteArray(QFile&)>& next)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw OrvelleError(QStringLiteral("Couldn't open %1: %2").arg(localPath, file.errorString()));
    checkCancel();
    // From STOR on, the console empties its file: only a Cancel that can't wait leaves it so.
    struct CancelAt {
        int& level;
        int saved;
        ~CancelAt() { level = saved; }
    } cancelAt{m_cancelAt, std::exchange(m_cancelAt, int(Cancel::Now))};
    std::unique_ptr<QTcpSocket> data;
    startTransfer(type, QStringLiteral("STOR ") + name, data);
    Pace pace(name, true, m_timeouts);
    for (QByteArray block = next(file); !block.isEmpty(); block = next(file))
        writeData(*data, block, pace);
    waitForWritten(*data, 0, pace);
    // The server takes the end of the data connection as the end of the file.
    data->disconnectFromHost();
    data.reset();
    finishTransfer();
}

QString QtFtpSession::sendCommand(const QString& line)
{
    // A line break or NUL inside an argument would smuggle a second command to the console.
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')) || line.contains(QChar(0)))
        throw OrvelleError(QStringLiteral("Refusing to send a command that holds a line break"));
    QTcpSocket& socket = control();
    const bool secret = line.startsWith(QLatin1String("PASS "));
    trace("*cmd*", secret ? QStringLiteral("PASS ") + QString(line.size() - 5, QLatin1Char('*')) : line);
    const QByteArray bytes = line.toLatin1() + "\r\n";
    // The reply's deadline counts from the command.
    const QDeadlineTimer deadline(m_timeouts.replyMs);
    // A command line fits the socket's send buffer: one write, no wait; waiting for the reply
    // sends anything left.
    if (socket.write(bytes) != bytes.size() || !socket.flush())
        throw OrvelleError(QStringLiteral("Couldn't send \"%1\" to the console: %2")
                               .arg(secret ? QStringLiteral("PASS") : line, socket.errorString()));
    const QString reply = readReply(deadline);
    if (startsWith(reply, '4') || startsWith(reply, '5'))
        throw FtpReplyError(reply);
    return reply;
}

QString QtFtpSession::readReply(const QDeadlineTimer& deadline)
{
    // All lines of one reply share one cap and one deadline: a peer that never ends a multi-line
    // reply, or drips it, is cut off.
    int budget = kMaxReply;
    QString reply = latin1(readLine(deadline, budget));
    if (reply.size() >= 4 && reply.at(3) == QLatin1Char('-')) {
        const QString code = reply.left(3);
        for (;;) {
            const QString next = latin1(readLine(deadline, budget));
            reply += QLatin1Char('\n') + next;
            if (next.left(3) == code && next.mid(3, 1) != QLatin1String("-"))
                break;
        }
    }
    trace("*resp*", reply);
    if (reply.isEmpty() || reply.at(0) < QLatin1Char('1') || reply.at(0) > QLatin1Char('5'))
        throw OrvelleError(QStringLiteral("The console sent a reply that isn't FTP: %1").arg(quoted(reply)));
    return reply;
}

QByteArray QtFtpSession::readLine(const QDeadlineTimer& deadline, int& budget)
{
    QTcpSocket& socket = control();
    const QString tooLong = QStringLiteral("The console's reply is too long");
    for (;;) {
        const int newline = m_buffer.indexOf('\n');
        if (newline >= 0) {
            if (newline + 1 > budget)
                fail(tooLong);
            budget -= newline + 1;
            QByteArray line = m_buffer.left(newline);
            m_buffer.remove(0, newline + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            return line;
        }
        if (m_buffer.size() >= budget)
            fail(tooLong);
        if (socket.bytesAvailable() > 0) {
            // What is there, not kMaxReply: read(n) sets aside n bytes whatever comes.
            m_buffer += socket.read(qMin<qint64>(socket.bytesAvailable(), kMaxReply));
            continue;
        }
        if (socket.state() != QAbstractSocket::ConnectedState)
            fail(QStringLiteral("The console closed the connection"));
        const QString timedOut = QStringLiteral("Timed out waiting for the console to send a reply");
        if (deadline.hasExpired())
            fail(timedOut);
        if (!waitSliced(socket, false, int(qMax<qint64>(1, deadline.remainingTime())))) {
            if (socket.error() == QAbstractSocket::SocketTimeoutError)
                fail(timedOut);
            if (socket.bytesAvailable() == 0)
                fail(QStringLiteral("The console closed the connection"));
        }
    }
}

std::unique_ptr<QTcpSocket> QtFtpSession::openDataConnection()
{
    const QString reply = sendCommand(QStringLiteral("PASV"));
    if (!reply.startsWith(QLatin1String("227")))
        throw FtpReplyError(reply);
    // The numbers come from the reply's last line only, each a whole number from 0 to 255: a group
    // on an earlier line, or one that would overflow into another value, is refused.
    static const QRegularExpression numbers(
        QStringLiteral("(?<![0-9])([0-9]+),([0-9]+),([0-9]+),([0-9]+),([0-9]+),([0-9]+)(?![0-9])"));
    const QRegularExpressionMatch m = numbers.match(reply.section(QLatin1Char('\n'), -1));
    int value[6] = {};
    bool usable = m.hasMatch();
    for (int i = 0; usable && i < 6; ++i) {
        const QString digits = m.captured(i + 1);
        value[i] = digits.size() <= 3 ? digits.toInt() : 256;
        usable = value[i] <= 255;
    }
    if (!usable)
        throw OrvelleError(
            QStringLiteral("The console's passive mode reply gives no usable port: %1").arg(quoted(reply)));
    const auto port = static_cast<quint16>(value[4] * 256 + value[5]);
    // The console's own address, never the host in the reply: a reply can't send our data elsewhere.
    const QHostAddress host = control().peerAddress();
    auto data = std::make_unique<QTcpSocket>();
    data->setReadBufferSize(kDataReadBuffer);
    if (!connectSocket(*data, host, QString(), port, m_timeouts.connectMs))
        throw OrvelleError(QStringLiteral("Couldn't open the data connection to %1:%2: %3")
                               .arg(host.toString())
                               .arg(port)
                               .arg(data->errorString()));
    acknowledgeAtOnce(*data);
    return data;
}

QString QtFtpSession::startTransfer(const QString& type, const QString& command, std::unique_ptr<QTcpSocket>& data)
{
    QString reply = sendCommand(QStringLiteral("TYPE ") + type);
    if (!startsWith(reply, '2'))
        throw FtpReplyError(reply);
    // Opened before the transfer command: the console waits for it before it answers.
    data = openDataConnection();
    reply = sendCommand(command);
    if (startsWith(reply, '2')) { // some servers send a 2xx ahead of the 1xx
        reply = readReply(QDeadlineTimer(m_timeouts.replyMs));
        if (startsWith(reply, '4') || startsWith(reply, '5'))
            throw FtpReplyError(reply);
    }
    if (!startsWith(reply, '1'))
        throw FtpReplyError(reply);
    return reply;
}

void QtFtpSession::finishTransfer()
{
    // Counted from the end of the data, which is when the console sends it.
    const QString reply = readReply(QDeadlineTimer(m_timeouts.replyMs));
    if (!startsWith(reply, '2'))
        throw FtpReplyError(reply, FtpReplyError::When::AfterStart);
}

void QtFtpSession::writeData(QTcpSocket& data, const QByteArray& bytes, Pace& pace)
{
    data.write(bytes);
    // Blocks queue up to a bound, so a file is not sent one round trip per 1024 bytes.
    waitForWritten(data, kMaxQueued, pace);
}

void QtFtpSession::waitForWritten(QTcpSocket& data, qint64 queued, Pace& pace)
{
    while (data.bytesToWrite() > queued) {
        const qint64 before = data.bytesToWrite();
        const int wait = pace.remainingMs();
        if (wait == 0) {
            data.abort();
            fail(pace.stalled());
        }
        if (!waitSliced(data, true, wait) && data.error() != QAbstractSocket::SocketTimeoutError) {
            const QString why = data.errorString();
            data.abort();
            fail(QStringLiteral("The data connection broke: %1").arg(why));
        }
        pace.moved(before - data.bytesToWrite());
    }
}

void QtFtpSession::checkCancel()
{
    if (!m_cancel || m_cancel->load() < std::max(m_cancelAt, m_cancelFrom))
        return;
    if (m_control) {
        m_control->abort();
        m_control.reset();
    }
    m_buffer.clear();
    trace("*cancel*", QString());
    throw Cancelled();
}

bool QtFtpSession::connectSocket(QTcpSocket& socket, const QHostAddress& address, const QString& host, quint16 port,
                                 int ms)
{
    // Qt's waitForConnected gives the attempt up when it times out, so it can't be cut into slices:
    // a local event loop waits for the answer while a timer watches Cancel and the deadline.
    checkCancel();
    QEventLoop loop;
    QObject::connect(&socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    const QDeadlineTimer deadline(ms);
    bool timedOut = false;
    bool cancelled = false;
    QTimer watch;
    watch.setInterval(kSliceMs);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        cancelled = m_cancel && m_cancel->load() >= std::max(m_cancelAt, m_cancelFrom);
        timedOut = deadline.hasExpired();
        if (cancelled || timedOut)
            loop.quit();
    });
    watch.start();
    if (address.isNull())
        socket.connectToHost(host, port);
    else
        socket.connectToHost(address, port);
    if (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (socket.state() == QAbstractSocket::ConnectedState)
        return true;
    socket.setProperty("orvelleRefused", socket.error() == QAbstractSocket::ConnectionRefusedError);
    socket.abort();
    if (cancelled)
        checkCancel();
    if (timedOut)
        socket.setProperty("orvelleTimedOut", true);
    return false;
}

bool QtFtpSession::waitSliced(QTcpSocket& socket, bool forWrite, int ms)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        checkCancel();
        const int slice = int(qBound<qint64>(0, deadline.remainingTime(), kSliceMs));
        if (forWrite ? socket.waitForBytesWritten(slice) : socket.waitForReadyRead(slice))
            return true;
        if (socket.error() != QAbstractSocket::SocketTimeoutError || deadline.hasExpired())
            return false;
    }
}

void QtFtpSession::trace(const char* tag, const QString& text) const
{
    if (!m_trace)
        return;
    std::printf("%s '%s'\n", tag, qPrintable(text));
    std::fflush(stdout);
}

extern "C" Q_DECL_EXPORT FtpSession* orvelleFtpSession()
{
    return new QtFtpSession;
}
