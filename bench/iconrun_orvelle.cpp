// One icon run of the confirm dialog against a console: validation, conversion of the chosen
// icon and picture into every variant the title folder holds, and the upload.
//   bench_iconrun_orvelle PORT TITLE_ID ICON_PATH BG_PATH [KEEP_DIR]   (an empty path: not chosen)
// With KEEP_DIR, the files the run made are copied there under the names they were sent as, so a
// yardstick can send the same bytes.
// Prints one line "RESULT key=value ...": times in ms, memory in KiB. Exits non-zero unless the
// run finished with everything sent.

#include "BenchSupport.h"

#include "Confirm/ConfirmWindow.h"
#include "shell/DataPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
    if (args.size() != 5 && args.size() != 6) {
        std::fprintf(stderr, "usage: bench_iconrun_orvelle PORT TITLE_ID ICON_PATH BG_PATH [KEEP_DIR]\n");
        return 2;
    }
    TestDataDir folder;
    if (!Bench::layOut(folder, args.at(1))) {
        std::fprintf(stderr, "can't lay out a working folder\n");
        return 2;
    }

    QWidget window;
    auto* confirm = new Ui_ConfirmWindow(&window);
    confirm->setupUi(&window, args.at(3), QStringLiteral("127.0.0.1"), args.at(1), args.at(2),
                     Ui_ConfirmWindow::IconMode, QStringList(), QString(), args.at(4));
    window.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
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
    const qint64 total = clock.nsecsElapsed();
    std::fflush(stdout); // the dialog traces its FTP dialogue there

    const QString statement = confirm->Statement->text();
    if (confirm->state() != Ui_ConfirmWindow::State::Finished ||
        !statement.startsWith(QLatin1String("You're all set.")) || convStart < 0 || convEnd < 0 || sendStart < 0) {
        std::fprintf(stderr, "the run did not finish well: %s\n", qPrintable(statement));
        return 1;
    }
    if (args.size() == 6) {
        const QDir work(DataPaths::workDir());
        for (const QString& name : work.entryList(QDir::Files))
            QFile::copy(work.filePath(name), args.at(5) + QLatin1Char('/') + name);
        // The new icon0.png was moved into the icon cache once sent.
        QFile::copy(DataPaths::iconCacheDir() + args.at(2) + QStringLiteral(".png"),
                    args.at(5) + QStringLiteral("/icon0.png"));
    }
    std::printf("RESULT total_ms=%.3f validation_ms=%.3f conversion_ms=%.3f upload_ms=%.3f idle_rss_kib=%ld "
                "peak_rss_kib=%ld\n",
                total / 1e6, convStart / 1e6, (convEnd - convStart) / 1e6, (total - sendStart) / 1e6, idleRss,
                Bench::statusKib("VmHWM"));
    return 0;
}
