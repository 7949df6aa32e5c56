#pragma once

// What FtpClient hands to the network module (orvelle_net), which holds every call into Qt Network.
// The module is loaded at the first connection, not with the program: Qt Network and the Kerberos
// libraries Debian's build of it links cost start-up about 1 MiB and a millisecond, and the main
// window needs none of it until Connect is pressed.

#include "platform/FtpClient.h"

#include <atomic>

// One FtpClient's connection and its transfers, as FtpClient documents them. Every failure throws
// OrvelleError; an FTP error reply throws FtpReplyError.
class FtpSession {
public:
    virtual ~FtpSession() = default;
    // The waits of every call from now on.
    virtual void setTimeouts(const FtpClient::Timeouts& timeouts) = 0;
    virtual void setTrace(bool on) = 0;
    // The Cancel level to watch (Cancel.h), or null, and the level from which it counts (Stop, or
    // Now): every wait ends soon after it gets there, dropping the connection and throwing
    // Cancelled; a file being sent gives way to Cancel::Now only.
    virtual void setCancelFlag(const std::atomic<int>* flag, int from) = 0;
    virtual void connectToHost(const QString& host, const QString& portText) = 0;
    virtual void login() = 0;
    virtual void cwd(const QString& path) = 0;
    virtual QStringList list(const QString& command) = 0;
    virtual void retrieve(const QString& name, QIODevice& out, qint64 cap) = 0;
    virtual void store(const QString& name, const QString& localPath) = 0;
    virtual void storeText(const QString& name, const QString& localPath) = 0;
    virtual void dele(const QString& name) = 0;
    virtual quint16 port() const = 0;
    virtual bool isConnected() const = 0;
};

// The module's one entry point: a new session, which the caller owns.
#define ORVELLE_FTP_SESSION_ENTRY "orvelleFtpSession"
using OrvelleFtpSessionEntry = FtpSession* (*)();
