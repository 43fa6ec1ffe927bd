#pragma once

#include <cstdio>
#include <cstdlib>

// The store's invariants (store/README.md), checked where they must hold in the debug,
// sanitizer and fuzz builds, so that the random-use and fuzz runs stop where one breaks.
// Release builds check nothing. A check that fails names itself and aborts.
#ifdef PHONEBOOK_STORE_CHECKS
#define STORE_INVARIANT(cond)                                                                 \
  do {                                                                                        \
    if (!(cond)) {                                                                            \
      std::fprintf(stderr, "%s:%d: store invariant broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                           \
    }                                                                                         \
  } while (false)
#else
#define STORE_INVARIANT(cond) \
  do {                        \
  } while (false)
#endif
