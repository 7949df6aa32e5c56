// One whole connect of the main window against a console: discovery, caching every title, and
// the icon editor opening, with the progress animation's pauses of PAUSE_MS per value (10, as the
// application has them, by default; 0 leaves them out).
//   bench_cache_orvelle PORT TITLES [PAUSE_MS]
// Prints one line "RESULT key=value ...": times in ms, memory in KiB. Exits non-zero when the
// connect did not end in the editor with TITLES icons cached.

#include "BenchSupport.h"
#include "core/ConnectJob.h"

#include "core/DataPaths.h"
#include "gui/ChangeIconWindow.h"

#include <QDir>
#include <QHash>
#include <QProgressBar>

#include <cstdio>

int main(int argc, char* argv[])
{
    Bench::Program program(argc, argv, "PORT TITLES [PAUSE_MS]", 2, 3);
    if (!program.ready())
        return 2;
    const int titles = program.args().at(1).toInt();
    program.pauseFrom(2);
    // How many connections cache at once (the application's own number unless set).
    if (qEnvironmentVariableIsSet("ORVELLE_BENCH_CONNECTIONS"))
        ConnectJob::setConnectionsForTesting(qEnvironmentVariableIntValue("ORVELLE_BENCH_CONNECTIONS"));

    Bench::MainWindow shown;
    Ui_IPortWindow& ui = shown.ui;
    AppState& state = shown.state;
    const long idleRss = Bench::statusKib("VmRSS");
    const long idlePeak = Bench::statusKib("VmHWM");

    // The caching bar splits the connect: 1 is set when caching starts, 99 just before the editor.
    QElapsedTimer clock;
    qint64 cacheStart = -1;
    qint64 cacheEnd = -1;
    long cachedPeak = -1; // before the editor is built
    // The bar's stages (2..24, 25..49, 51..99) run back to back with no pause: their spans are
    // what repainting the bar costs, apart from the first value of each stage.
    QHash<int, qint64> at;
    QObject::connect(ui.CacheBar, &QProgressBar::valueChanged, [&](int value) {
        at.insert(value, clock.nsecsElapsed());
        if (value == 1) {
            cacheStart = clock.nsecsElapsed();
        } else if (value == 99) {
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
    qint64 animation = 0;
    for (const auto& stage : {qMakePair(2, 24), qMakePair(25, 49), qMakePair(51, 99)}) {
        if (at.contains(stage.first) && at.contains(stage.second))
            animation += (at.value(stage.second) - at.value(stage.first)) * (stage.second - stage.first + 1) /
                         (stage.second - stage.first);
    }

    std::printf("RESULT elapsed_ms=%.3f discovery_ms=%.3f caching_ms=%.3f editor_ms=%.3f animation_ms=%.3f "
                "idle_rss_kib=%ld idle_peak_kib=%ld cached_peak_kib=%ld peak_rss_kib=%ld painted_peak_kib=%ld "
                "gui_stall_ms=%.3f\n",
                total / 1e6, cacheStart / 1e6, (cacheEnd - cacheStart) / 1e6, (total - cacheEnd) / 1e6, animation / 1e6,
                idleRss, idlePeak, cachedPeak, connectPeak, paintedPeak, stall / 1e6);
    return 0;
}
