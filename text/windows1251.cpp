/*
 * Converts between Windows-1251 bytes and UTF-8 through tables worked out at compile time from one
 * list, kUpper. kReverse is that list sorted by code point for toByte, and kUtf8 holds ready UTF-8
 * bytes for decodeAppend and decodeTo. The way back takes characters from text::decode and asks
 * toByte for each. toUtf8 is decodeAppend started again after each undefined byte. fromUtf8 and
 * fits use the same test for a character that cannot be held, and must stay in step.
 */
#include "text/windows1251.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "text/text.h"

namespace text::windows1251 {
namespace {

// The characters of the bytes 0x80-0xBF; 0 marks 0x98, which has none.
constexpr std::array<char16_t, 64> kUpper = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};

struct Reverse {
  char16_t cp;
  unsigned char byte;
};

// kUpper sorted by character, for the way back.
constexpr std::array<Reverse, 63> makeReverse() {
  // 63 is the 64 entries of kUpper less the zero at 0x98, so no blank entry is left in the table.
  std::array<Reverse, 63> r{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < kUpper.size(); ++i) {
    if (kUpper[i] != 0) r[n++] = {kUpper[i], static_cast<unsigned char>(0x80 + i)};
  }
  // An insertion sort by code point; the binary search in toByte depends on this order.
  for (std::size_t i = 1; i < r.size(); ++i) {
    for (std::size_t j = i; j > 0 && r[j].cp < r[j - 1].cp; --j) std::swap(r[j], r[j - 1]);
  }
  return r;
}
constexpr std::array<Reverse, 63> kReverse = makeReverse();

// UTF-8 of each byte: up to 3 bytes and a length; the undefined byte has length 0.
struct Utf8 {
  std::array<char, 3> bytes;
  unsigned char size;
};
constexpr std::array<Utf8, 256> makeUtf8() {
  std::array<Utf8, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned cp = b < 0x80 ? b : b >= 0xC0 ? 0x410 + (b - 0xC0) : kUpper[b - 0x80];
    // Byte 0 also has code 0 but is a real character, so the test asks for the upper half as well.
    if (b >= 0x80 && cp == 0) continue;
    if (cp < 0x80) {
      t[b] = {{static_cast<char>(cp), 0, 0}, 1};
    } else if (cp < 0x800) {
      t[b] = {{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0}, 2};
    } else {
      // Byte 0x88 has code 0x20AC and becomes E2 82 AC. The codes here are all below 0x10000, so
      // three bytes are enough.
      t[b] = {{static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
               static_cast<char>(0x80 | (cp & 0x3F))},
              3};
    }
  }
  return t;
}
constexpr std::array<Utf8, 256> kUtf8 = makeUtf8();

}  // namespace

int toChar(unsigned char byte) noexcept {
  if (byte < 0x80) return byte;
  if (byte >= 0xC0) return 0x410 + (byte - 0xC0);
  const char16_t cp = kUpper[byte - 0x80];
  return cp != 0 ? static_cast<int>(cp) : -1;
}

int toByte(char32_t cp) noexcept {
  if (cp < 0x80) return static_cast<int>(cp);
  // These 64 letters are not in kReverse; arithmetic finds them, so 0x430 gives 0xE0.
  if (cp >= 0x410 && cp <= 0x44F) return static_cast<int>(0xC0 + (cp - 0x410));
  if (cp > 0xFFFF) return -1;
  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), cp,
                                   [](const Reverse& r, char32_t c) { return r.cp < c; });
  // lower_bound stops at the first entry not below cp, so equality still has to be checked. U+0401
  // is found with byte 0xA8; U+0098 has no entry and gives -1.
  return it != kReverse.end() && it->cp == cp ? it->byte : -1;
}

bool decodeAppend(std::string_view bytes, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const auto* run = p;
    while (p < end && *p < 0x80) ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    for (; p < end && *p >= 0x80; ++p) {
      const Utf8& u = kUtf8[*p];
      if (u.size == 0) return false;
      out.append(u.bytes.data(), u.size);
    }
  }
  return true;
}

char* decodeTo(std::string_view bytes, char* out) noexcept {
  const char* in = bytes.data();
  const char* const end = in + bytes.size();
  while (in != end) {
    // Markup and Latin text come eight bytes at a time while they are ASCII.
    std::uint64_t word;
    // The top bit of all eight bytes is clear only for ASCII. The length test comes first to keep
    // the read inside the input, and memcpy reads the word at any alignment.
    if (end - in >= 8 && (std::memcpy(&word, in, 8), (word & 0x8080808080808080u) == 0)) {
      std::memcpy(out, in, 8);
      in += 8;
      out += 8;
      continue;
    }
    const char ch = *in++;
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      *out++ = ch;
      continue;
    }
    const Utf8& u = kUtf8[b];
    if (u.size == 0) return nullptr;
    // Three bytes are written whatever the size, and `out` moves by the real size, so the next
    // character overwrites the surplus. This is why the caller must give three bytes of room even
    // for shorter characters.
    out[0] = u.bytes[0];
    out[1] = u.bytes[1];
    out[2] = u.bytes[2];
    out += u.size;
  }
  return out;
}

bool encode(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size();) {
    const Char c = decode(text, i);
    const int b = c.whole ? toByte(c.code) : -1;
    if (b < 0) return false;
    out += static_cast<char>(b);
    i += c.size;
  }
  return true;
}

bool isName(std::string_view name) noexcept {
  return sameAsciiName(name, "WINDOWS-1251") || sameAsciiName(name, "CP1251") ||
         sameAsciiName(name, "MS-CYRL");
}

std::string toUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::size_t at = 0; at < bytes.size();) {
    if (decodeAppend(bytes.substr(at), out)) break;
    // decodeAppend stopped at the first 0x98 from `at` on, so find meets the same byte. For 41 98
    // 42 the first pass adds A, `at` becomes 2, "?" follows, and the second pass adds B.
    at = bytes.find('\x98', at) + 1;
    out += '?';
  }
  return out;
}

std::string fromUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Char c = decode(text, i);
    const int b = c.wellFormed ? toByte(c.code) : -1;
    out += b >= 0 ? static_cast<char>(b) : '?';
    i += c.size;
  }
  return out;
}

bool fits(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    const Char c = decode(text, i);
    if (!c.wellFormed || toByte(c.code) < 0) return false;
    i += c.size;
  }
  return true;
}

}  // namespace text::windows1251
