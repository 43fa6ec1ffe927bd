// The conversions between UTF-8 and Windows-1251, both ways, on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_support.h"
#include "text/text.h"
#include "text/windows1251.h"

using fuzz_support::check;
namespace cp1251 = text::windows1251;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  // As Windows-1251 bytes: well-formed UTF-8, one character a byte, and back to the same
  // bytes, except the one byte that Windows-1251 leaves undefined.
  const std::string utf8 = cp1251::toUtf8(in);
  check(fuzz_support::isUtf8(utf8), "toUtf8 gave broken UTF-8");
  check(text::length(utf8) == in.size(), "toUtf8 changed the number of characters");
  std::string expected(in);
  for (char& c : expected)
    if (c == '\x98') c = '?';
  check(cp1251::fromUtf8(utf8) == expected, "Windows-1251 text did not come back");
  check(cp1251::fits(utf8), "decoded Windows-1251 text does not fit Windows-1251");

  // As UTF-8 text: one byte a character, and what fits comes back as it was.
  const std::string bytes = cp1251::fromUtf8(in);
  check(bytes.size() == text::length(in), "fromUtf8 changed the number of characters");
  const bool fits = cp1251::fits(in);
  if (fits) {
    check(fuzz_support::isUtf8(in), "fits accepted broken UTF-8");
    check(cp1251::toUtf8(bytes) == in, "fitting text did not come back");
  } else {
    check(bytes.find('?') != std::string::npos, "text that does not fit lost no character");
  }
  return 0;
}
