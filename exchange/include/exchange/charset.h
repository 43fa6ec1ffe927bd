#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// Text in other character sets, as the files of other programs hold it, turned into the
// program's UTF-8: Windows-1251 by the program's own table, UTF-8 checked, and every other
// set glibc's iconv knows (KOI8-R, ISO-8859-5, UTF-16, ...) through iconv. One converter is
// opened per set and kept for the next value, since a file names the same set on every line.
namespace exchange {

class CharsetDecoder {
 public:
  CharsetDecoder() = default;
  ~CharsetDecoder();
  CharsetDecoder(const CharsetDecoder&) = delete;
  CharsetDecoder& operator=(const CharsetDecoder&) = delete;

  // The UTF-8 form of `bytes` read in the set `charset` (its name in any letter case);
  // nothing when the set is unknown or the bytes are no text in it.
  std::optional<std::string> toUtf8(std::string_view bytes, std::string_view charset);
  // Whether iconv knows the set.
  bool knows(std::string_view charset);

 private:
  void* converter(std::string_view charset);

  std::map<std::string, void*> m_open;
};

}  // namespace exchange
