// One whole connect of the main window against a console: discovery, caching every title, and
// the icon editor opening, with the progress animation's pauses of PAUSE_MS per value (10, as the
// application has them, by default; 0 leaves them out).
//   bench_cache_orvelle PORT TITLES [PAUSE_MS]
// Prints one line "RESULT key=value ...": times in ms, memory in KiB. Exits non-zero when the
// connect did not end in the editor with TITLES icons cached.

#include "BenchSupport.h"
#include "shell/DataPaths.h"

#include "ChangeIcon/ChangeIconWindow.h"
#include "shell/AppState.h"
#include "shell/IPortWindow.h"
#include "shell/Progress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QWindow>

#include <cstdio>

namespace {

// Lets the offscreen platform expose and paint what was shown.
void settle(QWidget* widget)
{
    QElapsedTimer waited;
    waited.start();
    while (widget && widget->windowHandle() && !widget->windowHandle()->isExposed() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 4) {
        std::fprintf(stderr, "usage: bench_cache_orvelle PORT TITLES [PAUSE_MS]\n");
        return 2;
    }
    const QString port = args.at(1);
    const int titles = args.at(2).toInt();

    TestDataDir folder;
    if (!Bench::layOut(folder, port)) {
        std::fprintf(stderr, "can't lay out a working folder\n");
        return 2;
    }
    Progress::setPauseForTesting(args.size() == 4 ? args.at(3).toInt() : 10);

    AppState state;
    QMainWindow window;
    Ui_IPortWindow ui(state);
    ui.setupUi(&window, 1920, 1080);
    window.show();
    settle(&window);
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
    settle(ui.window.window());
    const long paintedPeak = Bench::statusKib("VmHWM");
    qint64 animation = 0;
    for (const auto& stage : {qMakePair(2, 24), qMakePair(25, 49), qMakePair(51, 99)}) {
        if (at.contains(stage.first) && at.contains(stage.second))
            animation += (at.value(stage.second) - at.value(stage.first)) * (stage.second - stage.first + 1) /
                         (stage.second - stage.first);
    }

    std::printf("RESULT elapsed_ms=%.3f discovery_ms=%.3f caching_ms=%.3f editor_ms=%.3f animation_ms=%.3f "
                "idle_rss_kib=%ld idle_peak_kib=%ld cached_peak_kib=%ld peak_rss_kib=%ld painted_peak_kib=%ld\n",
                total / 1e6, cacheStart / 1e6, (cacheEnd - cacheStart) / 1e6, (total - cacheEnd) / 1e6, animation / 1e6,
                idleRss, idlePeak, cachedPeak, connectPeak, paintedPeak);
    return 0;
}
