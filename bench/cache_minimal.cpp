// The yardstick for caching: the FTP dialogue Orvelle sends to discover and cache every title,
// command for command and connection for connection, on plain blocking POSIX sockets with
// TCP_NODELAY and quick acknowledgements and nothing else (MinimalFtp.h). It writes the same
// files: the listings, each pronunciation.xml and each icon as <id>.png. It sleeps the pauses of
// the caching bar's animation where Orvelle does (PAUSE_MS per value, 10 by default; 0 leaves
// them out).
//   bench_cache_minimal PORT TITLES [PAUSE_MS]
// Prints one line "RESULT elapsed_ms=..."; exits non-zero unless TITLES icons were written.

#include "MinimalFtp.h"

#include <vector>

namespace fs = std::filesystem;
using namespace MinimalFtp;

namespace {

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

int run(const sockaddr_in& server, const fs::path& work, int pauseMs)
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

    // Caching: a fresh connection back in the folder after every title. The bar's stages run
    // where Orvelle runs them: 25..49 at half the titles, 2..24 at a quarter, 51..99 at the end.
    int numGames = 0;
    for (const Folder& folder : folders)
        numGames += static_cast<int>(folder.ids.size());
    int cached = 0;
    for (const Folder& folder : folders) {
        c.reset();
        c = open(server);
        expect(c->command("CWD " + folder.path), '2');
        for (size_t counter = 0; counter < folder.ids.size(); ++counter) {
            const std::string& id = folder.ids[counter];
            if (static_cast<int>(counter) == numGames / 2)
                pause(25, pauseMs);
            else if (static_cast<int>(counter) == numGames / 4)
                pause(23, pauseMs);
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
    pause(49, pauseMs);
    return cached;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_cache_minimal PORT TITLES [PAUSE_MS]\n");
        return 2;
    }
    const sockaddr_in server = loopback(argv[1]);
    const int titles = std::atoi(argv[2]);
    const int pauseMs = argc == 4 ? std::atoi(argv[3]) : 10;
    return inTemporaryFolder("bench_cache_minimal", [&](const fs::path& work) {
        fs::create_directory(work / "metadata");
        const auto start = std::chrono::steady_clock::now();
        const int cached = run(server, work, pauseMs);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        const auto files = std::distance(fs::directory_iterator(work / "metadata"), fs::directory_iterator());
        if (cached != titles || files != titles) {
            std::fprintf(stderr, "%d icons cached, %ld files written, %d expected\n", cached, long(files), titles);
            return 1;
        }
        std::printf("RESULT elapsed_ms=%.3f\n", elapsed.count());
        return 0;
    });
}
