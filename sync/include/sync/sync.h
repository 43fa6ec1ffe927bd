#pragma once

#include <ostream>
#include <string>
#include <vector>

// phonebook-exchange sync: a book and one CardDAV address book brought into step both
// ways, from what both held when last in step (kept beside the book). Nothing is lost on
// either side: a record changed on both sides is kept twice.
namespace carddav {

enum ExitCode : int { kDone = 0, kRefused = 1, kBadUsage = 2, kUnreachable = 3 };

// Runs `phonebook-exchange sync` with `args` (the arguments after "sync"). The summary goes
// to `out`; warnings, errors and the progress line to `err`. `terminal`: whether the
// messages go to a terminal (a progress line, and a password may be asked for there).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace carddav
