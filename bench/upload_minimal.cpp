// The yardstick for the icon run's upload: the FTP dialogue of the confirm dialog's run (log in,
// change to the title folder, list it, then its transfers) on plain blocking POSIX sockets. Each
// transfer is RETR:NAME (a download kept in memory, as the run keeps the console's originals
// before it first replaces them) or STOR:NAME (a file already made, from LOCAL_DIR), in the order
// given.
//   bench_upload_minimal PORT FOLDER LOCAL_DIR RETR:NAME|STOR:NAME...
// Prints "RESULT total_ms=... upload_ms=..." (upload: from the first transfer to the last 226).

#include "MinimalFtp.h"

#include <fstream>
#include <iterator>
#include <vector>

using namespace MinimalFtp;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("can't read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_upload_minimal PORT FOLDER LOCAL_DIR NAME...\n");
        return 2;
    }
    const sockaddr_in server = loopback(argv[1]);
    const std::string folder = argv[2];
    const std::string local = argv[3];
    try {
        // Read before the clock starts: Orvelle has its files in memory or the page cache too.
        struct Transfer {
            bool store;
            std::string name;
            std::string bytes;
        };
        std::vector<Transfer> transfers;
        for (int i = 4; i < argc; ++i) {
            const std::string op = argv[i];
            const bool store = op.compare(0, 5, "STOR:") == 0;
            if (!store && op.compare(0, 5, "RETR:") != 0)
                fail("not RETR:NAME or STOR:NAME: " + op);
            const std::string name = op.substr(5);
            transfers.push_back({store, name, store ? readFile(local + "/" + name) : std::string()});
        }
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto c = open(server);
        expect(c->command("CWD " + folder), '2');
        transfer(*c, "A", "LIST");
        const auto sending = Clock::now();
        for (const Transfer& t : transfers) {
            if (t.store)
                store(*c, t.name, t.bytes);
            else
                transfer(*c, "I", "RETR " + t.name);
        }
        const auto end = Clock::now();
        using Ms = std::chrono::duration<double, std::milli>;
        std::printf("RESULT total_ms=%.3f upload_ms=%.3f\n", Ms(end - start).count(), Ms(end - sending).count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_upload_minimal: %s\n", e.what());
        return 1;
    }
    return 0;
}
