#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/temp_folder.h"

// Shared by the fuzz targets: a scratch folder for the whole run and a reference check of
// UTF-8, written apart from the program's own so that the two can disagree.
namespace fuzz_support {

// Stops the run with a message that the fuzzer reports together with the input.
[[noreturn]] inline void fail(const char* what) {
  ::write(2, what, std::char_traits<char>::length(what));
  ::write(2, "\n", 1);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// One folder per process, on a memory file system where there is one (the targets write
// files on every input), removed at exit.
inline const std::string& scratchFolder() {
  static const test_support::TempFolder folder("phonebook_fuzz", test_support::memoryTempBase());
  static const std::string path = folder.path().string();
  return path;
}

// Length of the well-formed UTF-8 character at s[i] (shortest form, no surrogates, at most
// U+10FFFF), or 0 when there is none.
inline std::size_t utf8Char(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const std::size_t left = s.size() - i;
  const unsigned c = b(0);
  const auto cont = [&](std::size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

inline bool isUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8Char(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Every byte outside a well-formed character replaced by U+FFFD.
inline std::string wellFormed(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8Char(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace fuzz_support
