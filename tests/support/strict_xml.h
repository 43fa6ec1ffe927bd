#pragma once

#include <expat.h>
#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "text/text.h"
#include "text/windows1251.h"

// A second XML reader for what the program writes: expat, which reads a document strictly
// as XML defines it (libxml2, which the program reads with, stops quietly at a NUL byte, for
// one). Expat knows UTF-8, UTF-16, ISO-8859-1 and US-ASCII; a book in any other encoding is
// decoded to UTF-8 first (Windows-1251 by its table, the rest by iconv) and read as that.
namespace test_support {

namespace strict_xml_detail {

// The encoding a declaration at the start of `bytes` names; "" when there is none.
inline std::string declaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml") return "";
  const std::string_view decl = bytes.substr(0, bytes.find("?>"));
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return "";
  const std::size_t open = decl.find_first_of("\"'", at);
  if (open == std::string_view::npos) return "";
  const std::size_t close = decl.find(decl[open], open + 1);
  if (close == std::string_view::npos) return "";
  return std::string(decl.substr(open + 1, close - open - 1));
}

inline bool expatKnows(std::string_view name) {
  for (std::string_view known : {"UTF-8", "UTF8", "US-ASCII", "ISO-8859-1"})
    if (text::equalsIgnoreCase(name, known)) return true;
  return false;
}

// `bytes` in the encoding `name` as UTF-8; false when iconv does not know the encoding or
// the bytes are not in it.
inline bool iconvToUtf8(std::string_view bytes, const std::string& name, std::string& out) {
  const iconv_t cd = ::iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::unique_ptr<void, int (*)(iconv_t)> closer(cd, ::iconv_close);
  char* in = const_cast<char*>(bytes.data());
  std::size_t left = bytes.size();
  std::array<char, 65536> chunk;
  while (left > 0) {
    char* w = chunk.data();
    std::size_t room = chunk.size();
    const std::size_t r = ::iconv(cd, &in, &left, &w, &room);
    out.append(chunk.data(), chunk.size() - room);
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
  }
  return true;
}

}  // namespace strict_xml_detail

// What expat finds wrong with the document `bytes`: its message with the line and column;
// "" when it is well-formed XML.
inline std::string strictXmlError(std::string_view bytes) {
  namespace d = strict_xml_detail;
  const bool utf16 = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF" ||
                     (bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0'));
  const std::string declared =
      utf16 || bytes.substr(0, 3) == "\xEF\xBB\xBF" ? "" : d::declaredEncoding(bytes);
  std::string decoded;
  const char* override = nullptr;
  if (!declared.empty() && !d::expatKnows(declared)) {
    const bool ok = text::windows1251::isName(declared)
                        ? text::windows1251::decodeAppend(bytes, decoded)
                        : d::iconvToUtf8(bytes, declared, decoded);
    if (!ok) return "not in the encoding it declares, " + declared;
    bytes = decoded;
    override = "UTF-8";
  }
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(override),
                                                                 XML_ParserFree);
  if (XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) ==
      XML_STATUS_OK)
    return "";
  return std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
         std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
         std::to_string(XML_GetCurrentColumnNumber(parser.get()));
}

}  // namespace test_support
