#pragma once

// The FTP dialogue of Orvelle's yardsticks on plain blocking POSIX sockets with TCP_NODELAY,
// acknowledging at once (TCP_QUICKACK, set again after every recv) and nothing else: what a
// hand-written client that knows the console would send. The console keeps Nagle's algorithm on,
// so its 226 waits for the client's acknowledgement of the 150.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace MinimalFtp {

[[noreturn]] inline void fail(const std::string& what)
{
    throw std::runtime_error(what);
}

inline void quickAck(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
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
    quickAck(fd);
    return fd;
}

// A connected socket, closed when it goes.
class Socket {
public:
    Socket(const sockaddr_in& address, bool noDelay) : m_fd(connectTo(address, noDelay)) {}
    ~Socket() { ::close(m_fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return m_fd; }

    void sendAll(const std::string& bytes, const char* what)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                fail(std::string("send() failed on ") + what);
            sent += static_cast<size_t>(n);
        }
    }

    // Appends what one recv() brings to `buffer`; false at the end of the stream.
    bool receive(std::string& buffer, const char* what)
    {
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n < 0)
            fail(std::string("recv() failed on ") + what);
        quickAck(m_fd); // the kernel clears it as it sees fit
        buffer.append(chunk, static_cast<size_t>(n));
        return n > 0;
    }

private:
    int m_fd;
};

inline void expect(const std::string& reply, char digit)
{
    if (reply.empty() || reply[0] != digit)
        fail("unexpected reply: " + reply);
}

// A control connection; closed without QUIT, as Orvelle does.
class Control {
public:
    explicit Control(const sockaddr_in& server) : m_socket(server, true) { expect(reply(), '2'); }

    std::string command(const std::string& line)
    {
        m_socket.sendAll(line + "\r\n", "the control connection");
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
            if (!m_socket.receive(m_buffer, "the control connection"))
                fail("the control connection closed");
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
        ::getpeername(m_socket.fd(), reinterpret_cast<sockaddr*>(&address), &size);
        address.sin_port = htons(static_cast<uint16_t>(h[4] * 256 + h[5]));
        return address;
    }

private:
    Socket m_socket;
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
    std::string bytes;
    {
        Socket data(c.passive(c.command("PASV")), false);
        expect(c.command(command), '1');
        while (data.receive(bytes, "the data connection")) {
        }
    } // closed before the end of the transfer is awaited
    expect(c.reply(), '2');
    return bytes;
}

// Sends bytes on a new data connection with "STOR name", then waits for the end of the transfer.
inline void store(Control& c, const std::string& name, const std::string& bytes)
{
    expect(c.command("TYPE I"), '2');
    {
        Socket data(c.passive(c.command("PASV")), false);
        expect(c.command("STOR " + name), '1');
        data.sendAll(bytes, "the data connection");
    } // closing it ends the upload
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

inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        fail("can't write " + path.string());
}

// Runs a yardstick's body in a fresh temporary folder, removed afterwards, and returns its exit
// status; a failure it throws is printed after the program's name and gives 1.
inline int inTemporaryFolder(const char* program, const std::function<int(const std::filesystem::path&)>& body)
{
    std::string pattern = std::string("/tmp/") + program + ".XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::filesystem::path work(pattern);
    int status = 1;
    try {
        status = body(work);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
    }
    std::filesystem::remove_all(work);
    return status;
}

} // namespace MinimalFtp
