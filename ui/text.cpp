/*
 * Walks UTF-8 text one code point at a time for counting, truncating, caseless comparison and
 * lower-casing. The public functions share one decoder, which moves the caller's byte index, so
 * they agree on where a character ends. Comparison and lower-casing pass each decoded value
 * through the same case mapping, and lower-casing then encodes it again.
 */
#include "ui/text.h"

namespace ui::text {
namespace {

// Decodes one code point at `i` and advances `i`. Malformed bytes decode as
// themselves one at a time, so no input can stall or overrun the walk.
char32_t next(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // Yields the six payload bits, or -1 past the end or on a non-continuation byte. Zero is a valid
  // payload, hence the `>= 0` tests below.
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    i += 1;
    return b0;
  }
  if ((b0 & 0xE0) == 0xC0) {
    int c1 = cont(1);
    if (c1 >= 0) {
      i += 2;
      return (char32_t(b0 & 0x1F) << 6) | char32_t(c1);
    }
  } else if ((b0 & 0xF0) == 0xE0) {
    int c1 = cont(1), c2 = cont(2);
    if (c1 >= 0 && c2 >= 0) {
      i += 3;
      return (char32_t(b0 & 0x0F) << 12) | (char32_t(c1) << 6) | char32_t(c2);
    }
  } else if ((b0 & 0xF8) == 0xF0) {
    int c1 = cont(1), c2 = cont(2), c3 = cont(3);
    if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
      i += 4;
      return (char32_t(b0 & 0x07) << 18) | (char32_t(c1) << 12) | (char32_t(c2) << 6) |
             char32_t(c3);
    }
  }
  // Only the lead byte is consumed, so what follows is decoded afresh: D0 41 gives a lone D0, then
  // 'A'.
  i += 1;
  return 0xDC00 | b0;  // a lone byte keeps its identity for comparisons
}

char32_t fold(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= U'А' && c <= U'Я') return c + 32;  // А..Я -> а..я
  // For example, Ё is U+0401, and adding 80 (0x50) gives ё, U+0451.
  if (c >= U'Ѐ' && c <= U'Џ') return c + 80;  // Ѐ..Џ (Ё among them) -> ѐ..џ
  if (c == U'Ґ') return U'ґ';                 // the one other Cyrillic letter of Windows-1251
  return c;
}

void append(std::string& out, char32_t c) {
  // Must precede the three-byte branch, which would otherwise turn a lone byte such as 0xFF into
  // three bytes.
  if ((c & 0xFFFFFF00) == 0xDC00) {
    out.push_back(static_cast<char>(c & 0xFF));
  } else if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) next(s, i);
  return n;
}

std::string cut(std::string_view s, std::size_t maxChars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < maxChars && i < s.size(); ++n) next(s, i);
  // `i` stops only between decoded characters, so a multi-byte letter is never split.
  return std::string(s.substr(0, i));
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (fold(next(a, i)) != fold(next(b, j))) return false;
  }
  // Rejects a text that is merely a prefix of the other.
  return i == a.size() && j == b.size();
}

std::string lower(std::string_view s) {
  std::string out;
  // Enough for the whole result, since folding never lengthens a character's encoding.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) append(out, fold(next(s, i)));
  return out;
}

}  // namespace ui::text
