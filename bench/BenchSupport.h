#pragma once

// Shared by the benchmark programs that drive Orvelle's windows: the application on the offscreen
// platform with its arguments checked, a working folder laid out as the application expects (the
// tests' own), the windows built and painted as a user first sees them, and this process's memory
// figures.

#include "support/TestDataDir.h"

#include "core/AppState.h"
#include "core/ConnectJob.h"
#include "gui/ConfirmWindow.h"
#include "gui/IPortWindow.h"
#include "gui/Progress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <memory>

namespace Bench {

// A line of /proc/self/status in KiB ("VmHWM" is the peak resident set, "VmRSS" the current one);
// -1 when it can't be read.
inline long statusKib(const char* key)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
            value = std::strtol(line + n + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// Lets the platform expose and paint what was shown.
// Runs the GUI thread's event loop until `done` holds, as a user's window would while a job works,
// and returns the longest stretch in which it handled no event, in nanoseconds: a heartbeat timer
// every millisecond notes how late each of its firings came.
template <class Done> qint64 runUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = qMax(worst, now - last);
        last = now;
    });
    heartbeat.start(1);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    worst = qMax(worst, clock.nsecsElapsed() - last);
    return worst;
}

inline void settle(QWidget* widget)
{
    QElapsedTimer waited;
    waited.start();
    while (widget && widget->windowHandle() && !widget->windowHandle()->isExposed() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// What every such program starts with: the application (offscreen unless a platform is named),
// its arguments, and the working folder with a pref.ini that points at the console on 127.0.0.1 at
// the port given first. "--data DIR" works in DIR, kept between runs, instead of a fresh folder.
// ORVELLE_BENCH_CONNECTIONS, when set, is how many connections a job opens at once (the
// application's own number otherwise).
class Program {
public:
    // usage: the arguments after the program's name as the usage line shows them; minArgs and
    // maxArgs count them without the option.
    Program(int& argc, char** argv, const char* usage, int minArgs, int maxArgs)
        : m_app((offscreenByDefault(), argc), argv)
    {
        QStringList rest = m_app.arguments().mid(1);
        const int option = rest.indexOf(QStringLiteral("--data"));
        const QString data = option >= 0 ? rest.value(option + 1) : QString();
        if (option >= 0)
            rest = rest.mid(0, option) + rest.mid(option + 2);
        const QString name = QFileInfo(m_app.arguments().value(0)).fileName();
        if ((option >= 0 && data.isEmpty()) || rest.size() < minArgs || rest.size() > maxArgs) {
            std::fprintf(stderr, "usage: %s %s [--data DIR]\n", qPrintable(name), usage);
            return;
        }
        m_args = rest;
        m_folder = data.isEmpty() ? std::make_unique<TestDataDir>() : std::make_unique<TestDataDir>(data);
        if (!m_folder->isValid()) {
            std::fprintf(stderr, "%s: can't lay out a working folder\n", qPrintable(name));
            return;
        }
        m_folder->write(QStringLiteral("Data/Pref/pref.ini"),
                        ("F:DejaVu Sans\nP:" + m_args.at(0) + "\nIP:127.0.0.1\nIPath:" + m_folder->path() +
                         "\nDPath:" + m_folder->path() + "\nHB:False")
                            .toUtf8());
        if (qEnvironmentVariableIsSet("ORVELLE_BENCH_CONNECTIONS"))
            ConnectJob::setConnectionsForTesting(qEnvironmentVariableIntValue("ORVELLE_BENCH_CONNECTIONS"));
        m_ready = true;
    }

    // False when the usage or a failure was printed: main returns 2.
    bool ready() const { return m_ready; }
    // The arguments after the program's name, the option left out; the port first.
    const QStringList& args() const { return m_args; }
    // The progress bars' pause per value from the argument at `index`: 10 ms, as the application
    // has it, when there is none; 0 leaves the pauses out.
    void pauseFrom(int index) const { Progress::setPauseForTesting(m_args.value(index, QStringLiteral("10")).toInt()); }

private:
    static void offscreenByDefault()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication m_app;
    QStringList m_args;
    std::unique_ptr<TestDataDir> m_folder;
    bool m_ready = false;
};

// The main window as start-up builds it, for a 1920x1080 screen, shown and painted.
struct MainWindow {
    AppState state;
    QMainWindow window;
    Ui_IPortWindow ui{state};

    MainWindow()
    {
        ui.setupUi(&window, 1920, 1080);
        window.show();
        settle(&window);
    }
};

// A confirm dialog as an editor opens it, built by `setup` (its setupUi call), shown and painted.
struct ConfirmDialog {
    QWidget window;
    Ui_ConfirmWindow* ui = new Ui_ConfirmWindow(&window);

    template <class Setup> explicit ConfirmDialog(Setup setup)
    {
        setup(*ui, &window);
        window.show();
        settle(&window);
    }
};

} // namespace Bench
