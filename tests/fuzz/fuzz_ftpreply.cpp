// Any bytes a console sends on the control connection, through FtpClient's reply reading, login,
// folder change and PASV parsing. The console is a scripted peer on a loopback socket, run from a
// thread of this process: it sends the input as its side of the dialogue, then closes its side.
// Only OrvelleError may come out of the client.
#include "FuzzSupport.h"

#include "platform/FtpClient.h"
#include "platform/OrvelleError.h"

#include <QBuffer>
#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

class ScriptedPeer {
public:
    ScriptedPeer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        FUZZ_CHECK(m_listener >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        FUZZ_CHECK(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) == 0);
        FUZZ_CHECK(::listen(m_listener, 8) == 0);
        FUZZ_CHECK(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        m_port = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    quint16 port() const { return m_port; }

    // The script for the next connection.
    void setScript(std::string script)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script = std::move(script);
    }

private:
    void serve()
    {
        for (;;) {
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            std::string script;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                script = m_script;
            }
            size_t sent = 0;
            while (sent < script.size()) {
                const ssize_t n = ::send(connection, script.data() + sent, script.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
            ::shutdown(connection, SHUT_WR);
            // Whatever the client sends is read and dropped until it goes away.
            char sink[4096];
            while (::recv(connection, sink, sizeof(sink), 0) > 0) {
            }
            ::close(connection);
        }
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::mutex m_mutex;
    std::string m_script;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // Short waits: a script that stops mid-reply is ended by the peer closing its side anyway.
    FtpClient::setTimeoutsForTesting({500, 500, 500, 1024});
    // The sockets are in a module loaded at a client's first call: loaded now, its coverage counts
    // from the first input.
    try {
        FtpClient().cwd(QString());
    } catch (const OrvelleError&) {
        // not connected, as expected
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScriptedPeer peer;
    peer.setScript(std::string(reinterpret_cast<const char*>(data), size));
    FtpClient ftp;
    try {
        ftp.open(QStringLiteral("127.0.0.1"), QString::number(peer.port()));
        ftp.cwd(QStringLiteral("user/appmeta"));
        ftp.list(QStringLiteral("LIST "));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ftp.retrieve(QStringLiteral("icon0.png"), out, 4096);
        FUZZ_CHECK(out.size() <= 4096);
    } catch (const OrvelleError&) {
        // the console's failure, reported with its text
    }
    return 0;
}
