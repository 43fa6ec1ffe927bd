/*
 * Defines the process-wide signal setting and the final exit, which flushes the streams by hand
 * because _exit does not.
 */
#include "app/process_setup.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
#define PHONEBOOK_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PHONEBOOK_LEAK_CHECK 1
#endif
#endif
#ifdef PHONEBOOK_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace app {

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void endProcess(int status) {
  std::cout.flush();
  std::cerr.flush();
  // A null argument flushes all open C output streams.
  std::fflush(nullptr);
#ifdef PHONEBOOK_LEAK_CHECK
  __lsan_do_leak_check();
#endif
  ::_exit(status);
}

}  // namespace app
