#pragma once

#include <QString>

// The application's own modules (orvelle_magick for pictures, orvelle_net for the console's FTP
// dialogue), loaded at their first use rather than with the program: the libraries they bring cost
// start-up time and memory that most of a run, or all of it, never needs.
namespace Module {

// The function `symbol` of the module `name`, loaded from beside the program (as installed, and the
// run folder) or else from the build tree's run folder, where the tests and benchmarks find it. The
// module stays loaded for the rest of the run. Null, with `failure` set to why, when neither place
// has a module that exports it.
QFunctionPointer entry(const char* name, const char* symbol, QString& failure);

} // namespace Module
