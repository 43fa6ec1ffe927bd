/*
 * Converts bytes in a named charset to UTF-8, or gives nothing when they do not convert whole.
 * UTF-8 and Windows-1251 are handled by the text helpers; other names go to iconv, whose
 * converters are opened on first use, kept in m_open and closed by the destructor.
 */
#include "exchange/charset.h"

#include <iconv.h>

#include "text/text.h"
#include "text/windows1251.h"

namespace exchange {
namespace {

const auto kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

CharsetDecoder::~CharsetDecoder() {
  for (auto& [name, cd] : m_open)
    if (cd != kNoConverter) ::iconv_close(static_cast<iconv_t>(cd));
}

void* CharsetDecoder::converter(std::string_view charset) {
  // The lowercase key lets "KOI8-R" and "koi8-r" share one converter. A failed open is stored too,
  // so an unknown name is not tried again.
  const std::string key = text::lower(charset);
  auto it = m_open.find(key);
  if (it == m_open.end())
    it = m_open.emplace(key, ::iconv_open("UTF-8", std::string(charset).c_str())).first;
  return it->second;
}

bool CharsetDecoder::knows(std::string_view charset) {
  return text::windows1251::isName(charset) || text::sameAsciiName(charset, "UTF-8") ||
         converter(charset) != kNoConverter;
}

std::optional<std::string> CharsetDecoder::toUtf8(std::string_view bytes,
                                                  std::string_view charset) {
  if (text::sameAsciiName(charset, "UTF-8") || text::sameAsciiName(charset, "UTF8")) {
    if (!text::isWellFormed(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  if (text::windows1251::isName(charset)) {
    std::string out;
    if (!text::windows1251::decodeAppend(bytes, out)) return std::nullopt;
    return out;
  }
  void* cd = converter(charset);
  if (cd == kNoConverter) return std::nullopt;
  // The converter is reused, so the all-null call first drops any shift state an earlier
  // conversion left behind.
  auto conv = static_cast<iconv_t>(cd);
  ::iconv(conv, nullptr, nullptr, nullptr, nullptr);
  // Ten input bytes get 56 bytes of room. Running out makes iconv fail, which gives nullopt, not
  // shortened text.
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* dst = out.data();
  std::size_t room = out.size();
  if (::iconv(conv, &in, &inLeft, &dst, &room) == static_cast<std::size_t>(-1) ||
      ::iconv(conv, nullptr, nullptr, &dst, &room) == static_cast<std::size_t>(-1))
    return std::nullopt;
  out.resize(out.size() - room);
  return out;
}

}  // namespace exchange
