#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small helpers over UTF-8 text, the program's text inside: walking it a character at a
// time, checking it, counting and cutting it, and comparing it without letter case. Lengths
// and caps count characters (code points), never bytes, so a Cyrillic letter is one
// character like a Latin one. The 8-bit code page of the files is in text/windows1251.h.
namespace text {

// The number of bytes that `lead` announces for its character: 1 for ASCII and for a byte
// that cannot begin a longer character (a continuation byte, 0xF8 and up).
std::size_t sequenceLength(unsigned char lead) noexcept;

// Whether `b` continues a character (0x80-0xBF) rather than beginning one.
inline bool isContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// One step of a walk over UTF-8 text.
struct Char {
  char32_t code = 0;        // the code point, or the byte itself when `whole` is false
  std::size_t size = 1;     // bytes taken: the sequence, or the one byte that is not one
  bool whole = false;       // a lead byte and all the continuation bytes it announces
  bool wellFormed = false;  // whole, in its shortest form, not a surrogate, at most U+10FFFF
};

// The character that begins at `s[at]` (at < s.size()). A byte that does not begin a whole
// sequence is a step of its own, so no input can stall or overrun a walk.
Char decode(std::string_view s, std::size_t at) noexcept;

// Whether all of `s` is well-formed UTF-8.
bool isWellFormed(std::string_view s) noexcept;

// `s` with each byte that does not begin a well-formed character replaced by U+FFFD.
std::string wellFormed(std::string_view s);

// Appends the UTF-8 form of the code point `c` (at most U+1FFFFF) to `out`.
void append(std::string& out, char32_t c);

// Number of characters in the UTF-8 text.
std::size_t length(std::string_view s);

// The first `maxChars` characters of `s` (all of it when shorter).
std::string cut(std::string_view s, std::size_t maxChars);

// Whole-text comparison that ignores letter case for Latin and Cyrillic letters
// ("Ё" and "ё" included). Other characters compare exactly.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Whether `name` spells `upperCase` (ASCII, in capitals) with its ASCII letters in either
// case: the comparison of encoding names ("utf-8", "Windows-1251").
bool sameAsciiName(std::string_view name, std::string_view upperCase) noexcept;

// Lower-case form used by equalsIgnoreCase; exposed for tables keyed without case.
std::string lower(std::string_view s);

}  // namespace text
