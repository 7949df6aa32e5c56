// One icon run of the confirm dialog against a console: validation, conversion of the chosen
// icon and picture into every variant the title folder holds, and the upload.
//   bench_iconrun_orvelle PORT TITLE_ID ICON_PATH BG_PATH [KEEP_DIR] [--data DIR]
// An empty path: not chosen. With KEEP_DIR, the files the run made are copied there under the
// names they were sent as, so a yardstick can send the same bytes. With --data, the run works in
// that data folder and keeps the console's originals there, so a later run finds them kept.
// Prints one line "RESULT key=value ...": times in ms (the backup's look-up on a run that finds
// every file kept in µs), memory in KiB. Exits non-zero unless the run finished with everything
// sent.

#include "BenchSupport.h"

#include "core/DataPaths.h"
#include "core/Originals.h"
#include "platform/FtpClient.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// What the backup does on a run that finds every file it replaces kept already: the look-up, file
// by file, that leaves nothing to download. Median µs of 101, or -1 when a file isn't kept.
double keptLookupUs(const QString& id)
{
    const QStringList names = Originals::files(id);
    FtpClient unused; // a kept file is never fetched
    std::vector<double> us;
    for (int i = 0; i < 101; ++i) {
        QElapsedTimer clock;
        clock.start();
        try {
            if (!Originals::keep(unused, id, names).isEmpty())
                return -1;
        } catch (const OrvelleError&) {
            return -1;
        }
        us.push_back(clock.nsecsElapsed() / 1e3);
    }
    std::nth_element(us.begin(), us.begin() + 50, us.end());
    return us[50];
}

} // namespace

int main(int argc, char* argv[])
{
    Bench::Program program(argc, argv, "PORT TITLE_ID ICON_PATH BG_PATH [KEEP_DIR]", 4, 5);
    if (!program.ready())
        return 2;
    const QStringList& args = program.args();
    const QString title = args.at(1);
    Bench::ConfirmDialog dialog([&](Ui_ConfirmWindow& ui, QWidget* window) {
        ui.setupUi(window, args.at(2), QStringLiteral("127.0.0.1"), args.at(0), title, Ui_ConfirmWindow::IconMode,
                   QStringList(), QString(), args.at(3));
    });
    Ui_ConfirmWindow* confirm = dialog.ui;
    const long idleRss = Bench::statusKib("VmRSS");

    // The bars split the run: conversion runs from ResizingBar 1 to 100, sending from UploadingBar 1.
    QElapsedTimer clock;
    qint64 convStart = -1;
    qint64 convEnd = -1;
    qint64 sendStart = -1;
    QObject::connect(confirm->ResizingBar, &QProgressBar::valueChanged, [&](int value) {
        if (value == 1)
            convStart = clock.nsecsElapsed();
        else if (value == 100)
            convEnd = clock.nsecsElapsed();
    });
    QObject::connect(confirm->UploadingBar, &QProgressBar::valueChanged, [&](int value) {
        if (value == 1)
            sendStart = clock.nsecsElapsed();
    });

    clock.start();
    confirm->Resize_Upload();
    const qint64 stall = Bench::runUntil([&] { return !confirm->busy(); });
    const qint64 total = clock.nsecsElapsed();
    const long peak = Bench::statusKib("VmHWM");
    std::fflush(stdout); // the dialog traces its FTP dialogue there

    const QString statement = confirm->Statement->text();
    if (confirm->state() != Ui_ConfirmWindow::State::Finished ||
        !statement.startsWith(QLatin1String("You're all set.")) || convStart < 0 || convEnd < 0 || sendStart < 0) {
        std::fprintf(stderr, "the run did not finish well: %s\n", qPrintable(statement));
        return 1;
    }
    if (args.size() == 5) {
        const QDir work(DataPaths::workDir());
        for (const QString& name : work.entryList(QDir::Files))
            QFile::copy(work.filePath(name), args.at(4) + QLatin1Char('/') + name);
        // The new icon0.png was moved into the icon cache once sent.
        QFile::copy(DataPaths::iconCacheDir() + title + QStringLiteral(".png"),
                    args.at(4) + QStringLiteral("/icon0.png"));
    }
    std::printf("RESULT total_ms=%.3f validation_ms=%.3f conversion_ms=%.3f upload_ms=%.3f kept_lookup_us=%.1f "
                "idle_rss_kib=%ld peak_rss_kib=%ld gui_stall_ms=%.3f\n",
                total / 1e6, convStart / 1e6, (convEnd - convStart) / 1e6, (total - sendStart) / 1e6,
                keptLookupUs(title), idleRss, peak, stall / 1e6);
    return 0;
}
