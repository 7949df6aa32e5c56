/*
 * Steps a bar through every value from `from` to `to`, both included, sleeping the shared pause
 * after each one; when from is above to, nothing is set.
 */
#include "shell/Progress.h"

#include <QProgressBar>
#include <QThread>

namespace {
int g_pauseMs = 10;
}

namespace Progress {

void run(QProgressBar* bar, int from, int to)
{
    for (int value = from; value <= to; ++value) {
        bar->setValue(value);
        // A pause of zero or less skips the sleep.
        if (g_pauseMs > 0)
            QThread::msleep(static_cast<unsigned long>(g_pauseMs));
    }
}

int pauseMs()
{
    return g_pauseMs;
}

void setPauseForTesting(int ms)
{
    g_pauseMs = ms;
}

} // namespace Progress
