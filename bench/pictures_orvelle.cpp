// Peak memory from picking pictures to the end of their run, as a user meets it: each picture's
// size read as the editor reads it, its preview made as the editor asks for it (and kept, as the
// editor keeps it), then the confirm dialog's run against a console.
//   bench_pictures_orvelle PORT icon TITLE_ID ICON_PATH BG_PATH
//   bench_pictures_orvelle PORT avatar ACCOUNT PICTURE
// An empty path: not chosen. Prints one line "RESULT key=value ...": times in ms, memory in KiB
// (VmHWM, the peak resident set). Exits non-zero unless every preview came and the run finished.

#include "BenchSupport.h"

#include "core/FramePreview.h"
#include "platform/ImageLib.h"

#include <QElapsedTimer>
#include <QLabel>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char* argv[])
{
    Bench::Program program(argc, argv, "PORT icon TITLE_ID ICON_PATH BG_PATH | PORT avatar ACCOUNT PICTURE", 4, 5);
    if (!program.ready())
        return 2;
    const QStringList& args = program.args();
    const bool icon = args.at(1) == QLatin1String("icon");
    const ImageLib::Accept accept = icon ? ImageLib::Accept::Pictures : ImageLib::Accept::PicturesOrDds;

    struct Pick {
        QString path;
        QSize target;
        QSize shown; // what the editor's panel or window gives the preview
    };
    std::vector<Pick> picks;
    if (icon) {
        picks.push_back({args.at(3), QSize(512, 512), QSize(360, 360)});
        if (args.size() > 4)
            picks.push_back({args.at(4), QSize(1920, 1080), QSize(1280, 720)});
    } else {
        picks.push_back({args.at(3), QSize(440, 440), QSize(300, 300)});
    }

    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<FramePreview>> previews;
    int ready = 0;
    int failed = 0;
    for (const Pick& pick : picks) {
        if (pick.path.isEmpty())
            continue;
        ImageLib::size(pick.path, accept); // the editor's check, on the GUI thread
        auto preview = std::make_unique<FramePreview>(pick.target);
        QObject::connect(preview.get(), &FramePreview::ready, [&] { ++ready; });
        QObject::connect(preview.get(), &FramePreview::failed, [&](const QString& text) {
            std::fprintf(stderr, "preview failed: %s\n", qPrintable(text));
            ++failed;
        });
        preview->setPicture(pick.path, accept);
        preview->request(Framing(), pick.shown);
        previews.push_back(std::move(preview));
    }
    Bench::runUntil([&] { return ready + failed == static_cast<int>(previews.size()); });
    const qint64 picked = clock.nsecsElapsed();
    if (failed)
        return 1;
    const long pickPeak = Bench::statusKib("VmHWM");

    Bench::ConfirmDialog dialog([&](Ui_ConfirmWindow& ui, QWidget* window) {
        if (icon)
            ui.setupUi(window, args.at(3), QStringLiteral("127.0.0.1"), args.at(0), args.at(2),
                       Ui_ConfirmWindow::IconMode, QStringList(), QString(), args.size() > 4 ? args.at(4) : QString());
        else
            ui.setupUi(window, args.at(3), QStringLiteral("127.0.0.1"), args.at(0), QString(),
                       Ui_ConfirmWindow::AvatarMode, QStringList(), args.at(2), QString());
    });
    Ui_ConfirmWindow* confirm = dialog.ui;
    clock.restart();
    confirm->Resize_Upload();
    Bench::runUntil([&] { return !confirm->busy(); });
    const qint64 run = clock.nsecsElapsed();
    std::fflush(stdout); // the dialog traces its FTP dialogue there
    if (confirm->state() != Ui_ConfirmWindow::State::Finished) {
        std::fprintf(stderr, "the run did not finish well: %s\n", qPrintable(confirm->Statement->text()));
        return 1;
    }
    std::printf("RESULT pick_ms=%.1f run_ms=%.1f pick_peak_kib=%ld peak_kib=%ld\n", picked / 1e6, run / 1e6, pickPeak,
                Bench::statusKib("VmHWM"));
    return 0;
}
