#include "settings/cp1251.h"

#include <iconv.h>

#include <cerrno>

#include "ui/failure.h"

namespace settings::cp1251 {
namespace {

// Length of the UTF-8 sequence that starts at `s[i]`, or 1 when it is not a valid one, so
// that an unconvertible character is skipped whole and a stray byte alone.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n = 1;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
  }
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

iconv_t handle(void* cd) { return static_cast<iconv_t>(cd); }

// glibc's iconv drops the tag characters U+E0000..U+E007F without a word when it converts
// to an 8-bit character set, so they are found first and stand for "?" like any other
// character that Windows-1251 lacks. The position of the next one from `pos`, or the end.
std::size_t nextTagCharacter(std::string_view s, std::size_t pos) {
  for (std::size_t at = s.find("\xF3\xA0", pos); at != std::string_view::npos;
       at = s.find("\xF3\xA0", at + 1)) {
    if (at + 2 < s.size() && (s[at + 2] == '\x80' || s[at + 2] == '\x81') &&
        sequenceLength(s, at) == 4)
      return at;
  }
  return s.size();
}

}  // namespace

Converter::Converter(Direction direction) : m_direction(direction) {
  const iconv_t cd = direction == Direction::ToUtf8 ? iconv_open("UTF-8", "WINDOWS-1251")
                                                    : iconv_open("WINDOWS-1251", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw ui::Failure("Unable to convert text between UTF-8 and Windows-1251");
  }
  m_cd = cd;
}

Converter::~Converter() { iconv_close(handle(m_cd)); }

std::string Converter::operator()(std::string_view in) const {
  bool exact = true;
  return (*this)(in, exact);
}

std::string Converter::operator()(std::string_view in, bool& exact) const {
  exact = true;
  iconv(handle(m_cd), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  std::string out;
  // A Windows-1251 byte becomes at most 3 UTF-8 bytes; a UTF-8 character at most 1 byte.
  out.reserve(m_direction == Direction::ToUtf8 ? in.size() * 3 : in.size());
  std::size_t pos = 0;
  char buffer[4096];
  const bool toUtf8 = m_direction == Direction::ToUtf8;
  std::size_t tag = toUtf8 ? in.size() : nextTagCharacter(in, 0);
  while (pos < in.size()) {
    if (pos == tag) {
      out.push_back('?');
      exact = false;
      pos += 4;
      tag = nextTagCharacter(in, pos);
      continue;
    }
    char* src = const_cast<char*>(in.data() + pos);
    std::size_t srcLeft = tag - pos;
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t rc = iconv(handle(m_cd), &src, &srcLeft, &dst, &dstLeft);
    const int err = errno;
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    pos = tag - srcLeft;
    if (rc != static_cast<std::size_t>(-1) || err == E2BIG) continue;
    // EILSEQ (undefined byte, character without a Windows-1251 form, broken UTF-8) or
    // EINVAL (a UTF-8 sequence cut off at the end): one "?" for the offending character.
    out.push_back('?');
    exact = false;
    pos += toUtf8 ? 1 : sequenceLength(in, pos);
    iconv(handle(m_cd), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

std::string toUtf8(std::string_view bytes) {
  return Converter(Converter::Direction::ToUtf8)(bytes);
}

std::string fromUtf8(std::string_view text) {
  return Converter(Converter::Direction::FromUtf8)(text);
}

bool fits(std::string_view text) {
  bool exact = true;
  (void)Converter(Converter::Direction::FromUtf8)(text, exact);
  return exact;
}

}  // namespace settings::cp1251
