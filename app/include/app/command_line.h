#pragma once

#include <optional>
#include <ostream>

// The program's command line, answered before anything is read or made. The program's own
// options are --help (-h) and --version; Qt's own (-platform, -display, -style, ...) are
// left in place for QApplication, which takes them out. Anything else is bad usage. A
// window also needs a graphical session: without one the program says so here, in one
// line, instead of letting Qt abort.
namespace app {

// The exit status of a program that ends here: 0 after the usage (`out`) or the version,
// 1 without a graphical session and 2 for bad usage (both told on `err`); nothing when the
// window is to be opened.
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err);

}  // namespace app
