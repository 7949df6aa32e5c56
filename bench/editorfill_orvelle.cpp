// One connect of the main window in game icon mode, as a user sees it: from Connect to the icon
// editor showing its first title, to the first title in it with its picture, and to every title
// shown; in a data folder a later run finds again (--data DIR), so a second run shows what a
// connect to a console that changed little costs the user.
//   bench_editorfill_orvelle PORT TITLES [--refresh] --data DIR
// Prints one line "RESULT key=value ...": times in ms. Exits non-zero unless TITLES titles ended shown.

#include "BenchSupport.h"
#include "core/ConnectJob.h"

#include "gui/ChangeIconWindow.h"

#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    Bench::Program program(argc, argv, "PORT TITLES", 2, 2);
    if (!program.ready())
        return 2;
    const int titles = program.args().at(1).toInt();

    Bench::MainWindow shown;
    Ui_IPortWindow& ui = shown.ui;

    QElapsedTimer clock;
    qint64 editorOpen = -1;
    qint64 firstShown = -1;
    clock.start();
    ui.Check_IPort();
    const qint64 stall = Bench::runUntil([&] {
        auto* editor = ui.window.form<Ui_ChangeIconWindow>();
        if (editor && editorOpen < 0)
            editorOpen = clock.nsecsElapsed();
        if (editor && firstShown < 0) {
            for (int i = 0; i < editor->imgs.size(); ++i) {
                if (editor->ready(i)) {
                    firstShown = clock.nsecsElapsed();
                    break;
                }
            }
        }
        return !ui.busy();
    });
    const qint64 total = clock.nsecsElapsed();

    auto* editor = ui.window.form<Ui_ChangeIconWindow>();
    int ready = 0;
    for (int i = 0; editor && i < editor->imgs.size(); ++i)
        ready += editor->ready(i) ? 1 : 0;
    if (!editor || ready != titles || firstShown < 0) {
        std::fprintf(stderr, "the editor did not show every title: %s, %d of %d shown\n", editor ? "open" : "missing",
                     ready, titles);
        return 1;
    }
    std::printf("RESULT elapsed_ms=%.3f editor_ms=%.3f first_ms=%.3f gui_stall_ms=%.3f\n", total / 1e6,
                editorOpen / 1e6, firstShown / 1e6, stall / 1e6);
    return 0;
}
