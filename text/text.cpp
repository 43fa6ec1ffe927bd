/*
 * Walks UTF-8 text one character at a time on top of a single step, decode. Checking, repairing,
 * counting, cutting, comparing and lower-casing repeat that step and move on by at least one byte,
 * so a walk over broken input still ends. Case folding works on code points, and lower turns them
 * back into bytes through append. No state is kept between calls.
 */
#include "text/text.h"

namespace text {
namespace {

// A character for comparing without case. A byte that is not part of a whole character
// keeps its identity apart from every real character.
char32_t comparable(const Char& c) { return c.whole ? c.code : 0xDC00 | c.code; }

// Each range lies a fixed distance from its small letters: U+0410 + 32 gives U+0430, while U+0401
// (Ё) + 80 gives U+0451. A stray byte marked by comparable is 0xDC00 or above, outside all of
// them, and passes unchanged.
char32_t fold(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= U'А' && c <= U'Я') return c + 32;  // А..Я -> а..я
  if (c >= U'Ѐ' && c <= U'Џ') return c + 80;  // Ѐ..Џ (Ё among them) -> ѐ..џ
  if (c == U'Ґ') return U'ґ';                 // the one other Cyrillic letter of Windows-1251
  return c;
}

}  // namespace

std::size_t sequenceLength(unsigned char lead) noexcept {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

Char decode(std::string_view s, std::size_t at) noexcept {
  const auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) return {b0, 1, true, true};
  const std::size_t n = sequenceLength(b0);
  Char c{b0, 1, false, false};
  if (n == 1 || at + n > s.size()) return c;
  // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For D0 81
  // that is 0x10, and the loop makes (0x10 << 6) | 0x01 = 0x401, the letter Ё.
  char32_t code = b0 & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[at + k]);
    if (!isContinuation(b)) return c;
    code = (code << 6) | (b & 0x3F);
  }
  // Indexed by sequence length: the least code that needs so many bytes. C0 80 decodes to 0, below
  // 0x80, so it comes back whole but not well-formed.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool wellFormed =
      code >= kShortest[n] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
  return {code, n, true, wellFormed};
}

bool isWellFormed(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    const Char c = decode(s, i);
    if (!c.wellFormed) return false;
    i += c.size;
  }
  return true;
}

std::string wellFormed(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Char c = decode(s, i);
    if (c.wellFormed) {
      out.append(s.substr(i, c.size));
      i += c.size;
    } else {
      out += "\xEF\xBF\xBD";
      // One byte only, even if the bad sequence was whole: C0 80 becomes two U+FFFD.
      ++i;
    }
  }
  return out;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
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

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) i += decode(s, i).size;
  return n;
}

std::string cut(std::string_view s, std::size_t maxChars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < maxChars && i < s.size(); ++n) i += decode(s, i).size;
  return std::string(s.substr(0, i));
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const Char x = decode(a, i), y = decode(b, j);
    i += x.size;
    j += y.size;
    if (fold(comparable(x)) != fold(comparable(y))) return false;
  }
  // The loop ends with the shorter text, so a mere prefix has to fail here.
  return i == a.size() && j == b.size();
}

bool sameAsciiName(std::string_view name, std::string_view upperCase) noexcept {
  if (name.size() != upperCase.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
    if (c != upperCase[i]) return false;
  }
  return true;
}

std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Char c = decode(s, i);
    if (c.whole) {
      append(out, fold(c.code));
    } else {
      out.push_back(s[i]);
    }
    i += c.size;
  }
  return out;
}

}  // namespace text
