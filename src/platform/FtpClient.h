#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/OrvelleError.h"

class QFile;
class QIODevice;
class QTcpSocket;

// The console answered with a reply that ends the step; the text is the reply as sent. The code
// tells a refusal ("550: no such file") from a failure of the connection.
class FtpReplyError : public OrvelleError {
public:
    explicit FtpReplyError(const QString& reply) : OrvelleError(reply) {}
    // The reply's three-digit code, or 0 when the reply doesn't start with one.
    int code() const
    {
        bool ok = false;
        const int c = text().left(3).toInt(&ok);
        return ok && text().size() >= 3 ? c : 0;
    }
};

// A blocking FTP client for the console's payload. What the console sees is fixed: an anonymous
// USER/PASS(/ACCT) login, CWD with the path as given, TYPE and PASV before every transfer with the
// data connection opened before the transfer command, and never a QUIT. Every failure throws
// OrvelleError; an FTP error reply throws FtpReplyError carrying the server's own reply text.
class FtpClient {
public:
    // How long to wait before giving up on a console that stops answering.
    struct Timeouts {
        int connectMs = 10000;
        int ioMs = 30000;
    };
    static Timeouts timeouts();
    // Used for testing: shorter waits.
    static void setTimeoutsForTesting(const Timeouts& t);

    // Longest reply line accepted, so a misbehaving peer can't make us buffer without end.
    static constexpr int kMaxReplyLine = 8192;
    static constexpr int kBlockSize = 1024;
    static constexpr qint64 kMaxQueued = 64 * 1024;

    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Opens a new control connection (dropping any earlier one without QUIT) and reads the
    // greeting. The port text becomes a number now: 0 or a negative number keeps the last
    // positive port this object was given (21 at first).
    void connectToHost(const QString& host, const QString& portText);
    // USER anonymous, then PASS and ACCT as the server asks.
    void login();
    // connectToHost + login.
    void open(const QString& host, const QString& portText);

    void cwd(const QString& path);
    // TYPE A, PASV, then `command` ("LIST " or "LIST"); lines split on CR LF, LF or CR, Latin-1.
    QStringList list(const QString& command);
    // TYPE I, PASV, RETR; the data goes to `out` as it arrives, in blocks of at most 1024 bytes.
    void retrieve(const QString& name, QIODevice& out);
    // Creates (or empties) the local file first, then retrieves into it; on a failure the file
    // stays as far as it was written.
    void retrieveToFile(const QString& name, const QString& localPath);
    // TYPE I, PASV, STOR of a local file in 1024-byte blocks.
    void store(const QString& name, const QString& localPath);
    // TYPE A, PASV, STOR of a local text file, line by line, every line ending in CR LF.
    void storeText(const QString& name, const QString& localPath);

    // Prints every command and reply to standard output (the password masked).
    void setTrace(bool on) { m_trace = on; }
    quint16 port() const { return m_port; }
    bool isConnected() const;

private:
    QString sendCommand(const QString& line);
    QString readReply();
    QByteArray readLine(QTcpSocket& socket, QByteArray& buffer, const char* what);
    std::unique_ptr<QTcpSocket> openDataConnection();
    QString startTransfer(const QString& type, const QString& command, std::unique_ptr<QTcpSocket>& data);
    void finishTransfer();
    // Sends a local file with STOR, in the chunks `next` reads from it until it gives none.
    void upload(const QString& name, const QString& localPath, const QString& type,
                const std::function<QByteArray(QFile&)>& next);
    void readToEnd(QTcpSocket& data, const QString& what, const std::function<void(const QByteArray&)>& sink);
    void writeData(QTcpSocket& data, const QByteArray& bytes);
    void waitForWritten(QTcpSocket& data, qint64 queued);
    void trace(const char* tag, const QString& text) const;
    QTcpSocket& control();

    std::unique_ptr<QTcpSocket> m_control;
    QByteArray m_buffer;
    QString m_host;
    quint16 m_port = 21;
    bool m_trace = false;
};
