// A book file of any bytes, loaded as the program loads it, beside the scan of where its
// records lie: where the parser finds a document, the scan finds the same element children
// of the root, each at a start tag of its name and ending at an end tag of it (see
// tests/support/book_spans_check.h). Whatever the bytes, the scan stays within them and
// ends.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "store/book_spans.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/book_spans_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)store::scanBookSpans(bytes);

  const std::string path = fuzz_support::scratchFolder() + "/book.xml";
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
  }
  const test_support::LayoutAgreement a = test_support::checkBookLayout(path, bytes);
  if (!a.disagreement.empty()) fuzz_support::fail(a.disagreement.c_str());
  return 0;
}
