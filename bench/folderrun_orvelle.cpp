// A folder of pictures applied in one run: the folder matched to the titles and checked, then
// every title's icon run in turn (FolderRun), against a console.
//   bench_folderrun_orvelle PORT FOLDER TITLES
// The console's titles are CUSA00001 up to CUSA<TITLES>. Prints one line "RESULT key=value ...":
// times in ms, memory in KiB (VmHWM, the peak resident set). Exits non-zero unless every title
// was changed.

#include "BenchSupport.h"

#include "core/FolderRun.h"
#include "core/PictureFolder.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    Bench::Program program(argc, argv, "PORT FOLDER TITLES", 3, 3);
    if (!program.ready())
        return 2;
    const QStringList& args = program.args();
    QStringList ids;
    for (int n = 1; n <= args.at(2).toInt(); ++n)
        ids << QStringLiteral("CUSA%1").arg(n, 5, 10, QLatin1Char('0'));
    const long idleRss = Bench::statusKib("VmRSS");

    QElapsedTimer clock;
    clock.start();
    PictureFolder::Survey survey = PictureFolder::scan(args.at(1), ids);
    PictureFolder::check(survey);
    const qint64 scanned = clock.nsecsElapsed();
    if (survey.titles.size() != ids.size() || !survey.refused.isEmpty()) {
        std::fprintf(stderr, "the folder matched %d of %d titles, %d refused\n", int(survey.titles.size()),
                     int(ids.size()), int(survey.refused.size()));
        return 1;
    }
    FolderRun::Input input;
    input.ip = QStringLiteral("127.0.0.1");
    input.port = args.at(0);
    for (const PictureFolder::Title& t : survey.titles)
        input.items.append({t.id, t.icon, t.background, Framing(), Framing()});
    FolderRun run(input);
    bool ended = false;
    QObject::connect(&run, &Job::ended, [&] { ended = true; });
    run.start();
    const qint64 stall = Bench::runUntil([&] { return ended; });
    const qint64 total = clock.nsecsElapsed();
    const long peak = Bench::statusKib("VmHWM");
    std::fflush(stdout); // the runs trace their FTP dialogue there

    int done = 0;
    for (const FolderRun::Result& r : run.results()) {
        if (r.state == FolderRun::Result::Done)
            ++done;
        else
            std::fprintf(stderr, "%s: %s\n", qPrintable(r.id), qPrintable(r.text));
    }
    if (done != ids.size())
        return 1;
    std::printf("RESULT total_ms=%.3f scan_ms=%.3f run_ms=%.3f titles=%d idle_rss_kib=%ld peak_rss_kib=%ld "
                "gui_stall_ms=%.3f\n",
                total / 1e6, scanned / 1e6, (total - scanned) / 1e6, done, idleRss, peak, stall / 1e6);
    return 0;
}
