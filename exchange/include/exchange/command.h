#pragma once

#include <ostream>
#include <string>
#include <vector>

// The phonebook-exchange command: its arguments, its messages and its exit code. The book
// is opened and written by the store alone, the contacts files through the readers and
// writers of this folder; the window takes no part.
namespace exchange {

enum ExitCode : int { kDone = 0, kBadInput = 1, kBadUsage = 2 };

struct Terminal {
  // Whether the messages go to a terminal, which then shows a progress line for large
  // files.
  bool progress = false;
};

// Runs the command with `args` (the arguments after the program name). The summary goes
// to `out`; warnings, errors and the progress line to `err`.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        Terminal terminal = {});

}  // namespace exchange
