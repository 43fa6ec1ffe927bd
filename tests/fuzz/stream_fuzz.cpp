// A book file of any bytes, loaded streamed and through the whole tree: the same report
// (code, reason, line text, line and position), and for a book that loads the same records
// field by field, the same root and encoding, and the file's bytes kept exactly.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_support.h"
#include "tests/store/same_load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz_support::scratchFolder() + "/book.xml";
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
  }
  const std::string difference = same_load::difference(path, bytes);
  if (!difference.empty()) fuzz_support::fail(("streamed and tree differ: " + difference).c_str());
  return 0;
}
