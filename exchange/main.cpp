// phonebook-exchange: the phone book's contacts to and from vCard and CSV files.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "exchange/command.h"
#include "sync/sync.h"

int main(int argc, char** argv) {
  // A size limit on files (ulimit -f) then fails the write with a message instead of
  // ending the process half way; the book is replaced only by a whole new file anyway.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  exchange::Terminal terminal;
  terminal.progress = ::isatty(STDERR_FILENO) == 1;
  const int code =
      !args.empty() && args[0] == "sync"
          ? carddav::run({args.begin() + 1, args.end()}, std::cout, std::cerr, terminal.progress)
          : exchange::run(args, std::cout, std::cerr, terminal);
  std::cout.flush();
  return code;
}
