#pragma once

#include <iconv.h>
#include <strings.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "store/book_spans.h"
#include "store/xml.h"

// The scan of a book's record spans held against the parser itself: the book is loaded as the
// program loads it, and where the parser finds a document, the scan must find the same
// element children of the root, each at a start tag of its name and ending at an end tag of
// it, with the root's own tags where the scan puts them. Shared by the store's tests and
// the fuzz target of the scan (layout).
namespace test_support {

// Whether the parser reads the bytes as UTF-16: by its mark or by the first character '<' of
// a book without one (a UTF-32 mark is no UTF-16 one).
inline bool readsAsUtf16(std::string_view b) {
  if (b.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)) return false;
  return b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF" ||
         b.substr(0, 4) == std::string_view("<\0?\0", 4) ||
         b.substr(0, 4) == std::string_view("\0<\0?", 4);
}

// The encoding named by the XML declaration at the start of 8-bit bytes, or "".
inline std::string declaredEncodingOf(std::string_view b) {
  if (b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
  if (b.substr(0, 5) != "<?xml") return {};
  b = b.substr(0, b.find("?>"));
  std::size_t i = b.find("encoding");
  if (i == std::string_view::npos) return {};
  i += 8;
  while (i < b.size() &&
         (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n' || b[i] == '='))
    ++i;
  if (i >= b.size() || (b[i] != '"' && b[i] != '\'')) return {};
  const std::size_t close = b.find(b[i], i + 1);
  if (close == std::string_view::npos) return {};
  return std::string(b.substr(i + 1, close - i - 1));
}

// `raw` converted by glibc's iconv from `from` to UTF-8; none when it cannot be.
inline std::optional<std::string> iconvToUtf8(std::string_view raw, const char* from) {
  iconv_t cd = ::iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(raw.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(raw.data());
  std::size_t inLeft = raw.size();
  char* dst = out.data();
  std::size_t room = out.size();
  const bool ok = ::iconv(cd, &in, &inLeft, &dst, &room) != static_cast<std::size_t>(-1) &&
                  ::iconv(cd, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - room);
  return out;
}

// Whether every byte of `encoding` is one character on its own, the bytes below 0x80 being
// ASCII and no other byte giving an ASCII character: the 8-bit encodings a scan of bytes
// reads as they are.
inline bool keepsAsciiBytes(const std::string& encoding) {
  for (unsigned b = 1; b < 256; ++b) {
    const char c = static_cast<char>(b);
    iconv_t cd = ::iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char out[16];
    char* in = const_cast<char*>(&c);
    std::size_t inLeft = 1;
    char* dst = out;
    std::size_t room = sizeof out;
    const std::size_t r = ::iconv(cd, &in, &inLeft, &dst, &room);
    ::iconv_close(cd);
    const std::size_t made = sizeof out - room;
    if (r == static_cast<std::size_t>(-1)) {
      if (b < 0x80) return false;
      continue;  // a byte the encoding leaves undefined
    }
    if (b < 0x80 ? (made != 1 || out[0] != c) : (made == 0 || (out[0] & 0x80) == 0)) return false;
  }
  return true;
}

// Whether the scan must follow a book in these bytes: 8-bit text in UTF-8 or an 8-bit
// encoding that keeps ASCII; for others (UTF-16, whose books are written whole) it may give
// nothing.
//
// Left out too: bytes that do not decode in their encoding (0x98 in Windows-1251). The parser,
// converting such a file, may stop at the first bad character without an error and give the
// document read so far, so that the loaded book is not the file's.
inline bool spanScanApplies(std::string_view b) {
  if (readsAsUtf16(b)) return false;
  if (b.substr(0, 3) == "\xEF\xBB\xBF") return true;
  const std::string declared = declaredEncodingOf(b);
  if (declared.empty() || ::strcasecmp(declared.c_str(), "UTF-8") == 0 ||
      ::strcasecmp(declared.c_str(), "UTF8") == 0)
    return true;
  return keepsAsciiBytes(declared) && iconvToUtf8(b, declared.c_str()).has_value();
}

// Reads the bytes the scan read.
class SpanUnits {
 public:
  explicit SpanUnits(std::string_view bytes) : m_bytes(bytes) {}
  std::size_t size() const { return 1; }
  // The byte at offset `at` (0 beyond the end).
  unsigned at(std::size_t at) const {
    return at < m_bytes.size() ? static_cast<unsigned char>(m_bytes[at]) : 0;
  }
  bool isSpace(std::size_t at) const {
    const unsigned c = this->at(at);
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  }
  // The bytes of the name that starts at byte offset `at` (up to white space, '/' or '>').
  std::string nameAt(std::size_t at) const {
    std::size_t end = at;
    while (end < m_bytes.size() && !isSpace(end) && this->at(end) != '/' && this->at(end) != '>')
      ++end;
    return std::string(m_bytes.substr(at, end - at));
  }
  // Whether the name at `at` is `name` (UTF-8); `declared` is the encoding 8-bit bytes are
  // read in when they are not UTF-8.
  // The DOM names an element by its local name when its prefix is declared, by the whole
  // name otherwise.
  bool nameIs(std::size_t at, const std::string& name, const std::string& declared) const {
    std::string here = nameAt(at);
    if (here != name && !declared.empty()) here = iconvToUtf8(here, declared.c_str()).value_or("");
    const std::size_t colon = here.find(':');
    return here == name || (colon != std::string::npos && here.substr(colon + 1) == name);
  }

 private:
  std::string_view m_bytes;
};

struct LayoutAgreement {
  bool loaded = false;       // the parser found a document
  std::string disagreement;  // empty when the scan agrees (or need not)
};

// Loads the book `bytes` that lie in the file at `path` and holds the scan against it.
inline LayoutAgreement checkBookLayout(const std::string& path, std::string_view bytes) {
  LayoutAgreement result;
  const std::optional<store::BookSpans> spans = store::scanBookSpans(bytes);
  store::Document doc;
  doc.loadFile(path);
  const store::Element root = doc.documentElement();
  if (doc.parseError().errorCode != 0 || !root) return result;
  result.loaded = true;
  if (!spanScanApplies(bytes)) return result;
  auto fail = [&](std::string what) {
    result.disagreement = std::move(what);
    return result;
  };
  if (!spans) return fail("the scan found no record spans");
  const SpanUnits u(bytes);
  const std::string declared = declaredEncodingOf(bytes);
  const std::size_t w = u.size();
  const store::BookSpans& l = *spans;
  if (l.rootOpenEnd < 2 * w || u.at(l.rootOpenEnd - w) != '>')
    return fail("the root's start tag does not end at rootOpenEnd");
  if (l.rootSelfClosing) {
    if (u.at(l.rootOpenEnd - 2 * w) != '/' || l.rootCloseBegin != l.rootOpenEnd)
      return fail("a self-closing root is not written so");
  } else if (l.rootCloseBegin < l.rootOpenEnd || u.at(l.rootCloseBegin) != '<' ||
             u.at(l.rootCloseBegin + w) != '/' ||
             !u.nameIs(l.rootCloseBegin + 2 * w, root.name(), declared)) {
    return fail("no end tag of the root at rootCloseBegin");
  }
  if (l.records.size() != root.childCount())
    return fail("the scan found " + std::to_string(l.records.size()) + " records, the parser " +
                std::to_string(root.childCount()));
  std::size_t previousEnd = l.rootOpenEnd;
  std::size_t i = 0;
  for (const store::Element child : root.children()) {
    const store::RecordSpan& r = l.records[i];
    const std::string at = "record " + std::to_string(i) + " (" + child.name() + "): ";
    ++i;
    if (r.lead < previousEnd || r.lead > r.begin || r.begin >= r.end || r.end > l.rootCloseBegin)
      return fail(at + "the span is out of order");
    for (std::size_t k = r.lead; k < r.begin; k += w)
      if (!u.isSpace(k)) return fail(at + "the lead holds more than white space");
    if (r.lead > 0 && u.isSpace(r.lead - w)) return fail(at + "the lead stops short");
    if (u.at(r.begin) != '<' || !u.nameIs(r.begin + w, child.name(), declared))
      return fail(at + "no start tag of its name at begin");
    if (u.at(r.end - w) != '>') return fail(at + "the span does not end at a '>'");
    if (u.at(r.end - 2 * w) != '/') {
      std::size_t lt = r.end - w;
      while (lt > r.begin && u.at(lt) != '<') lt -= w;
      if (u.at(lt + w) != '/' || !u.nameIs(lt + 2 * w, child.name(), declared))
        return fail(at + "the span does not end with an end tag of its name");
    }
    previousEnd = r.end;
  }
  return result;
}

}  // namespace test_support
