#pragma once

#include <string>
#include <string_view>

// Conversion between the program's UTF-8 text and the 8-bit Windows-1251 text of the INI
// files, over the C library's iconv. Both directions always succeed: a byte that
// Windows-1251 leaves undefined (0x98) reads as "?", and a character that Windows-1251
// cannot hold, or a byte that is not valid UTF-8, is written as "?". Every character maps to
// exactly one byte and back, so lengths in characters are the same on both sides.
namespace settings::cp1251 {

// One open iconv descriptor in one direction; reuse it for a series of conversions.
// Not copyable; the descriptor is closed with the object.
class Converter {
 public:
  enum class Direction { ToUtf8, FromUtf8 };

  explicit Converter(Direction direction);
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::string operator()(std::string_view in) const;
  // The same conversion; `exact` tells whether every character came through as itself
  // (false when any "?" stands in for one).
  std::string operator()(std::string_view in, bool& exact) const;

 private:
  Direction m_direction;
  void* m_cd;  // iconv_t, kept opaque so that <iconv.h> stays out of this header
};

// Windows-1251 bytes to UTF-8 text.
std::string toUtf8(std::string_view bytes);

// UTF-8 text to Windows-1251 bytes.
std::string fromUtf8(std::string_view text);

// Whether `text` is valid UTF-8 made only of characters that Windows-1251 holds, so that
// fromUtf8 loses nothing.
bool fits(std::string_view text);

}  // namespace settings::cp1251
