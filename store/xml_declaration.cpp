/*
 * Reads the declaration in one pass from left to right, with a Cursor that readXmlDeclaration
 * moves over the text. A mismatch in a required part gives no result, while an absent optional
 * part leaves the cursor in place for the next. The values are copied out, so the result outlives
 * the text.
 */
#include "xml_declaration.h"

#include "xml_bytes.h"

namespace store {
namespace {

using xml_bytes::isBlank;

// A small cursor over the declaration's grammar.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : m_s(s) {}
  bool literal(std::string_view l) {
    // `m_at` never passes the end, so substr cannot throw; a remainder shorter than `l` simply
    // compares unequal.
    if (m_s.substr(m_at, l.size()) != l) return false;
    m_at += l.size();
    return true;
  }
  bool spaces() {
    const std::size_t from = m_at;
    while (m_at < m_s.size() && isBlank(static_cast<unsigned char>(m_s[m_at]))) ++m_at;
    return m_at > from;
  }
  // S? '=' S? then a quoted value, which `value` receives.
  bool equalsQuoted(std::string& value) {
    spaces();
    if (!literal("=")) return false;
    spaces();
    if (m_at >= m_s.size() || (m_s[m_at] != '"' && m_s[m_at] != '\'')) return false;
    const char q = m_s[m_at++];
    // Only the quote that opened the value closes it; the other kind is content.
    const auto end = m_s.find(q, m_at);
    if (end == std::string_view::npos) return false;
    value = std::string(m_s.substr(m_at, end - m_at));
    m_at = end + 1;
    return true;
  }

 private:
  std::string_view m_s;
  std::size_t m_at = 0;
};

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isEncodingName(const std::string& s) {
  if (s.empty() || !isLetter(s[0])) return false;
  for (char c : s) {
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace

std::optional<XmlDeclaration> readXmlDeclaration(std::string_view xml) {
  Cursor c(xml);
  XmlDeclaration d;
  if (!c.literal("<?xml") || !c.spaces() || !c.literal("version") || !c.equalsQuoted(d.version))
    return std::nullopt;
  // Without white space here, as in `version="1.0"encoding="x"`, neither optional part is tried
  // and the match for '?>' fails.
  bool blank = c.spaces();
  if (blank && c.literal("encoding")) {
    if (!c.equalsQuoted(d.encoding) || !isEncodingName(d.encoding)) return std::nullopt;
    blank = c.spaces();
  }
  if (blank && c.literal("standalone")) {
    if (!c.equalsQuoted(d.standalone) || (d.standalone != "yes" && d.standalone != "no"))
      return std::nullopt;
    c.spaces();
  }
  if (!c.literal("?>")) return std::nullopt;
  return d;
}

}  // namespace store
