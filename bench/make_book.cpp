// make_book N out.xml [--short]: writes a synthetic Windows-1251 phone book of N records
// (with --short, of short ones).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench/book_gen.h"

int main(int argc, char** argv) {
  const bool shortRecords = argc == 4 && std::string(argv[3]) == "--short";
  if (argc != 3 && !shortRecords) {
    std::fprintf(stderr, "usage: %s N out.xml [--short]\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  const unsigned long long n = std::strtoull(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') {
    std::fprintf(stderr, "not a record count: %s\n", argv[1]);
    return 2;
  }
  try {
    bench::writeBook(argv[2], static_cast<std::size_t>(n), 1,
                     shortRecords ? bench::Records::Short : bench::Records::Long);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
