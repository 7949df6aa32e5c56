#pragma once

class QProgressBar;

// Progress bar animations: each value is shown at once (the bar repaints itself) and followed by a
// short pause on the GUI thread.
namespace Progress {

// Sets the bar to from, from + 1, ... to, pausing after each value.
void run(QProgressBar* bar, int from, int to);

// The pause after each value, 10 ms; used for testing to shorten it.
int pauseMs();
void setPauseForTesting(int ms);

} // namespace Progress
