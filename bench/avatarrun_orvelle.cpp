// One avatar run of the confirm dialog against a console: the five avatar files made from a
// picture and sent into an account's folder. The bars' animation pauses are PAUSE_MS per value
// (10 by default, as the application has them; 0 leaves them out).
//   bench_avatarrun_orvelle PORT ACCOUNT PICTURE [PAUSE_MS]
// Prints one line "RESULT key=value ...": times in ms, memory in KiB; conversion runs from the
// login (Validation 10) to the last DDS (Convertion 100), pauses included. Exits non-zero unless
// the run finished with everything sent.

#include "BenchSupport.h"

#include <QLabel>
#include <QProgressBar>

#include <cstdio>

int main(int argc, char* argv[])
{
    Bench::Program program(argc, argv, "PORT ACCOUNT PICTURE [PAUSE_MS]", 3, 4);
    if (!program.ready())
        return 2;
    program.pauseFrom(3);
    const QStringList& args = program.args();
    Bench::ConfirmDialog dialog([&](Ui_ConfirmWindow& ui, QWidget* window) {
        ui.setupUi(window, args.at(2), QStringLiteral("127.0.0.1"), args.at(0), QString(), Ui_ConfirmWindow::AvatarMode,
                   QStringList(), args.at(1), QString());
    });
    Ui_ConfirmWindow* confirm = dialog.ui;

    QElapsedTimer clock;
    qint64 convStart = -1;
    qint64 convEnd = -1;
    QObject::connect(confirm->CheckingBar, &QProgressBar::valueChanged, [&](int value) {
        if (value == 10)
            convStart = clock.nsecsElapsed();
    });
    QObject::connect(confirm->ResizingBar, &QProgressBar::valueChanged, [&](int value) {
        if (value == 100)
            convEnd = clock.nsecsElapsed();
    });
    clock.start();
    confirm->Resize_Upload();
    const qint64 stall = Bench::runUntil([&] { return !confirm->busy(); });
    const qint64 total = clock.nsecsElapsed();
    std::fflush(stdout); // the dialog traces its FTP dialogue there

    if (confirm->state() != Ui_ConfirmWindow::State::Finished || convStart < 0 || convEnd < 0 ||
        confirm->UploadingBar->value() != 100) {
        std::fprintf(stderr, "the run did not finish well: %s\n", qPrintable(confirm->Statement->text()));
        return 1;
    }
    std::printf("RESULT total_ms=%.3f conversion_ms=%.3f upload_ms=%.3f peak_rss_kib=%ld gui_stall_ms=%.3f\n",
                total / 1e6, (convEnd - convStart) / 1e6, (total - convEnd) / 1e6, Bench::statusKib("VmHWM"),
                stall / 1e6);
    return 0;
}
