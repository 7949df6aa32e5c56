// One avatar run of the confirm dialog against a console: the five avatar files made from a
// picture and sent into an account's folder. The bars' animation pauses are PAUSE_MS per value
// (10 by default, as the application has them; 0 leaves them out).
//   bench_avatarrun_orvelle PORT ACCOUNT PICTURE [PAUSE_MS]
// Prints one line "RESULT key=value ...": times in ms, memory in KiB; conversion runs from the
// login (Validation 10) to the last DDS (Convertion 100), pauses included. Exits non-zero unless
// the run finished with everything sent.

#include "BenchSupport.h"

#include "Confirm/ConfirmWindow.h"
#include "shell/Progress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5) {
        std::fprintf(stderr, "usage: bench_avatarrun_orvelle PORT ACCOUNT PICTURE [PAUSE_MS]\n");
        return 2;
    }
    TestDataDir folder;
    if (!Bench::layOut(folder, args.at(1))) {
        std::fprintf(stderr, "can't lay out a working folder\n");
        return 2;
    }
    Progress::setPauseForTesting(args.size() == 5 ? args.at(4).toInt() : 10);

    QWidget window;
    auto* confirm = new Ui_ConfirmWindow(&window);
    confirm->setupUi(&window, args.at(3), QStringLiteral("127.0.0.1"), args.at(1), QString(),
                     Ui_ConfirmWindow::AvatarMode, QStringList(), args.at(2), QString());
    window.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();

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
    const qint64 total = clock.nsecsElapsed();
    std::fflush(stdout); // the dialog traces its FTP dialogue there

    if (confirm->state() != Ui_ConfirmWindow::State::Finished || convStart < 0 || convEnd < 0 ||
        confirm->UploadingBar->value() != 100) {
        std::fprintf(stderr, "the run did not finish well: %s\n", qPrintable(confirm->Statement->text()));
        return 1;
    }
    std::printf("RESULT total_ms=%.3f conversion_ms=%.3f upload_ms=%.3f peak_rss_kib=%ld\n", total / 1e6,
                (convEnd - convStart) / 1e6, (total - convEnd) / 1e6, Bench::statusKib("VmHWM"));
    return 0;
}
