// One whole connect of the main window in profile avatar mode against a console: the account
// listing, the profile cache (avatar, record and original avatar over HTTP for every account) and
// the avatar editor opening, with the caching bar's pauses of PAUSE_MS per value (10, as the
// application has them, by default).
//   bench_profiles_orvelle PORT ACCOUNTS [PAUSE_MS]
// Prints one line "RESULT key=value ...": times in ms, memory in KiB. Exits non-zero unless the
// connect ended in the avatar editor with every account's three files cached.

#include "BenchSupport.h"

#include "ChangeAvatar/ChangeAvatarWin.h"
#include "shell/AppState.h"
#include "shell/DataPaths.h"
#include "shell/IPortWindow.h"
#include "shell/Progress.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProgressBar>
#include <QRadioButton>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 4) {
        std::fprintf(stderr, "usage: bench_profiles_orvelle PORT ACCOUNTS [PAUSE_MS]\n");
        return 2;
    }
    const int accounts = args.at(2).toInt();
    TestDataDir folder;
    if (!Bench::layOut(folder, args.at(1))) {
        std::fprintf(stderr, "can't lay out a working folder\n");
        return 2;
    }
    Progress::setPauseForTesting(args.size() == 4 ? args.at(3).toInt() : 10);

    AppState state;
    QMainWindow window;
    Ui_IPortWindow ui(state);
    ui.setupUi(&window, 1920, 1080);
    window.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ui.ChangeAvatar->setChecked(true);

    QElapsedTimer clock;
    qint64 cacheStart = -1;
    qint64 cacheEnd = -1;
    QObject::connect(ui.CacheBar, &QProgressBar::valueChanged, [&](int value) {
        if (value == 1 && cacheStart < 0)
            cacheStart = clock.nsecsElapsed();
        else if (value == 100)
            cacheEnd = clock.nsecsElapsed();
    });
    clock.start();
    ui.Check_IPort();
    const qint64 total = clock.nsecsElapsed();

    const QDir cache(DataPaths::profileCacheDir());
    const int avatars = cache.entryList({QStringLiteral("0x*Original.png")}, QDir::Files).size();
    const int records = cache.entryList({QStringLiteral("0x*.json")}, QDir::Files).size();
    if (!ui.window.form<Ui_ChangeAvatarWin>() || avatars != accounts || records != accounts || cacheEnd < 0) {
        std::fprintf(stderr,
                     "connect did not end in the avatar editor: %d original avatars and %d records cached "
                     "(%d expected)\n",
                     avatars, records, accounts);
        return 1;
    }
    std::printf("RESULT elapsed_ms=%.3f discovery_ms=%.3f caching_ms=%.3f editor_ms=%.3f peak_rss_kib=%ld\n",
                total / 1e6, cacheStart / 1e6, (cacheEnd - cacheStart) / 1e6, (total - cacheEnd) / 1e6,
                Bench::statusKib("VmHWM"));
    return 0;
}
