#pragma once

// The application's entry: start-up in its fixed order, then the event loop.
namespace Orvelle {

// Runs the application and returns the event loop's exit code. `quitWhenShown` ends the loop as
// soon as the main window has been shown (start-up benchmarks only).
int run(int& argc, char** argv, bool quitWhenShown = false);

} // namespace Orvelle
