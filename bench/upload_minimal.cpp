// The yardstick for the icon run's upload: the FTP dialogue of the confirm dialog's run (log in,
// change to the title folder, list it, one STOR per file) on plain blocking POSIX sockets, sending
// files already made, in the order given.
//   bench_upload_minimal PORT FOLDER LOCAL_DIR NAME...
// Prints "RESULT total_ms=... upload_ms=..." (upload: from the first TYPE I to the last 226).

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
        std::vector<std::pair<std::string, std::string>> files;
        for (int i = 4; i < argc; ++i)
            files.emplace_back(argv[i], readFile(local + "/" + argv[i]));
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto c = open(server);
        expect(c->command("CWD " + folder), '2');
        transfer(*c, "A", "LIST");
        const auto sending = Clock::now();
        for (const auto& [name, bytes] : files)
            store(*c, name, bytes);
        const auto end = Clock::now();
        using Ms = std::chrono::duration<double, std::milli>;
        std::printf("RESULT total_ms=%.3f upload_ms=%.3f\n", Ms(end - start).count(), Ms(end - sending).count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_upload_minimal: %s\n", e.what());
        return 1;
    }
    return 0;
}
