#include "store/serializer.h"

#include <iconv.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "kept_children.h"
#include "store/record_fields.h"
#include "store/xml.h"
#include "text/failure.h"
#include "text/text.h"
#include "text/windows1251.h"
#include "xml_tree.h"

namespace store {
namespace {

namespace windows1251 = text::windows1251;

using text::sameAsciiName;

// A markup character (in a name, a comment, a processing instruction, a CDATA section or
// the DTD) that the encoding cannot hold: the book is written as UTF-8 instead.
struct NeedsUtf8 {};

class Iconv {
 public:
  Iconv(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) ::iconv_close(m_cd);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // Converts `in` whole, state flushed at the end; false when a character cannot be
  // converted or the input is incomplete.
  bool convert(std::string_view in, std::string& out) {
    ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    std::array<char, 16384> chunk;  // written before it is read
    for (;;) {
      char* dst = chunk.data();
      std::size_t room = chunk.size();
      const std::size_t r =
          ::iconv(m_cd, left > 0 ? &src : nullptr, left > 0 ? &left : nullptr, &dst, &room);
      out.append(chunk.data(), chunk.size() - room);
      if (r != static_cast<std::size_t>(-1)) {
        if (left == 0) break;
        continue;
      }
      if (errno != E2BIG) return false;
    }
    // The final shift back to the initial state.
    char* dst = chunk.data();
    std::size_t room = chunk.size();
    if (::iconv(m_cd, nullptr, nullptr, &dst, &room) == static_cast<std::size_t>(-1)) return false;
    out.append(chunk.data(), chunk.size() - room);
    return true;
  }

 private:
  iconv_t m_cd;
};

// The characters XML markup is made of, which an encoding must write as ASCII for the
// reader to find the declaration and the markup.
std::string asciiProbe() {
  std::string s = "\t\n\r";
  for (char c = 0x20; c < 0x7F; ++c) s += c;
  return s;
}

// Whether glibc's iconv writes `name` so that it reads back unchanged, with XML's ASCII
// characters as themselves.
bool iconvWritesFaithfully(const std::string& name) {
  Iconv to(name.c_str(), "UTF-8");
  Iconv from("UTF-8", name.c_str());
  if (!to.ok() || !from.ok()) return false;
  const std::string probe = asciiProbe();
  std::string encoded;
  std::string decoded;
  return to.convert(probe, encoded) && encoded == probe && from.convert(encoded, decoded) &&
         decoded == probe;
}

// The output buffer: sized once from the expected size (at least `minimum`), grown by
// doubling when that is not enough, written through a pointer.
class Out {
 public:
  explicit Out(std::size_t capacity, std::size_t minimum = 4096) {
    m_bytes.resize(std::max(capacity, minimum));
    m_p = m_bytes.data();
    m_end = m_p + m_bytes.size();
  }
  // Writes into `buffer` (whatever it holds), grown to at least `capacity` bytes.
  Out(std::string&& buffer, std::size_t capacity) : m_bytes(std::move(buffer)) {
    if (m_bytes.size() < capacity) m_bytes.resize(capacity);
    m_p = m_bytes.data();
    m_end = m_p + m_bytes.size();
  }
  void operator+=(char c) {
    if (m_p == m_end) grow(1);
    *m_p++ = c;
  }
  void operator+=(std::string_view s) { append(s.data(), s.size()); }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void append(const char* d, std::size_t n) {
    if (static_cast<std::size_t>(m_end - m_p) < n) grow(n);
    std::memcpy(m_p, d, n);
    m_p += n;
  }
  // Room for at least `n` more bytes, written through the pointer returned and handed
  // back to done().
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(m_end - m_p) < n) grow(n);
    return m_p;
  }
  void done(char* p) { m_p = p; }
  std::size_t size() const { return static_cast<std::size_t>(m_p - m_bytes.data()); }
  const char* data() const { return m_bytes.data(); }

  // The buffer whole, for another Out; this one is spent afterwards.
  std::string release() {
    m_p = m_end = nullptr;
    return std::move(m_bytes);
  }

  // The bytes written, as the result; the buffer is spent afterwards.
  std::string take() {
    m_bytes.resize(size());
    m_p = m_end = nullptr;
    return std::move(m_bytes);
  }

 private:
  void grow(std::size_t n) {
    const std::size_t used = size();
    m_bytes.resize(std::max(m_bytes.size() * 2, used + n));
    m_p = m_bytes.data() + used;
    m_end = m_bytes.data() + m_bytes.size();
  }

  std::string m_bytes;
  char* m_p = nullptr;
  char* m_end = nullptr;
};

// The encodings, as policies of the writer. The writer copies ASCII itself and hands each
// run of non-ASCII characters to the policy's put(), which writes them at `w` (the room for
// them is reserved) and returns the new end. In text and attribute values (kMarkup false) a
// character the encoding lacks becomes a reference; in markup put() throws NeedsUtf8.

// Decodes the UTF-8 character at p and returns its length; bytes that are not UTF-8 can
// only be written as they are, in a book declared UTF-8.
std::size_t decodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  const text::Char c = text::decode(
      std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)), 0);
  if (!c.whole) throw NeedsUtf8{};
  cp = c.code;
  return c.size;
}

// "&#N;", at most 10 bytes, for a character of at least 2 bytes of UTF-8.
char* writeReference(char* w, char32_t cp) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + cp % 10);
    cp /= 10;
  } while (cp != 0);
  *w++ = '&';
  *w++ = '#';
  while (n > 0) *w++ = digits[--n];
  *w++ = ';';
  return w;
}

// A character the encoding lacks: a reference in text, and a book in UTF-8 for markup.
template <bool kMarkup>
char* putLacking(char* w, char32_t cp) {
  if (kMarkup) throw NeedsUtf8{};
  return writeReference(w, cp);
}

// UTF-8 out as it is in the tree.
struct Utf8Policy {
  template <bool kMarkup>
  char* put(char* w, const unsigned char*& p, const unsigned char* end) {
    const unsigned char* run = p;
    while (p < end && *p >= 0x80) ++p;
    const auto n = static_cast<std::size_t>(p - run);
    std::memcpy(w, run, n);
    return w + n;
  }
};

// The Windows-1251 bytes of U+0400-U+047F by their two UTF-8 bytes (0xD0 or 0xD1, then
// the low six bits of the second); 0 where the code page has none.
std::array<std::array<unsigned char, 64>, 2> makeCyrillic() {
  std::array<std::array<unsigned char, 64>, 2> t{};
  for (unsigned lead = 0; lead < 2; ++lead) {
    for (unsigned low = 0; low < 64; ++low) {
      const int b = windows1251::toByte(static_cast<char32_t>(0x400 + lead * 64 + low));
      t[lead][low] = b > 0 ? static_cast<unsigned char>(b) : 0;
    }
  }
  return t;
}

struct Windows1251Policy {
  template <bool kMarkup>
  char* put(char* w, const unsigned char*& p, const unsigned char* end) {
    static const std::array<std::array<unsigned char, 64>, 2> kCyrillic = makeCyrillic();
    while (p < end && *p >= 0x80) {
      // Cyrillic letters, the bulk of a book, straight from their two bytes.
      if ((p[0] & 0xFE) == 0xD0 && end - p >= 2 && text::isContinuation(p[1])) {
        const unsigned char b = kCyrillic[p[0] & 1][p[1] & 0x3F];
        if (b != 0) {
          *w++ = static_cast<char>(b);
          p += 2;
          continue;
        }
      }
      char32_t cp = 0;
      const std::size_t len = decodeUtf8(p, end, cp);
      const int b = windows1251::toByte(cp);
      if (b >= 0) {
        *w++ = static_cast<char>(b);
      } else {
        w = putLacking<kMarkup>(w, cp);
      }
      p += len;
    }
    return w;
  }
};

// UTF-8 with a reference for each character the iconv encoding cannot hold; the whole
// text is converted afterwards.
class IconvPolicy {
 public:
  explicit IconvPolicy(const std::string& name)
      : m_to(name.c_str(), "UTF-8"), m_from("UTF-8", name.c_str()) {}

  template <bool kMarkup>
  char* put(char* w, const unsigned char*& p, const unsigned char* end) {
    while (p < end && *p >= 0x80) {
      char32_t cp = 0;
      const std::size_t len = decodeUtf8(p, end, cp);
      if (holds(cp, std::string_view(reinterpret_cast<const char*>(p), len))) {
        std::memcpy(w, p, len);
        w += len;
      } else {
        w = putLacking<kMarkup>(w, cp);
      }
      p += len;
    }
    return w;
  }

  // The UTF-8 `text` in the encoding; false when it does not read back the same.
  bool finish(const std::string& text, std::string& out) {
    std::string back;
    return m_to.convert(text, out) && m_from.convert(out, back) && back == text;
  }

 private:
  // Whether the encoding holds `cp`: it converts and reads back as itself.
  bool holds(char32_t cp, std::string_view utf8) {
    const auto it = m_known.find(cp);
    if (it != m_known.end()) return it->second;
    std::string encoded;
    std::string back;
    const bool ok = m_to.convert(utf8, encoded) && m_from.convert(encoded, back) && back == utf8;
    m_known.emplace(cp, ok);
    return ok;
  }

  Iconv m_to;
  Iconv m_from;
  std::unordered_map<char32_t, bool> m_known;
};

// The policy of each iconv encoding met, kept with its converters and what it has learnt
// of the characters it holds: opening the converters costs more than writing a record.
IconvPolicy& iconvPolicyFor(const std::string& name) {
  thread_local std::unordered_map<std::string, std::unique_ptr<IconvPolicy>> policies;
  std::unique_ptr<IconvPolicy>& policy = policies[name];
  if (!policy) policy = std::make_unique<IconvPolicy>(name);
  return *policy;
}

// What each ASCII character becomes in text and in attribute values (empty: itself).
struct Escapes {
  std::array<bool, 128> special{};
  std::array<std::string_view, 128> as{};
};

constexpr Escapes makeEscapes(bool attribute) {
  Escapes e{};
  const auto set = [&e](char c, std::string_view s) {
    e.special[static_cast<unsigned char>(c)] = true;
    e.as[static_cast<unsigned char>(c)] = s;
  };
  set('<', "&lt;");
  set('>', "&gt;");
  set('&', "&amp;");
  set('\r', "&#13;");
  if (attribute) {
    set('"', "&quot;");
    set('\n', "&#10;");
    set('\t', "&#9;");
  }
  return e;
}
constexpr Escapes kTextEscapes = makeEscapes(false);
constexpr Escapes kAttributeEscapes = makeEscapes(true);

// libxml2 indents at most this many levels: its indentation stops growing at 60 blanks.
constexpr int kMaxIndent = 30;

// Text or an attribute value from `p` to `end`, escaped, written at `w` (room for six bytes
// a byte reserved); returns the end.
template <class Policy>
char* escapeText(Policy& policy, char* w, const unsigned char* p, const unsigned char* end,
                 const Escapes& esc) {
  while (p < end) {
    const unsigned char c = *p;
    if (c >= 0x80) {
      w = policy.template put<false>(w, p, end);
    } else if (!esc.special[c]) {
      *w++ = static_cast<char>(c);
      ++p;
    } else {
      const std::string_view r = esc.as[c];
      std::memcpy(w, r.data(), r.size());
      w += r.size();
      ++p;
    }
  }
  return w;
}

template <class Policy>
class Writer {
 public:
  Writer(Out& out, Policy& policy, xmlDoc* doc) : m_out(out), m_policy(policy), m_doc(doc) {}

  // One element and everything under it as the document writes it at `level` (the root's
  // children are at 1): no indentation before it and no line end after it.
  void element(xmlNode* n, int level) { tree(n, level); }

  void document(std::string_view encodingName) {
    m_out += "<?xml version=";
    quoted(m_doc->version != nullptr ? good(m_doc->version) : "1.0");
    if (!encodingName.empty()) {
      m_out += " encoding=";
      quoted(encodingName);
    }
    if (m_doc->standalone == 0) m_out += " standalone=\"no\"";
    if (m_doc->standalone == 1) m_out += " standalone=\"yes\"";
    m_out += "?>\n";
    for (xmlNode* child = m_doc->children; child != nullptr; child = child->next) {
      tree(child);
      if (child->type != XML_XINCLUDE_START && child->type != XML_XINCLUDE_END) m_out += '\n';
    }
  }

 private:
  void markup(const xmlChar* s) {
    if (s != nullptr) markup(std::string_view(good(s)));
  }
  // Markup is never longer than its UTF-8.
  void markup(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    char* w = m_out.room(s.size());
    while (p < end) {
      if (*p < 0x80) {
        *w++ = static_cast<char>(*p++);
      } else {
        w = m_policy.template put<true>(w, p, end);
      }
    }
    m_out.done(w);
  }

  // An element or attribute name; libxml2 keeps one copy of each name, so its written form
  // is kept by address.
  void name(const xmlChar* n) { m_out.append(nameBytes(n)); }
  std::string_view nameBytes(const xmlChar* n) {
    Slot& slot = m_names[(reinterpret_cast<std::uintptr_t>(n) >> 3) % m_names.size()];
    if (slot.key != n) {
      const std::size_t at = m_out.size();
      markup(n);
      slot.bytes.assign(m_out.data() + at, m_out.size() - at);
      slot.key = n;
      m_out.done(m_out.room(0) - slot.bytes.size());
    }
    return slot.bytes;
  }

  // Text or an attribute value, escaped; no character takes more than six bytes.
  void escaped(const xmlChar* s, const Escapes& esc) {
    if (s == nullptr) return;
    const std::size_t len = std::strlen(good(s));
    m_out.done(escapeTo(m_out.room(6 * len), s, s + len, esc));
  }
  char* escapeTo(char* w, const unsigned char* p, const unsigned char* end, const Escapes& esc) {
    return escapeText(m_policy, w, p, end, esc);
  }

  // The commonest element of a book, a field: no attributes, no namespace, one text
  // child; written whole at once, as the general walk would write it.
  bool field(const xmlNode* n, bool indented, int level) {
    const xmlNode* text = n->children;
    if (text == nullptr || text->next != nullptr || text->type != XML_TEXT_NODE ||
        text->content == nullptr || n->properties != nullptr || n->nsDef != nullptr ||
        n->ns != nullptr) {
      return false;
    }
    const std::string_view tag = nameBytes(n->name);
    const std::size_t len = std::strlen(good(text->content));
    char* w = m_out.room(2 * kMaxIndent + 2 * tag.size() + 6 * len + 8);
    if (indented) {
      const auto blanks = static_cast<std::size_t>(2 * (level > kMaxIndent ? kMaxIndent : level));
      std::memset(w, ' ', blanks);
      w += blanks;
    }
    *w++ = '<';
    std::memcpy(w, tag.data(), tag.size());
    w += tag.size();
    *w++ = '>';
    w = escapeTo(w, text->content, text->content + len, kTextEscapes);
    *w++ = '<';
    *w++ = '/';
    std::memcpy(w, tag.data(), tag.size());
    w += tag.size();
    *w++ = '>';
    m_out.done(w);
    return true;
  }

  // A quoted value as libxml2 quotes the version, the encoding and namespace names.
  void quoted(std::string_view s) {
    if (s.find('"') == std::string_view::npos) {
      m_out += '"';
      markup(s);
      m_out += '"';
    } else if (s.find('\'') == std::string_view::npos) {
      m_out += '\'';
      markup(s);
      m_out += '\'';
    } else {
      m_out += '"';
      for (std::size_t at = 0;;) {
        const auto q = s.find('"', at);
        markup(s.substr(at, q - at));
        if (q == std::string_view::npos) break;
        m_out += "&quot;";
        at = q + 1;
      }
      m_out += '"';
    }
  }

  void indent(int level) {
    static const std::string kBlanks(2 * kMaxIndent, ' ');
    m_out.append(kBlanks.data(),
                 static_cast<std::size_t>(2 * (level > kMaxIndent ? kMaxIndent : level)));
  }

  void qualifiedName(const xmlNode* n) {
    if (n->ns != nullptr && n->ns->prefix != nullptr) {
      markup(n->ns->prefix);
      m_out += ':';
    }
    name(n->name);
  }

  void namespaces(const xmlNs* ns) {
    for (; ns != nullptr; ns = ns->next) {
      if (ns->type != XML_LOCAL_NAMESPACE || ns->href == nullptr) continue;
      if (ns->prefix != nullptr && std::strcmp(good(ns->prefix), "xml") == 0) continue;
      m_out += " xmlns";
      if (ns->prefix != nullptr) {
        m_out += ':';
        markup(ns->prefix);
      }
      m_out += '=';
      quoted(good(ns->href));
    }
  }

  void attributes(const xmlAttr* a) {
    for (; a != nullptr; a = a->next) {
      m_out += ' ';
      if (a->ns != nullptr && a->ns->prefix != nullptr) {
        markup(a->ns->prefix);
        m_out += ':';
      }
      name(a->name);
      m_out += "=\"";
      for (const xmlNode* c = a->children; c != nullptr; c = c->next) {
        if (c->type == XML_TEXT_NODE) {
          escaped(c->content, kAttributeEscapes);
        } else if (c->type == XML_ENTITY_REF_NODE) {
          m_out += '&';
          markup(c->name);
          m_out += ';';
        }
      }
      m_out += '"';
    }
  }

  // The DTD and its declarations are rare in a book: libxml2 writes them, in UTF-8, and
  // the policy takes that text as markup.
  void dtd(xmlNode* n) {
    std::unique_ptr<xmlOutputBuffer, decltype(&xmlOutputBufferClose)> buf(
        xmlAllocOutputBuffer(nullptr), &xmlOutputBufferClose);
    if (!buf) throw std::bad_alloc();
    xmlNodeDumpOutput(buf.get(), m_doc, n, 0, 1, "UTF-8");
    xmlOutputBufferFlush(buf.get());
    const xmlChar* content = xmlOutputBufferGetContent(buf.get());
    const int size = xmlOutputBufferGetSize(buf.get());
    if (content != nullptr && size > 0) {
      markup(std::string_view(good(content), static_cast<std::size_t>(size)));
    }
  }

  // A node and everything under it, formatted as libxml2 formats: an element whose children
  // include text, CDATA or an entity reference has its whole content written unformatted.
  // `level` is the depth of `root`, 0 for a child of the document; the walk never goes
  // above it.
  void tree(xmlNode* root, int level = 0) {
    bool format = true;
    const xmlNode* unformatted = nullptr;
    xmlNode* cur = root;
    for (;;) {
      bool descended = false;
      switch (cur->type) {
        case XML_DTD_NODE:
          dtd(cur);
          break;
        case XML_ELEMENT_NODE:
          if (field(cur, cur != root && format, level)) break;
          if (cur != root && format) indent(level);
          m_out += '<';
          qualifiedName(cur);
          if (cur->nsDef != nullptr) namespaces(cur->nsDef);
          attributes(cur->properties);
          if (cur->children == nullptr) {
            m_out += "/>";
          } else {
            if (format) {
              for (const xmlNode* c = cur->children; c != nullptr; c = c->next) {
                if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE ||
                    c->type == XML_ENTITY_REF_NODE) {
                  format = false;
                  unformatted = cur;
                  break;
                }
              }
            }
            m_out += '>';
            if (format) m_out += '\n';
            ++level;
            cur = cur->children;
            descended = true;
          }
          break;
        case XML_TEXT_NODE:
          escaped(cur->content, kTextEscapes);
          break;
        case XML_PI_NODE:
          if (cur != root && format) indent(level);
          m_out += "<?";
          markup(cur->name);
          if (cur->content != nullptr) {
            m_out += ' ';
            markup(cur->content);
          }
          m_out += "?>";
          break;
        case XML_COMMENT_NODE:
          if (cur != root && format) indent(level);
          if (cur->content != nullptr) {
            m_out += "<!--";
            markup(cur->content);
            m_out += "-->";
          }
          break;
        case XML_ENTITY_REF_NODE:
          m_out += '&';
          markup(cur->name);
          m_out += ';';
          break;
        case XML_CDATA_SECTION_NODE:
          cdata(cur->content);
          break;
        default:
          break;
      }
      if (descended) continue;
      for (;;) {
        if (cur == root) return;
        if (format && cur->type != XML_XINCLUDE_START && cur->type != XML_XINCLUDE_END) {
          m_out += '\n';
        }
        if (cur->next != nullptr) {
          cur = cur->next;
          break;
        }
        cur = cur->parent;
        if (level > 0) --level;
        if (format) indent(level);
        m_out += "</";
        qualifiedName(cur);
        m_out += '>';
        if (cur == unformatted) {
          format = true;
          unformatted = nullptr;
        }
      }
    }
  }

  // A CDATA section; "]]>" inside is split across two sections.
  void cdata(const xmlChar* content) {
    if (content == nullptr || *content == 0) {
      m_out += "<![CDATA[]]>";
      return;
    }
    const std::string_view s = good(content);
    std::size_t start = 0;
    for (std::size_t at = s.find("]]>"); at != std::string_view::npos; at = s.find("]]>", at + 1)) {
      m_out += "<![CDATA[";
      markup(s.substr(start, at + 2 - start));
      m_out += "]]>";
      start = at + 2;
    }
    if (start < s.size()) {
      m_out += "<![CDATA[";
      markup(s.substr(start));
      m_out += "]]>";
    }
  }

  struct Slot {
    const xmlChar* key = nullptr;
    std::string bytes;
  };

  Out& m_out;
  Policy& m_policy;
  xmlDoc* m_doc;
  std::array<Slot, 64> m_names{};
};

template <class Policy>
void write(Out& out, Policy& policy, xmlDoc* doc, std::string_view name) {
  Writer<Policy> writer(out, policy, doc);
  writer.document(name);
}

// Writes the UTF-16 code unit `unit` at `w` in the order asked; returns the end.
char* putUtf16(char* w, char16_t unit, bool bigEndian) {
  const char hi = static_cast<char>(unit >> 8);
  const char lo = static_cast<char>(unit & 0xFF);
  *w++ = bigEndian ? hi : lo;
  *w++ = bigEndian ? lo : hi;
  return w;
}

// `utf8` in UTF-16 of the order `enc` gives, with its byte-order mark first when the
// encoding has one. No character takes more than twice its UTF-8 bytes, the mark two more.
std::string toUtf16(std::string_view utf8, const OutputEncoding& enc) {
  std::string out(utf8.size() * 2 + 2, '\0');
  char* w = out.data();
  const bool big = enc.bigEndian;
  if (enc.byteOrderMark) w = putUtf16(w, 0xFEFF, big);
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    if (*p < 0x80) {
      w = putUtf16(w, *p++, big);
      continue;
    }
    char32_t cp = 0;
    p += decodeUtf8(p, end, cp);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      w = putUtf16(w, static_cast<char16_t>(0xD800 + (cp >> 10)), big);
      w = putUtf16(w, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)), big);
    } else {
      w = putUtf16(w, static_cast<char16_t>(cp), big);
    }
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

// Room for a book of about `sizeHint` bytes: a few percent more, since a save follows an
// edit; the buffer grows if that is not enough.
std::size_t capacityFor(std::size_t sizeHint) { return sizeHint + sizeHint / 32 + 4096; }

std::string asUtf8(xmlDoc* doc, std::size_t sizeHint) {
  Out out(capacityFor(sizeHint));
  Utf8Policy policy;
  write(out, policy, doc, "UTF-8");
  return out.take();
}

// A record's bytes, written straight from its content as the document writer writes the
// element store::createRecord builds for it at the depth of the root's children: one child a
// line, the lists' children a level deeper, an empty text or list as an empty-element tag.
// Each text is checked as setting it on the element checks it, in the same order, so a text
// that cannot be written fails with the same failure.
template <class Policy>
class RecordWriter {
 public:
  RecordWriter(Out& out, Policy& policy) : m_out(out), m_policy(policy) {}

  void record(const record::Content& content) {
    using record::elementName;
    using record::Field;
    m_out += '<';
    m_out += record::kRecordName;
    m_out += ">\n";
    for (std::size_t i = 0; i < content.texts.size(); ++i)
      field(2, elementName(static_cast<Field>(i)), content.texts[i]);
    list(elementName(Field::Emails), !content.emails.empty(), [&] {
      for (std::size_t i = 0; i < content.emails.size(); ++i)
        field(3, record::mailName(i), content.emails[i]);
    });
    list(elementName(Field::Phones), !content.phones.empty(), [&] {
      for (std::size_t i = 0; i < content.phones.size(); ++i) {
        field(3, record::phoneName(i), content.phones[i].first);
        field(3, record::descName(i), content.phones[i].second);
      }
    });
    if (content.description) field(2, elementName(Field::Description), *content.description);
    for (const auto& [name, text] : content.trailing) field(2, name, text);
    m_out += "  </";
    m_out += record::kRecordName;
    m_out += '>';
  }

 private:
  // A child at `level` holding `text`, and the line end after it.
  void field(int level, std::string_view name, std::string_view text) {
    checkText(text);
    char* w =
        m_out.room(static_cast<std::size_t>(2 * level) + 2 * name.size() + 6 * text.size() + 8);
    std::memset(w, ' ', static_cast<std::size_t>(2 * level));
    w += 2 * level;
    *w++ = '<';
    std::memcpy(w, name.data(), name.size());
    w += name.size();
    if (text.empty()) {
      *w++ = '/';
      *w++ = '>';
    } else {
      *w++ = '>';
      const auto* p = reinterpret_cast<const unsigned char*>(text.data());
      w = escapeText(m_policy, w, p, p + text.size(), kTextEscapes);
      *w++ = '<';
      *w++ = '/';
      std::memcpy(w, name.data(), name.size());
      w += name.size();
      *w++ = '>';
    }
    *w++ = '\n';
    m_out.done(w);
  }

  // A list at the level of the fields, its children written by `items`.
  template <class Items>
  void list(std::string_view name, bool any, Items&& items) {
    m_out += "    <";
    m_out += name;
    if (!any) {
      m_out += "/>\n";
      return;
    }
    m_out += ">\n";
    items();
    m_out += "    </";
    m_out += name;
    m_out += ">\n";
  }

  Out& m_out;
  Policy& m_policy;
};

// The buffer is kept from one record to the next, so that a record costs no more than the
// copy of its bytes; not after a record of unusual size, whose room is given back.
template <class Policy>
std::string recordBytes(Policy& policy, const record::Content& content, std::size_t sizeHint) {
  constexpr std::size_t kKept = std::size_t(1) << 20;
  thread_local std::string buffer;
  Out out(std::move(buffer), sizeHint);
  RecordWriter<Policy>(out, policy).record(content);
  // Copied to its size: a caller may keep the bytes of many records.
  std::string bytes(out.data(), out.size());
  buffer = out.release();
  if (buffer.size() > kKept) buffer = std::string();
  return bytes;
}

// Room for a record: its texts, and the tags and indentation around each (a field line is
// under 40 bytes of markup); the buffer grows if that is not enough.
std::size_t recordSizeHint(const record::Content& content) {
  std::size_t n = 256;
  for (const std::string& t : content.texts) n += t.size() + 40;
  for (const std::string& m : content.emails) n += m.size() + 40;
  for (const auto& [number, desc] : content.phones) n += number.size() + desc.size() + 80;
  if (content.description) n += content.description->size() + 40;
  return n;
}

}  // namespace

// Every text is checked before it is written, so the writer meets no byte that is not
// UTF-8, and these two encodings write every character of a text.
std::string serializeRecord(const record::Content& content, const OutputEncoding& enc) {
  const std::size_t hint = recordSizeHint(content);
  switch (enc.kind) {
    case OutputEncoding::Kind::Utf8: {
      Utf8Policy policy;
      return recordBytes(policy, content, hint);
    }
    case OutputEncoding::Kind::Windows1251: {
      Windows1251Policy policy;
      return recordBytes(policy, content, hint);
    }
    case OutputEncoding::Kind::Utf16:
    case OutputEncoding::Kind::Iconv:
      break;
  }
  throw text::Failure("A record alone is written only in UTF-8 or Windows-1251, not in " +
                      enc.name);
}

std::string serializeElement(Element record, const OutputEncoding& enc) {
  xmlNode* node = record.raw();
  Out out(4096);
  if (enc.kind == OutputEncoding::Kind::Utf8) {
    Utf8Policy policy;
    Writer<Utf8Policy>(out, policy, node->doc).element(node, 1);
  } else if (enc.kind == OutputEncoding::Kind::Windows1251) {
    Windows1251Policy policy;
    Writer<Windows1251Policy>(out, policy, node->doc).element(node, 1);
  } else {
    throw text::Failure("A record alone is written only in UTF-8 or Windows-1251, not in " +
                        enc.name);
  }
  return out.take();
}

OutputEncoding outputEncodingFor(std::string_view declared) {
  OutputEncoding e;
  if (declared.empty() || sameAsciiName(declared, "UTF-8")) {
    e.name = declared.empty() ? "UTF-8" : std::string(declared);
    return e;
  }
  if (windows1251::isName(declared)) {
    e.kind = OutputEncoding::Kind::Windows1251;
    e.name = std::string(declared);
    return e;
  }
  if (sameAsciiName(declared, "UTF-16") || sameAsciiName(declared, "UTF-16LE") ||
      sameAsciiName(declared, "UTF-16BE")) {
    e.kind = OutputEncoding::Kind::Utf16;
    e.name = std::string(declared);
    e.bigEndian = sameAsciiName(declared, "UTF-16BE");
    e.byteOrderMark = sameAsciiName(declared, "UTF-16");
    return e;
  }
  const std::string name(declared);
  if (name.find('\0') == std::string::npos && iconvWritesFaithfully(name)) {
    e.kind = OutputEncoding::Kind::Iconv;
    e.name = name;
  }
  return e;  // otherwise UTF-8, declared as such
}

std::string serializeDocument(xmlDoc* doc, std::size_t sizeHint) {
  const OutputEncoding enc =
      outputEncodingFor(doc->encoding != nullptr ? good(doc->encoding) : std::string_view());
  try {
    switch (enc.kind) {
      case OutputEncoding::Kind::Utf8: {
        Out out(capacityFor(sizeHint));
        Utf8Policy policy;
        write(out, policy, doc, enc.name);
        return out.take();
      }
      case OutputEncoding::Kind::Windows1251: {
        Out out(capacityFor(sizeHint));
        Windows1251Policy policy;
        write(out, policy, doc, enc.name);
        return out.take();
      }
      case OutputEncoding::Kind::Utf16: {
        Out utf8(capacityFor(sizeHint / 2));
        Utf8Policy policy;
        write(utf8, policy, doc, enc.name);
        return toUtf16(utf8.take(), enc);
      }
      case OutputEncoding::Kind::Iconv: {
        IconvPolicy& policy = iconvPolicyFor(enc.name);
        Out utf8(capacityFor(sizeHint));
        write(utf8, policy, doc, enc.name);
        std::string out;
        out.reserve(sizeHint + 64);
        if (policy.finish(utf8.take(), out)) return out;
        break;
      }
    }
  } catch (const NeedsUtf8&) {
  }
  return asUtf8(doc, sizeHint);
}

namespace {

// The reader's limits that record_fields.h writes down. An entry of the lists has three
// names (mailN, phoneN, discN), under 40 bytes together with their ends.
static_assert(record::kMaxTextBytes == XML_MAX_TEXT_LENGTH);
static_assert(record::kMaxListEntries * 40 < XML_MAX_DICTIONARY_LIMIT);

// The words a failure names each text of a record by.
constexpr std::array<std::string_view, record::position(record::Field::Adress) + 1> kTextNames = {
    "group", "nick",     "family name", "first name", "patronymic",
    "sex",   "birthday", "ICQ",         "address"};

std::string tooLongText(const std::string& what, std::size_t bytes) {
  return "Unable to write the record: its " + what + " holds " + std::to_string(bytes) +
         " bytes of UTF-8, more than the " + std::to_string(record::kMaxTextBytes) +
         " one text of a phone book may hold";
}

}  // namespace

void requireReadable(const record::Content& content) {
  using record::kMaxTextBytes;
  for (std::size_t i = 0; i < content.texts.size(); ++i) {
    if (content.texts[i].size() > kMaxTextBytes)
      throw text::Failure(tooLongText(std::string(kTextNames[i]), content.texts[i].size()));
  }
  const auto tooMany = [](std::size_t n, std::string_view what) {
    return text::Failure("Unable to write the record: it holds " + std::to_string(n) + " " +
                         std::string(what) + ", more than the " +
                         std::to_string(record::kMaxListEntries) + " one record may hold");
  };
  if (content.emails.size() > record::kMaxListEntries)
    throw tooMany(content.emails.size(), "e-mail addresses");
  if (content.phones.size() > record::kMaxListEntries)
    throw tooMany(content.phones.size(), "phone numbers");
  for (std::size_t i = 0; i < content.emails.size(); ++i) {
    if (content.emails[i].size() > kMaxTextBytes)
      throw text::Failure(
          tooLongText("e-mail address " + std::to_string(i + 1), content.emails[i].size()));
  }
  for (std::size_t i = 0; i < content.phones.size(); ++i) {
    const auto& [number, description] = content.phones[i];
    const auto which = [i] { return "phone number " + std::to_string(i + 1); };
    if (number.size() > kMaxTextBytes) throw text::Failure(tooLongText(which(), number.size()));
    if (description.size() > kMaxTextBytes)
      throw text::Failure(tooLongText("description of " + which(), description.size()));
  }
  if (content.description && content.description->size() > kMaxTextBytes)
    throw text::Failure(tooLongText("description", content.description->size()));
  for (const auto& [name, value] : content.trailing) {
    const bool named = !name.empty() && name.size() <= 40 &&
                       name != record::elementName(record::Field::Description) && name[0] >= 'a' &&
                       name[0] <= 'z' && std::all_of(name.begin(), name.end(), [](char c) {
                         return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
                       });
    if (!named)
      throw text::Failure("Unable to write the record: \"" + name +
                          "\" is no name for an element after its fields");
    if (value.size() > kMaxTextBytes) throw text::Failure(tooLongText(name, value.size()));
  }
}

Element createRecord(Document& doc, const record::Content& content) {
  requireReadable(content);
  using record::elementName;
  using record::Field;
  const auto add = [&doc](Element parent, std::string_view name, std::string_view text) {
    Element e = doc.createElement(name);
    parent.appendChild(e);
    e.setText(text);
  };
  Element user = doc.createElement(record::kRecordName);
  for (std::size_t i = 0; i < content.texts.size(); ++i)
    add(user, elementName(static_cast<Field>(i)), content.texts[i]);
  Element emails = doc.createElement(elementName(Field::Emails));
  user.appendChild(emails);
  for (std::size_t i = 0; i < content.emails.size(); ++i)
    add(emails, record::mailName(i), content.emails[i]);
  Element phones = doc.createElement(elementName(Field::Phones));
  user.appendChild(phones);
  for (std::size_t i = 0; i < content.phones.size(); ++i) {
    add(phones, record::phoneName(i), content.phones[i].first);
    add(phones, record::descName(i), content.phones[i].second);
  }
  if (content.description) add(user, elementName(Field::Description), *content.description);
  for (const auto& [name, text] : content.trailing) add(user, name, text);
  return user;
}

Element replacementRecord(Document& doc, const record::Content& content, Element old,
                          std::size_t* kept) {
  Element fresh = createRecord(doc, content);
  const std::size_t count = copyKeptChildren(old, fresh);
  if (kept != nullptr) *kept = count;
  return fresh;
}

}  // namespace store
