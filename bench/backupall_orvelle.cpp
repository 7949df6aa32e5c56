// Back up all: the job alone, keeping the console's originals of every title of a "many" console
// (CUSA00001.., internal storage), answering Yes to its question at once.
//   bench_backupall_orvelle PORT TITLES
// Prints one line "RESULT key=value ...": times in ms. Exits non-zero unless every title was kept.

#include "BenchSupport.h"

#include "core/BackupAllJob.h"
#include "core/RestoreAllJob.h"

#include <QEventLoop>

int main(int argc, char* argv[])
{
    Bench::Program program(argc, argv, "PORT TITLES", 2, 2);
    if (!program.ready())
        return 2;
    const int titles = program.args().at(1).toInt();
    QList<BackupAllJob::Item> items;
    for (int n = 1; n <= titles; ++n) {
        const QString id = QStringLiteral("CUSA%1").arg(n, 5, 10, QLatin1Char('0'));
        items.append({id, RestoreAllJob::titleFolder(id, {})});
    }
    BackupAllJob job(QStringLiteral("127.0.0.1"), program.args().at(0), items);
    QElapsedTimer clock;
    qint64 asked = -1;
    QObject::connect(&job, &BackupAllJob::asking, [&](const QString&) {
        asked = clock.nsecsElapsed();
        job.answer(true);
    });
    QEventLoop loop;
    QObject::connect(&job, &Job::ended, &loop, &QEventLoop::quit);
    clock.start();
    job.start();
    loop.exec();
    const qint64 total = clock.nsecsElapsed();
    int kept = 0;
    for (const BackupAllJob::Result& r : job.results())
        kept += r.state == BackupAllJob::Result::Kept ? 1 : 0;
    if (kept != titles || asked < 0) {
        std::fprintf(stderr, "kept %d of %d titles: %s %s\n", kept, titles, qPrintable(job.word()),
                     qPrintable(job.failure()));
        return 1;
    }
    std::printf("RESULT elapsed_ms=%.3f listing_ms=%.3f fetching_ms=%.3f kept=%d\n", total / 1e6, asked / 1e6,
                (total - asked) / 1e6, kept);
    return 0;
}
