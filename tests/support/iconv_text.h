#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

// glibc's own conversions, the reference the tests hold the program's encodings against.
namespace test_support {

// `utf8` converted by glibc's iconv to the encoding `to`; empty when it cannot be.
inline std::string iconvTo(std::string_view utf8, const char* to) {
  iconv_t cd = ::iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(utf8.size() * 8 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* dst = out.data();
  std::size_t room = out.size();
  const bool ok = ::iconv(cd, &in, &inLeft, &dst, &room) != static_cast<std::size_t>(-1) &&
                  ::iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  if (!ok) return {};
  out.resize(out.size() - room);
  return out;
}

}  // namespace test_support
