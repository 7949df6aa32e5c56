// The yardstick for caching: the FTP dialogue Orvelle sends to discover and cache every title,
// command for command and connection for connection, on plain blocking POSIX sockets with
// TCP_NODELAY and nothing else. It writes the same files: the listings, each pronunciation.xml
// and each icon as <id>.png.
//   bench_cache_minimal PORT TITLES
// Prints one line "RESULT elapsed_ms=..."; exits non-zero unless TITLES icons were written.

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
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what);
}

int connectTo(const sockaddr_in& address, bool noDelay)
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

void expect(const std::string& reply, char digit)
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

std::unique_ptr<Control> open(const sockaddr_in& server)
{
    auto c = std::make_unique<Control>(server);
    expect(c->command("USER anonymous"), '3');
    expect(c->command("PASS anonymous@"), '2');
    return c;
}

// TYPE, PASV, the data connection, then the command; everything the data connection carries.
std::string transfer(Control& c, const char* type, const std::string& command)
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

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        fail("can't write " + path.string());
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

bool contains(const std::string& text, const char* what)
{
    return text.find(what) != std::string::npos;
}

struct Folder {
    std::string path;
    std::vector<std::string> ids;
};

int run(const sockaddr_in& server, const fs::path& work)
{
    // Discovery: is there external storage, then one connection per storage folder.
    std::vector<Folder> folders{{"user/appmeta", {}}};
    {
        auto c = open(server);
        expect(c->command("CWD user/appmeta"), '2');
        if (contains(transfer(*c, "A", "LIST "), "external"))
            folders.push_back({"user/appmeta/external", {}});
    }
    std::unique_ptr<Control> c;
    for (Folder& folder : folders) {
        c.reset(); // the earlier connection goes before the next one is made, as in Orvelle
        c = open(server);
        c->command("CWD " + folder.path); // a refused folder leaves the login folder's listing
        const std::string listing = transfer(*c, "A", "LIST ");
        writeFile(work / "directories in system.dat", listing);
        for (const std::string& line : lines(listing)) {
            const size_t at = line.find("CUSA");
            if (at != std::string::npos)
                folder.ids.push_back(line.substr(at));
        }
    }

    // Caching: a fresh connection back in the folder after every title.
    int cached = 0;
    for (const Folder& folder : folders) {
        c.reset();
        c = open(server);
        expect(c->command("CWD " + folder.path), '2');
        for (const std::string& id : folder.ids) {
            expect(c->command("CWD " + id), '2');
            const std::string listing = transfer(*c, "A", "LIST");
            writeFile(work / "files_in_dir.dat", listing);
            const fs::path icon = work / "metadata" / (id + ".png");
            if (contains(listing, "pronunciation.xml")) {
                writeFile(work / "pronunciation.xml", transfer(*c, "I", "RETR pronunciation.xml"));
                writeFile(icon, transfer(*c, "I", "RETR icon0.png"));
                ++cached;
            } else if (contains(listing, "icon0.png")) {
                writeFile(icon, transfer(*c, "I", "RETR icon0.png"));
                ++cached;
            }
            c.reset();
            c = open(server);
            expect(c->command("CWD " + folder.path), '2');
        }
    }
    return cached;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_cache_minimal PORT TITLES\n");
        return 2;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int titles = std::atoi(argv[2]);

    char pattern[] = "/tmp/bench_cache_minimal.XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path work(pattern);
    int status = 0;
    try {
        fs::create_directory(work / "metadata");
        const auto start = std::chrono::steady_clock::now();
        const int cached = run(server, work);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        const auto files = std::distance(fs::directory_iterator(work / "metadata"), fs::directory_iterator());
        if (cached != titles || files != titles) {
            std::fprintf(stderr, "%d icons cached, %ld files written, %d expected\n", cached, long(files), titles);
            status = 1;
        } else {
            std::printf("RESULT elapsed_ms=%.3f\n", elapsed.count());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_cache_minimal: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(work);
    return status;
}
