#pragma once

// The FTP dialogue of Orvelle's yardsticks on plain blocking POSIX sockets with TCP_NODELAY and
// nothing else: what a hand-written client that knows the console would send.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace MinimalFtp {

[[noreturn]] inline void fail(const std::string& what)
{
    throw std::runtime_error(what);
}

inline int connectTo(const sockaddr_in& address, bool noDelay)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail("socket() failed");
    if (noDelay) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        fail("connect() failed");
    }
    return fd;
}

inline void expect(const std::string& reply, char digit)
{
    if (reply.empty() || reply[0] != digit)
        fail("unexpected reply: " + reply);
}

// A control connection; closed without QUIT, as Orvelle does.
class Control {
public:
    explicit Control(const sockaddr_in& server) : m_fd(connectTo(server, true)) { expect(reply(), '2'); }
    ~Control() { ::close(m_fd); }
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    std::string command(const std::string& line)
    {
        const std::string bytes = line + "\r\n";
        if (::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
            fail("send() failed");
        return reply();
    }

    // One reply line; the console sends no multi-line replies to this dialogue.
    std::string reply()
    {
        for (;;) {
            const size_t end = m_buffer.find("\r\n");
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 2);
                return line;
            }
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                fail("the control connection closed");
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // The data address from a 227 reply: its port, with the control connection's peer address.
    sockaddr_in passive(const std::string& reply) const
    {
        expect(reply, '2');
        const size_t open = reply.find('(');
        int h[6];
        if (open == std::string::npos ||
            std::sscanf(reply.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]) != 6)
            fail("bad 227 reply: " + reply);
        sockaddr_in address{};
        socklen_t size = sizeof address;
        ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        address.sin_port = htons(static_cast<uint16_t>(h[4] * 256 + h[5]));
        return address;
    }

private:
    int m_fd;
    std::string m_buffer;
};

inline std::unique_ptr<Control> open(const sockaddr_in& server)
{
    auto c = std::make_unique<Control>(server);
    expect(c->command("USER anonymous"), '3');
    expect(c->command("PASS anonymous@"), '2');
    return c;
}

// TYPE, PASV, the data connection, then the command; everything the data connection carries.
inline std::string transfer(Control& c, const char* type, const std::string& command)
{
    expect(c.command(std::string("TYPE ") + type), '2');
    const int data = connectTo(c.passive(c.command("PASV")), false);
    std::string bytes;
    try {
        expect(c.command(command), '1');
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(data, chunk, sizeof chunk, 0);
            if (n < 0)
                fail("recv() failed on the data connection");
            if (n == 0)
                break;
            bytes.append(chunk, static_cast<size_t>(n));
        }
    } catch (...) {
        ::close(data);
        throw;
    }
    ::close(data);
    expect(c.reply(), '2');
    return bytes;
}

// Sends bytes on a new data connection with "STOR name", then waits for the end of the transfer.
inline void store(Control& c, const std::string& name, const std::string& bytes)
{
    expect(c.command("TYPE I"), '2');
    const int data = connectTo(c.passive(c.command("PASV")), false);
    try {
        expect(c.command("STOR " + name), '1');
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(data, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                fail("send() failed on the data connection");
            sent += static_cast<size_t>(n);
        }
    } catch (...) {
        ::close(data);
        throw;
    }
    ::close(data);
    expect(c.reply(), '2');
}

// The loopback address at a port given as text.
inline sockaddr_in loopback(const char* port)
{
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(std::atoi(port)));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return server;
}

// One sleep per value of a progress bar's animation, as Orvelle's bars pause.
inline void pause(int values, int ms)
{
    for (int i = 0; i < values && ms > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace MinimalFtp
