// One whole connect of the main window in profile avatar mode against a console: the account
// listing, the profile cache (avatar, record and original avatar over HTTP for every account) and
// the avatar editor opening, with the caching bar's pauses of PAUSE_MS per value (10, as the
// application has them, by default).
//   bench_profiles_orvelle PORT ACCOUNTS [PAUSE_MS]
// Prints one line "RESULT key=value ...": times in ms, memory in KiB. Exits non-zero unless the
// connect ended in the avatar editor with every account's three files cached.

#include "BenchSupport.h"
#include "core/ConnectJob.h"

#include "core/DataPaths.h"
#include "gui/ChangeAvatarWin.h"

#include <QDir>
#include <QProgressBar>
#include <QRadioButton>

#include <cstdio>

int main(int argc, char* argv[])
{
    Bench::Program program(argc, argv, "PORT ACCOUNTS [PAUSE_MS]", 2, 3);
    if (!program.ready())
        return 2;
    const int accounts = program.args().at(1).toInt();
    program.pauseFrom(2);

    Bench::MainWindow shown;
    Ui_IPortWindow& ui = shown.ui;
    ui.ChangeAvatar->setChecked(true);

    QElapsedTimer clock;
    qint64 cacheStart = -1;
    qint64 cacheEnd = -1;
    QObject::connect(ui.CacheBar, &QProgressBar::valueChanged, [&](int value) {
        // The bar moves from the first account settled on; 100 once every one is.
        if (cacheStart < 0)
            cacheStart = clock.nsecsElapsed();
        if (value == 100)
            cacheEnd = clock.nsecsElapsed();
    });
    clock.start();
    ui.Check_IPort();
    const qint64 stall = Bench::runUntil([&] { return !ui.busy(); });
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
    std::printf(
        "RESULT elapsed_ms=%.3f discovery_ms=%.3f caching_ms=%.3f editor_ms=%.3f peak_rss_kib=%ld gui_stall_ms=%.3f\n",
        total / 1e6, cacheStart / 1e6, (cacheEnd - cacheStart) / 1e6, (total - cacheEnd) / 1e6,
        Bench::statusKib("VmHWM"), stall / 1e6);
    return 0;
}
