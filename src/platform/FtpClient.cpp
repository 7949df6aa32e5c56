#include "platform/FtpClient.h"

#include "platform/OrvelleError.h"
#include "platform/TextLines.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>

#include <cstdio>

namespace {

FtpClient::Timeouts g_timeouts;

bool startsWith(const QString& reply, char digit)
{
    return !reply.isEmpty() && reply.at(0) == QLatin1Char(digit);
}

// The socket closed from the other side, as opposed to a failure or a time-out.
bool closedByPeer(const QTcpSocket& s)
{
    return s.state() == QAbstractSocket::UnconnectedState || s.error() == QAbstractSocket::RemoteHostClosedError;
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

FtpClient::~FtpClient()
{
    // No QUIT: the console's payload never needs one.
    if (m_control)
        m_control->abort();
}

bool FtpClient::isConnected() const
{
    return m_control && m_control->state() == QAbstractSocket::ConnectedState;
}

QTcpSocket& FtpClient::control()
{
    if (!m_control)
        throw OrvelleError(QStringLiteral("Not connected to the console"));
    return *m_control;
}

void FtpClient::open(const QString& host, const QString& portText)
{
    connectToHost(host, portText);
    login();
}

void FtpClient::connectToHost(const QString& host, const QString& portText)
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
    socket->connectToHost(host, m_port);
    if (!socket->waitForConnected(g_timeouts.connectMs)) {
        if (socket->error() == QAbstractSocket::SocketTimeoutError)
            throw OrvelleError(QStringLiteral("Timed out waiting for the console at %1:%2 to accept the connection")
                                   .arg(host)
                                   .arg(m_port));
        throw OrvelleError(QStringLiteral("Couldn't connect to the console at %1:%2: %3")
                               .arg(host)
                               .arg(m_port)
                               .arg(socket->errorString()));
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_control = std::move(socket);
    trace("*connect*", QStringLiteral("%1:%2").arg(host).arg(m_port));
    const QString greeting = readReply();
    if (!startsWith(greeting, '2'))
        throw FtpReplyError(greeting);
}

void FtpClient::login()
{
    QString reply = sendCommand(QStringLiteral("USER anonymous"));
    if (startsWith(reply, '3'))
        reply = sendCommand(QStringLiteral("PASS anonymous@"));
    if (startsWith(reply, '3'))
        reply = sendCommand(QStringLiteral("ACCT "));
    if (!startsWith(reply, '2'))
        throw FtpReplyError(reply);
}

void FtpClient::cwd(const QString& path)
{
    const QString reply = sendCommand(QStringLiteral("CWD ") + path);
    if (!startsWith(reply, '2'))
        throw FtpReplyError(reply);
}

QStringList FtpClient::list(const QString& command)
{
    std::unique_ptr<QTcpSocket> data;
    startTransfer(QStringLiteral("A"), command, data);
    QByteArray bytes;
    readToEnd(*data, QStringLiteral("the listing"), [&](const QByteArray& block) { bytes += block; });
    data.reset();
    finishTransfer();

    QStringList lines;
    for (const TextLines::Line& line : TextLines::split(QString::fromLatin1(bytes)))
        lines.append(line.text);
    return lines;
}

void FtpClient::retrieve(const QString& name, QIODevice& out)
{
    std::unique_ptr<QTcpSocket> data;
    startTransfer(QStringLiteral("I"), QStringLiteral("RETR ") + name, data);
    readToEnd(*data, name, [&](const QByteArray& block) {
        if (out.write(block) != block.size())
            throw OrvelleError(QStringLiteral("Couldn't write %1: %2").arg(name, out.errorString()));
    });
    data.reset();
    finishTransfer();
}

void FtpClient::readToEnd(QTcpSocket& data, const QString& what, const std::function<void(const QByteArray&)>& sink)
{
    // To the end of the data connection, even when the 2xx reply has already arrived; blocks of at
    // most 1024 bytes go to the sink as they come.
    for (;;) {
        if (data.bytesAvailable() > 0) {
            sink(data.read(kBlockSize));
            continue;
        }
        if (closedByPeer(data))
            return;
        if (!data.waitForReadyRead(g_timeouts.ioMs) && !closedByPeer(data))
            throw OrvelleError(QStringLiteral("Timed out waiting for the console to send %1").arg(what));
    }
}

void FtpClient::retrieveToFile(const QString& name, const QString& localPath)
{
    QFile file(localPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw OrvelleError(QStringLiteral("Couldn't create %1: %2").arg(localPath, file.errorString()));
    retrieve(name, file);
}

void FtpClient::store(const QString& name, const QString& localPath)
{
    upload(name, localPath, QStringLiteral("I"), [](QFile& file) { return file.read(kBlockSize); });
}

void FtpClient::storeText(const QString& name, const QString& localPath)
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

void FtpClient::upload(const QString& name, const QString& localPath, const QString& type,
                       const std::function<QByteArray(QFile&)>& next)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw OrvelleError(QStringLiteral("Couldn't open %1: %2").arg(localPath, file.errorString()));
    std::unique_ptr<QTcpSocket> data;
    startTransfer(type, QStringLiteral("STOR ") + name, data);
    for (QByteArray block = next(file); !block.isEmpty(); block = next(file))
        writeData(*data, block);
    waitForWritten(*data, 0);
    // The server takes the end of the data connection as the end of the file.
    data->disconnectFromHost();
    data.reset();
    finishTransfer();
}

QString FtpClient::sendCommand(const QString& line)
{
    // A line break or NUL inside an argument would smuggle a second command to the console.
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')) || line.contains(QChar(0)))
        throw OrvelleError(QStringLiteral("Refusing to send a command that holds a line break"));
    QTcpSocket& socket = control();
    const bool secret = line.startsWith(QLatin1String("PASS "));
    trace("*cmd*", secret ? QStringLiteral("PASS ") + QString(line.size() - 5, QLatin1Char('*')) : line);
    const QByteArray bytes = line.toLatin1() + "\r\n";
    // A command line fits the socket's send buffer: one write, no wait; waiting for the reply
    // sends anything left.
    if (socket.write(bytes) != bytes.size() || !socket.flush())
        throw OrvelleError(QStringLiteral("Couldn't send \"%1\" to the console: %2")
                               .arg(secret ? QStringLiteral("PASS") : line, socket.errorString()));
    const QString reply = readReply();
    if (startsWith(reply, '4') || startsWith(reply, '5'))
        throw FtpReplyError(reply);
    return reply;
}

QString FtpClient::readReply()
{
    QTcpSocket& socket = control();
    QString reply = QString::fromLatin1(readLine(socket, m_buffer, "a reply"));
    if (reply.size() >= 4 && reply.at(3) == QLatin1Char('-')) {
        const QString code = reply.left(3);
        for (;;) {
            const QString next = QString::fromLatin1(readLine(socket, m_buffer, "a reply"));
            reply += QLatin1Char('\n') + next;
            if (next.left(3) == code && next.mid(3, 1) != QLatin1String("-"))
                break;
        }
    }
    trace("*resp*", reply);
    if (reply.isEmpty() || reply.at(0) < QLatin1Char('1') || reply.at(0) > QLatin1Char('5'))
        throw OrvelleError(QStringLiteral("The console sent a reply that isn't FTP: %1").arg(reply.left(200)));
    return reply;
}

QByteArray FtpClient::readLine(QTcpSocket& socket, QByteArray& buffer, const char* what)
{
    for (;;) {
        const int newline = buffer.indexOf('\n');
        if (newline >= 0) {
            QByteArray line = buffer.left(newline);
            buffer.remove(0, newline + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.size() > kMaxReplyLine)
                break;
            return line;
        }
        if (buffer.size() > kMaxReplyLine)
            break;
        if (socket.bytesAvailable() > 0) {
            buffer += socket.read(kMaxReplyLine + 2);
            continue;
        }
        if (socket.state() != QAbstractSocket::ConnectedState)
            throw OrvelleError(QStringLiteral("The console closed the connection"));
        if (!socket.waitForReadyRead(g_timeouts.ioMs)) {
            if (socket.error() == QAbstractSocket::SocketTimeoutError)
                throw OrvelleError(
                    QStringLiteral("Timed out waiting for the console to send %1").arg(QLatin1String(what)));
            if (socket.bytesAvailable() == 0)
                throw OrvelleError(QStringLiteral("The console closed the connection"));
        }
    }
    throw OrvelleError(QStringLiteral("The console sent a reply line longer than %1 bytes").arg(kMaxReplyLine));
}

std::unique_ptr<QTcpSocket> FtpClient::openDataConnection()
{
    const QString reply = sendCommand(QStringLiteral("PASV"));
    static const QRegularExpression numbers(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
    const QRegularExpressionMatch m = numbers.match(reply);
    if (!reply.startsWith(QLatin1String("227")) || !m.hasMatch())
        throw FtpReplyError(reply);
    const int hi = m.captured(5).toInt();
    const int lo = m.captured(6).toInt();
    if (hi > 255 || lo > 255)
        throw OrvelleError(QStringLiteral("The console gave a bad passive port: %1").arg(reply));
    const auto port = static_cast<quint16>(hi * 256 + lo);
    // The console's own address, never the host in the reply: a reply can't send our data elsewhere.
    const QHostAddress host = control().peerAddress();
    auto data = std::make_unique<QTcpSocket>();
    data->connectToHost(host, port);
    if (!data->waitForConnected(g_timeouts.connectMs))
        throw OrvelleError(QStringLiteral("Couldn't open the data connection to %1:%2: %3")
                               .arg(host.toString())
                               .arg(port)
                               .arg(data->errorString()));
    return data;
}

QString FtpClient::startTransfer(const QString& type, const QString& command, std::unique_ptr<QTcpSocket>& data)
{
    QString reply = sendCommand(QStringLiteral("TYPE ") + type);
    if (!startsWith(reply, '2'))
        throw FtpReplyError(reply);
    // Opened before the transfer command: the console waits for it before it answers.
    data = openDataConnection();
    reply = sendCommand(command);
    if (startsWith(reply, '2')) { // some servers send a 2xx ahead of the 1xx
        reply = readReply();
        if (startsWith(reply, '4') || startsWith(reply, '5'))
            throw FtpReplyError(reply);
    }
    if (!startsWith(reply, '1'))
        throw FtpReplyError(reply);
    return reply;
}

void FtpClient::finishTransfer()
{
    const QString reply = readReply();
    if (!startsWith(reply, '2'))
        throw FtpReplyError(reply);
}

void FtpClient::writeData(QTcpSocket& data, const QByteArray& bytes)
{
    data.write(bytes);
    // Blocks queue up to a bound, so a file is not sent one round trip per 1024 bytes.
    waitForWritten(data, kMaxQueued);
}

void FtpClient::waitForWritten(QTcpSocket& data, qint64 queued)
{
    while (data.bytesToWrite() > queued) {
        if (!data.waitForBytesWritten(g_timeouts.ioMs)) {
            if (data.error() == QAbstractSocket::SocketTimeoutError)
                throw OrvelleError(QStringLiteral("Timed out sending data to the console"));
            throw OrvelleError(QStringLiteral("The data connection broke: %1").arg(data.errorString()));
        }
    }
}

void FtpClient::trace(const char* tag, const QString& text) const
{
    if (!m_trace)
        return;
    std::printf("%s '%s'\n", tag, qPrintable(text));
    std::fflush(stdout);
}
