// One whole connect of the main window against a console: discovery, caching every title, and
// the icon editor opening and filling in (PAUSE_MS is still taken, for the drivers; the caching bar
// has no pauses any more).
//   bench_cache_orvelle PORT TITLES [PAUSE_MS]
// Prints one line "RESULT key=value ...": times in ms, memory in KiB. Exits non-zero when the
// connect did not end in the editor with TITLES icons cached.

#include "BenchSupport.h"

#include "core/DataPaths.h"
#include "gui/ChangeIconWindow.h"

#include <QDir>
#include <QProgressBar>

#include <cstdio>

int main(int argc, char* argv[])
{
    Bench::Program program(argc, argv, "PORT TITLES [PAUSE_MS]", 2, 3);
    if (!program.ready())
        return 2;
    const int titles = program.args().at(1).toInt();
    program.pauseFrom(2);

    Bench::MainWindow shown;
    Ui_IPortWindow& ui = shown.ui;
    AppState& state = shown.state;
    const long idleRss = Bench::statusKib("VmRSS");
    const long idlePeak = Bench::statusKib("VmHWM");

    // The caching bar splits the connect: it moves from the first title settled on (the editor is open
    // by then), and reaches 100 once every title is.
    QElapsedTimer clock;
    qint64 cacheStart = -1;
    qint64 cacheEnd = -1;
    long cachedPeak = -1;
    QObject::connect(ui.CacheBar, &QProgressBar::valueChanged, [&](int value) {
        if (cacheStart < 0)
            cacheStart = clock.nsecsElapsed();
        if (value == 100) {
            cacheEnd = clock.nsecsElapsed();
            cachedPeak = Bench::statusKib("VmHWM");
        }
    });

    clock.start();
    ui.Check_IPort();
    const qint64 stall = Bench::runUntil([&] { return !ui.busy(); });
    const qint64 total = clock.nsecsElapsed();
    const long connectPeak = Bench::statusKib("VmHWM");

    auto* editor = ui.window.form<Ui_ChangeIconWindow>();
    const int cached = QDir(DataPaths::iconCacheDir()).entryList(QDir::Files).size();
    if (!editor || cached != titles || state.Game.size() != titles || cacheStart < 0 || cacheEnd < 0) {
        std::fprintf(stderr,
                     "connect did not end in the editor: editor %s, %d icons cached, %d titles known "
                     "(%d expected)\n",
                     editor ? "open" : "missing", cached, int(state.Game.size()), titles);
        return 1;
    }
    // The editor's first paint is part of what a user waits for, but not of the timed call.
    Bench::settle(ui.window.window());
    const long paintedPeak = Bench::statusKib("VmHWM");
    // The bar no longer animates: no pause is part of a connect.
    const qint64 animation = 0;

    std::printf("RESULT elapsed_ms=%.3f discovery_ms=%.3f caching_ms=%.3f editor_ms=%.3f animation_ms=%.3f "
                "idle_rss_kib=%ld idle_peak_kib=%ld cached_peak_kib=%ld peak_rss_kib=%ld painted_peak_kib=%ld "
                "gui_stall_ms=%.3f\n",
                total / 1e6, cacheStart / 1e6, (cacheEnd - cacheStart) / 1e6, (total - cacheEnd) / 1e6, animation / 1e6,
                idleRss, idlePeak, cachedPeak, connectPeak, paintedPeak, stall / 1e6);
    return 0;
}
