#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

class QProgressBar;

// Progress bar animations and whatever must show after them, in order, on the GUI thread: each
// bar value is shown, then the next step waits a short pause on a timer, so the window goes on
// handling events meanwhile. The work they show runs elsewhere and never waits for them; once it
// is over, flush() shows what is left at once, in the same order.
namespace Progress {

// Connecting's one measure: the share of the listed titles (or accounts) settled, in whole
// percent, so that a bar and the count beside it always agree ("144 of 300" at 48%).
int percent(int done, int total);
// "<what>: 144 of 300".
QString countText(const QString& what, int done, int total);

// The pause after each animated value, 10 ms; used for testing to shorten it.
int pauseMs();
void setPauseForTesting(int ms);

class Timeline : public QObject {
public:
    explicit Timeline(QObject* parent = nullptr);

    // Runs `step` once everything added before it has run; a paced step is followed by the pause.
    void add(std::function<void()> step, bool paced = false);
    void setValue(QProgressBar* bar, int value);
    // Sets the bar to from, from + 1, ... to, pausing after each value.
    void run(QProgressBar* bar, int from, int to);
    // Runs every step still waiting, without the pauses.
    void flush();
    // Drops every step still waiting.
    void clear();
    bool idle() const { return m_steps.empty(); }

private:
    struct Step {
        std::function<void()> run;
        bool paced;
    };
    void drain();

    std::deque<Step> m_steps;
    QTimer m_pause;
};

} // namespace Progress
