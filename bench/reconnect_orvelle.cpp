// One connect job in game icon mode against a console, until every title is cached, in a data
// folder that a later run finds again (--data DIR): the first run fills the icon cache, later runs
// show what a connect to a console that changed little costs.
//   bench_reconnect_orvelle PORT TITLES [--refresh] --data DIR
// Prints one line "RESULT key=value ...": times in ms. Exits non-zero unless TITLES titles ended cached.

#include "BenchSupport.h"
#include "core/ConnectJob.h"

#include "core/DataPaths.h"

#include <QDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    Bench::Program program(argc, argv, "PORT TITLES [--refresh]", 2, 3);
    if (!program.ready())
        return 2;
    const int titles = program.args().at(1).toInt();

    QElapsedTimer clock;
    clock.start();
    ConnectJob job(ConnectJob::Titles, QStringLiteral("127.0.0.1"), program.args().at(0), QStringLiteral("False"));
    job.setRefresh(program.args().value(2) == QLatin1String("--refresh"));
    job.start();
    const qint64 stall = Bench::runUntil([&] { return !job.isRunning(); });
    job.wait();
    const qint64 total = clock.nsecsElapsed();

    const int cached = QDir(DataPaths::iconCacheDir()).entryList(QDir::Files).size();
    if (job.outcome() != Job::Outcome::Done || job.found().Game.size() != titles || cached != titles) {
        std::fprintf(stderr, "the connect did not cache every title: %s; %d icons cached, %d titles (%d expected)\n",
                     qPrintable(job.failure()), cached, int(job.found().Game.size()), titles);
        return 1;
    }
    std::printf("RESULT elapsed_ms=%.3f gui_stall_ms=%.3f\n", total / 1e6, stall / 1e6);
    return 0;
}
