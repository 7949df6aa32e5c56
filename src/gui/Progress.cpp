/*
 * Keeps the shared percent and count arithmetic, plus Timeline, a first-in-first-out queue of GUI
 * steps. Adding a step runs the queue at once unless a pause is pending. drain stops after each
 * paced step and starts a single-shot timer whose timeout calls drain again. Bar steps hold a
 * QPointer, so a bar deleted meanwhile is skipped.
 */
#include "gui/Progress.h"

#include <QProgressBar>

#include <utility>

namespace {
// One pause shared by every Timeline; 0 or less turns pacing off.
int g_pauseMs = 10;
}

namespace Progress {

int percent(int done, int total)
{
    // done is clamped to 0..total and multiplied in 64 bits: 144 of 300 gives 14400 / 300 = 48; a
    // total of 0 or less gives 0.
    return total > 0 ? int(qint64(qBound(0, done, total)) * 100 / total) : 0;
}

QString countText(const QString& what, int done, int total)
{
    return QStringLiteral("%1: %2 of %3").arg(what).arg(done).arg(total);
}

int pauseMs()
{
    return g_pauseMs;
}

void setPauseForTesting(int ms)
{
    g_pauseMs = ms;
}

Timeline::Timeline(QObject* parent) : QObject(parent)
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &Timeline::drain);
}

void Timeline::add(std::function<void()> step, bool paced)
{
    m_steps.push_back({std::move(step), paced});
    // While a pause is pending, its timeout resumes the queue; draining now would skip the pause.
    if (!m_pause.isActive())
        drain();
}

void Timeline::setValue(QProgressBar* bar, int value)
{
    add([bar = QPointer<QProgressBar>(bar), value] {
        if (bar)
            bar->setValue(value);
    });
}

void Timeline::run(QProgressBar* bar, int from, int to)
{
    for (int value = from; value <= to; ++value) {
        add(
            [bar = QPointer<QProgressBar>(bar), value] {
                if (bar)
                    bar->setValue(value);
            },
            true);
    }
}

void Timeline::flush()
{
    m_pause.stop();
    while (!m_steps.empty()) {
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step.run();
    }
}

void Timeline::clear()
{
    m_pause.stop();
    m_steps.clear();
}

void Timeline::drain()
{
    while (!m_steps.empty()) {
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step.run();
        if (step.paced && g_pauseMs > 0) {
            m_pause.start(g_pauseMs);
            return;
        }
    }
}

} // namespace Progress
