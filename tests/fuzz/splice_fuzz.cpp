// Any bytes as a book file: when the phone book opens them, every save after a change
// writes what the whole document writer writes for the same changes, and the records in
// memory read as the document's.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tests/support/spliced_saves.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz_support::scratchFolder() + "/book.xml";
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::string mismatch = test_support::splicedSaveMismatch(path);
  fuzz_support::check(mismatch.empty(), mismatch.c_str());
  return 0;
}
