// The yardstick for the profile cache: the FTP dialogue Orvelle sends to list the accounts and cache
// each one (avatar.png and online.json from a connection of its own), and the HTTP GET of each
// original avatar on one kept-alive connection, on plain blocking POSIX sockets. It writes the same
// files and sleeps the caching bar's pauses where Orvelle does (PAUSE_MS per value, 10 by default).
//   bench_profiles_minimal PORT ACCOUNTS [PAUSE_MS]
// Prints one line "RESULT elapsed_ms=... http_requests=..."; exits non-zero unless every account
// got its three files.

#include "MinimalFtp.h"

#include <optional>
#include <vector>

namespace fs = std::filesystem;
using namespace MinimalFtp;

namespace {

const std::string kProfiles = "system_data/priv/cache/profile/";

// The avatarUrl of a profile record as the console writes it (slashes escaped), unescaped.
std::string avatarUrl(const std::string& record)
{
    const std::string key = "\"avatarUrl\":\"";
    const size_t at = record.find(key);
    if (at == std::string::npos)
        fail("no avatarUrl in the record");
    std::string url;
    for (size_t i = at + key.size(); i < record.size() && record[i] != '"'; ++i) {
        if (record[i] == '\\' && i + 1 < record.size())
            ++i;
        url += record[i];
    }
    return url;
}

// One HTTP/1.1 connection, kept open between requests as libcurl keeps it.
class Http {
public:
    std::string get(const std::string& url)
    {
        const std::string prefix = "http://";
        if (url.compare(0, prefix.size(), prefix) != 0)
            fail("not an http address: " + url);
        const size_t slash = url.find('/', prefix.size());
        const std::string host = url.substr(prefix.size(), slash - prefix.size());
        const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
        const size_t colon = host.find(':');
        if (!m_socket)
            m_socket.emplace(loopback(host.substr(colon + 1).c_str()), true);
        m_socket->sendAll("GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nAccept: */*\r\n\r\n",
                          "the HTTP connection");
        size_t end;
        while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos)
            more();
        const std::string head = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 4);
        const size_t length = head.find("Content-Length: ");
        if (head.compare(0, 12, "HTTP/1.1 200") != 0 || length == std::string::npos)
            fail("unexpected answer: " + head.substr(0, head.find('\r')));
        const size_t size = std::strtoul(head.c_str() + length + 16, nullptr, 10);
        while (m_buffer.size() < size)
            more();
        std::string body = m_buffer.substr(0, size);
        m_buffer.erase(0, size);
        return body;
    }

private:
    void more()
    {
        if (!m_socket->receive(m_buffer, "the HTTP connection"))
            fail("the HTTP connection closed");
    }

    std::optional<Socket> m_socket;
    std::string m_buffer;
};

int run(const sockaddr_in& server, const fs::path& work, int pauseMs, int& requests)
{
    std::vector<std::string> ids;
    {
        auto c = open(server);
        expect(c->command("CWD " + kProfiles), '2');
        const std::string listing = transfer(*c, "A", "LIST ");
        writeFile(work / "directories in system.dat", listing);
        size_t start = 0;
        while (start < listing.size()) {
            size_t end = listing.find('\n', start);
            if (end == std::string::npos)
                end = listing.size();
            const size_t at = listing.find("0x", start);
            if (at != std::string::npos && at < end) {
                std::string id = listing.substr(at, end - at);
                if (!id.empty() && id.back() == '\r')
                    id.pop_back();
                ids.push_back(id);
            }
            start = end + 1;
        }
        // The connection stays open until the first account's replaces it, as in Orvelle.
        if (ids.empty())
            return 0;
        Http http;
        const int step = 100 / static_cast<int>(ids.size());
        int cached = 0;
        for (const std::string& id : ids) {
            c.reset();
            c = open(server);
            expect(c->command("CWD " + kProfiles + "/" + id), '2');
            writeFile(work / (id + ".png"), transfer(*c, "I", "RETR avatar.png"));
            const std::string record = transfer(*c, "I", "RETR online.json");
            writeFile(work / (id + ".json"), record);
            writeFile(work / (id + "Original.png"), http.get(avatarUrl(record)));
            ++requests;
            ++cached;
            pause(step - 1, pauseMs);
        }
        return cached;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_profiles_minimal PORT ACCOUNTS [PAUSE_MS]\n");
        return 2;
    }
    const sockaddr_in server = loopback(argv[1]);
    const int accounts = std::atoi(argv[2]);
    const int pauseMs = argc == 4 ? std::atoi(argv[3]) : 10;
    return inTemporaryFolder("bench_profiles_minimal", [&](const fs::path& work) {
        int requests = 0;
        const auto start = std::chrono::steady_clock::now();
        const int cached = run(server, work, pauseMs, requests);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        if (cached != accounts) {
            std::fprintf(stderr, "%d accounts cached, %d expected\n", cached, accounts);
            return 1;
        }
        std::printf("RESULT elapsed_ms=%.3f http_requests=%d\n", elapsed.count(), requests);
        return 0;
    });
}
