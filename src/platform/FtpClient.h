#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/OrvelleError.h"

class FtpSession;
class QIODevice;

// The console answered with a reply that ends the step; the text is the reply as sent. The code
// tells a refusal ("550: no such file") from a failure of the connection, and when it came tells
// a refusal of the command from a transfer that broke off after it had begun.
class FtpReplyError : public OrvelleError {
public:
    enum class When {
        AtStart,   // the answer to the command itself: for RETR, before any 1xx or data
        AfterStart // a transfer that had begun (its 1xx came) ended with this reply
    };
    explicit FtpReplyError(const QString& reply, When when = When::AtStart) : OrvelleError(reply), m_when(when) {}
    // The reply's three-digit code, or 0 when the reply doesn't start with one.
    int code() const
    {
        bool ok = false;
        const int c = text().left(3).toInt(&ok);
        return ok && text().size() >= 3 ? c : 0;
    }
    // True when the console refused the command before anything of a transfer began. Only such a
    // 550 to RETR means "the console has no such file": the same code after the 1xx is a failure.
    bool refusedAtStart() const { return m_when == When::AtStart; }

private:
    When m_when;
};

// The console didn't take a new connection: it refused it, or said it serves no more clients
// (421). A console that takes fewer clients than asked gives this, not a failure of the work.
class FtpRefusedError : public OrvelleError {
public:
    using OrvelleError::OrvelleError;
};

// A blocking FTP client for the console's payload. What the console sees is fixed: an anonymous
// USER/PASS(/ACCT) login, CWD with the path as given, TYPE and PASV before every transfer with the
// data connection opened before the transfer command, and never a QUIT. Every failure throws
// OrvelleError; an FTP error reply throws FtpReplyError carrying the server's own reply text.
// The console is untrusted: replies and downloads have caps, replies a deadline and transfers a
// low-speed limit, so a hostile peer can neither fill memory or disk nor hold the app for good.
// A failure that leaves the dialogue out of step (a cap, a time-out) also drops the connection.
// The sockets are Qt Network's, in a module loaded at the first connection (FtpBackend.h).
class FtpClient {
public:
    // How long to wait before giving up on a console that stops answering.
    struct Timeouts {
        int connectMs = 10000;
        // A whole reply (all its lines) must be in within this, counted from the command.
        int replyMs = 30000;
        // A transfer fails when less than lowSpeedBytes move in lowSpeedMs (as curl's low-speed limit).
        int lowSpeedMs = 30000;
        qint64 lowSpeedBytes = 1024;
    };
    static Timeouts timeouts();
    // Used for testing: shorter waits.
    static void setTimeoutsForTesting(const Timeouts& t);

    // A whole reply, all its lines with their line ends.
    static constexpr int kMaxReply = 64 * 1024;
    // Download caps, one per kind of file the console sends.
    static constexpr qint64 kMaxListing = 16 * 1024 * 1024;
    static constexpr qint64 kMaxTextFile = 1024 * 1024;     // pronunciation.xml, online.json
    static constexpr qint64 kMaxPicture = 32 * 1024 * 1024; // icon0.png, avatar.png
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
    // At most kMaxListing bytes.
    QStringList list(const QString& command);
    // TYPE I, PASV, RETR; the data goes to `out` as it arrives, in blocks of at most 1024 bytes.
    // More than `cap` bytes fail the transfer, with no byte past the cap written.
    void retrieve(const QString& name, QIODevice& out, qint64 cap = kMaxPicture);
    // Creates (or empties) the local file first, then retrieves into it; on a failure the file
    // stays as far as it was written.
    void retrieveToFile(const QString& name, const QString& localPath, qint64 cap = kMaxPicture);
    // TYPE I, PASV, STOR of a local file in 1024-byte blocks.
    void store(const QString& name, const QString& localPath);
    // TYPE A, PASV, STOR of a local text file, line by line, every line ending in CR LF.
    void storeText(const QString& name, const QString& localPath);
    // The bytes storeText puts on the console for a file holding `text`.
    static QByteArray textAsSent(const QByteArray& text);
    // DELE name. Any reply but a 2xx throws FtpReplyError (a 550 when the console has no such file).
    void dele(const QString& name);

    // Prints every command and reply to standard output (the password masked).
    void setTrace(bool on);
    quint16 port() const;
    bool isConnected() const;

private:
    // The connection, made at the first call that needs one (loading the network module then).
    FtpSession& session();

    std::unique_ptr<FtpSession> m_session;
    bool m_trace = false;
};
