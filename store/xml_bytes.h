#pragma once

#include <string_view>

// Byte-level helpers of XML's lexical rules that the store's readers and scans share.
namespace store::xml_bytes {

// XML's white space, the blanks: space, tab, CR, LF.
constexpr bool isBlank(unsigned c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether every character of the NUL-terminated `s` is blank (a null `s` too).
inline bool allBlank(const unsigned char* s) {
  if (s == nullptr) return true;
  for (; *s != 0; ++s)
    if (!isBlank(*s)) return false;
  return true;
}

}  // namespace store::xml_bytes
