// The lexical scan behind scanBookSpans: one pass over the bytes, prolog, root start
// tag, the root's content at any depth, root end tag and what may follow it.
#include "store/book_spans.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

#include "xml_bytes.h"

namespace store {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool isTagStop(unsigned c) { return c == '>' || c == '<' || c == '"' || c == '\''; }

// The bytes of a book, one a character of its markup. A book is mostly short texts and tags, so a
// search looks at the next 16 bytes at once first, and hands a longer run to memchr.
struct ByteUnits {
  static unsigned at(const unsigned char* p, std::size_t i) { return p[i]; }

  static std::size_t find(const unsigned char* p, std::size_t from, std::size_t n, unsigned c) {
    if (from >= n) return kNone;
#if defined(__SSE2__)
    if (n - from >= 16) {
      const int hits = matches(p + from, static_cast<char>(c));
      if (hits != 0) return from + static_cast<std::size_t>(__builtin_ctz(hits));
      from += 16;
    }
#endif
    const void* hit = std::memchr(p + from, static_cast<int>(c), n - from);
    return hit == nullptr ? kNone
                          : static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - p);
  }

  // The first '>', '<' or quote at or after `from`: where a tag may end.
  static std::size_t findTagStop(const unsigned char* p, std::size_t from, std::size_t n) {
#if defined(__SSE2__)
    for (; n >= 16 && from <= n - 16; from += 16) {
      const int hits = matches(p + from, '>', '<', '"', '\'');
      if (hits != 0) return from + static_cast<std::size_t>(__builtin_ctz(hits));
    }
#endif
    for (; from < n; ++from)
      if (isTagStop(p[from])) return from;
    return kNone;
  }

 private:
#if defined(__SSE2__)
  // One bit for each of the 16 bytes at `p` that equals one of `cs`.
  template <class... C>
  static int matches(const unsigned char* p, C... cs) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i any = _mm_setzero_si128();
    ((any = _mm_or_si128(any, _mm_cmpeq_epi8(v, _mm_set1_epi8(cs)))), ...);
    return _mm_movemask_epi8(any);
  }
#endif
};

using xml_bytes::isBlank;

// The first character of a name: an ASCII letter, '_' or ':', or any character beyond ASCII
// (the parser has checked which of those a name may hold).
bool isNameStart(unsigned c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

class Scanner {
  using U = ByteUnits;

 public:
  Scanner(const unsigned char* data, std::size_t size) : m_data(data), m_n(size) {}

  std::optional<BookSpans> run(std::size_t start) {
    BookSpans spans;
    std::size_t i = prolog(start);
    if (i == kNone) return std::nullopt;
    const Tag root = startTag(i);
    if (root.end == kNone) return std::nullopt;
    spans.rootOpenEnd = root.end;
    spans.rootSelfClosing = root.empty;
    if (root.empty) {
      spans.rootCloseBegin = root.end;
      i = root.end;
    } else {
      i = content(root.end, spans);
      if (i == kNone) return std::nullopt;
      // A root with no element in it keeps even its blanks as text: only the blanks beside
      // elements are dropped.
      if (spans.records.empty())
        for (std::size_t k = spans.rootOpenEnd; k < spans.rootCloseBegin && !spans.rootHoldsText;
             ++k)
          spans.rootHoldsText = isBlank(U::at(m_data, k));
    }
    spans.documentEnd = epilogue(i);
    if (spans.documentEnd == kNone) return std::nullopt;
    return spans;
  }

 private:
  struct Tag {
    std::size_t end = kNone;  // just past its '>'
    bool empty = false;       // an empty-element tag, "/>"
  };

  unsigned at(std::size_t i) const { return i < m_n ? U::at(m_data, i) : 0; }
  std::size_t find(std::size_t from, unsigned c) const { return U::find(m_data, from, m_n, c); }

  bool startsWith(std::size_t i, std::string_view ascii) const {
    if (i > m_n || m_n - i < ascii.size()) return false;
    for (std::size_t k = 0; k < ascii.size(); ++k)
      if (U::at(m_data, i + k) != static_cast<unsigned char>(ascii[k])) return false;
    return true;
  }

  std::size_t skipSpace(std::size_t i) const {
    while (i < m_n && isBlank(U::at(m_data, i))) ++i;
    return i;
  }

  // Past the first '>' at or after `from` that follows `before` (the rest of a closing
  // delimiter: "--" of a comment, "]]" of a CDATA section, "?" of a processing instruction),
  // with the whole delimiter at or after `from`.
  std::size_t pastDelimiter(std::size_t from, std::string_view before) const {
    for (std::size_t gt = find(from + before.size(), '>'); gt != kNone; gt = find(gt + 1, '>'))
      if (startsWith(gt - before.size(), before)) return gt + 1;
    return kNone;
  }

  // `i` at "<!--", "<?", "<![CDATA[": past the whole construct. A comment holds no "--"
  // and a processing instruction no "?>" before their ends, so the first end is theirs.
  std::size_t comment(std::size_t i) const { return pastDelimiter(i + 4, "--"); }
  std::size_t processingInstruction(std::size_t i) const { return pastDelimiter(i + 2, "?"); }
  std::size_t cdata(std::size_t i) const { return pastDelimiter(i + 9, "]]"); }

  // `i` at an opening quote: past its closing one.
  std::size_t quoted(std::size_t i) const {
    const std::size_t close = find(i + 1, at(i));
    return close == kNone ? kNone : close + 1;
  }

  // `i` at the '<' of a start tag. Attribute values may hold '>' and '/', never the quote
  // that opened them; a '/' outside them stands only right before the closing '>'.
  Tag startTag(std::size_t i) const {
    Tag tag;
    for (std::size_t k = U::findTagStop(m_data, i + 1, m_n); k != kNone;
         k = U::findTagStop(m_data, k, m_n)) {
      const unsigned c = U::at(m_data, k);
      if (c == '>') {
        tag.end = k + 1;
        tag.empty = U::at(m_data, k - 1) == '/';
        return tag;
      }
      if (c == '<') return tag;
      k = quoted(k);
      if (k == kNone) return tag;
    }
    return tag;
  }

  // `i` at the '<' of an end tag: past its '>' (it holds only a name and white space).
  std::size_t endTag(std::size_t i) const {
    const std::size_t gt = find(i + 2, '>');
    return gt == kNone ? kNone : gt + 1;
  }

  // `i` at "<!DOCTYPE": past its closing '>'. The external identifier's literals may hold
  // '[' and '>'; the internal subset holds declarations (whose literals may hold anything
  // but their own quote), comments, processing instructions, parameter-entity references
  // and white space, up to its ']'.
  std::size_t doctype(std::size_t i) const {
    std::size_t k = markupEnd(i + 9, true);
    if (k == kNone) return kNone;
    if (U::at(m_data, k - 1) == '>') return k;
    for (;;) {
      k = skipSpace(k);
      if (k >= m_n) return kNone;
      const unsigned c = U::at(m_data, k);
      if (c == ']') break;
      if (startsWith(k, "<!--")) {
        k = comment(k);
      } else if (startsWith(k, "<?")) {
        k = processingInstruction(k);
      } else if (startsWith(k, "<!")) {
        k = declaration(k);
      } else if (c == '%') {
        const std::size_t semicolon = find(k + 1, ';');
        k = semicolon == kNone ? kNone : semicolon + 1;
      } else {
        return kNone;
      }
      if (k == kNone) return kNone;
    }
    k = skipSpace(k + 1);
    return at(k) == '>' ? k + 1 : kNone;
  }

  // `i` at the "<!" of a markup declaration in the internal subset: past its '>'.
  std::size_t declaration(std::size_t i) const { return markupEnd(i + 2, false); }

  // From `k` inside a declaration, over quoted literals: past its '>', or, with `subset`,
  // past the '[' that opens an internal subset. Nothing at a '<' or the end.
  std::size_t markupEnd(std::size_t k, bool subset) const {
    while (k < m_n) {
      const unsigned c = U::at(m_data, k);
      if (c == '>' || (subset && c == '[')) return k + 1;
      if (c == '"' || c == '\'') {
        k = quoted(k);
        if (k == kNone) return kNone;
      } else if (c == '<') {
        return kNone;
      } else {
        ++k;
      }
    }
    return kNone;
  }

  // From the start (past a byte-order mark) to the '<' of the root's start tag: the XML
  // declaration, processing instructions, comments, white space and at most one document
  // type declaration.
  std::size_t prolog(std::size_t i) const {
    bool doctypeSeen = false;
    for (;;) {
      i = skipSpace(i);
      if (at(i) != '<') return kNone;
      if (startsWith(i, "<?")) {
        i = processingInstruction(i);
      } else if (startsWith(i, "<!--")) {
        i = comment(i);
      } else if (startsWith(i, "<!DOCTYPE") && !doctypeSeen) {
        doctypeSeen = true;
        i = doctype(i);
      } else if (isNameStart(at(i + 1))) {
        return i;
      } else {
        return kNone;
      }
      if (i == kNone) return kNone;
    }
  }

  // From just past the root's start tag to just past its end tag, noting every element
  // child of the root, setting rootCloseBegin and whether the root holds text.
  std::size_t content(std::size_t i, BookSpans& spans) const {
    std::size_t depth = 0;  // elements open inside the root
    for (;;) {
      const std::size_t lt = find(i, '<');
      if (lt == kNone) return kNone;
      if (depth == 0 && !spans.rootHoldsText)
        for (std::size_t k = i; k < lt && !spans.rootHoldsText; ++k)
          spans.rootHoldsText = !isBlank(U::at(m_data, k));
      const unsigned c = at(lt + 1);
      if (c == '/') {
        // An end tag holds no '<': deeper in a record the search for the next one may start
        // inside it.
        if (depth > 1) {
          --depth;
          i = lt + 2;
          continue;
        }
        i = endTag(lt);
        if (i == kNone) return kNone;
        if (depth == 0) {
          spans.rootCloseBegin = lt;
          return i;
        }
        depth = 0;
        spans.records.back().end = i;
      } else if (c == '!') {
        if (startsWith(lt, "<!--")) {
          i = comment(lt);
        } else if (startsWith(lt, "<![CDATA[")) {
          if (depth == 0) spans.rootHoldsText = true;
          i = cdata(lt);
        } else {
          return kNone;
        }
      } else if (c == '?') {
        i = processingInstruction(lt);
      } else if (isNameStart(c)) {
        const Tag tag = startTag(lt);
        if (tag.end == kNone) return kNone;
        if (depth == 0) {
          spans.records.push_back(RecordSpan{leadOf(lt), lt, tag.end});
          if (!tag.empty) depth = 1;
        } else if (!tag.empty) {
          ++depth;
        }
        i = tag.end;
      } else {
        return kNone;
      }
      if (i == kNone) return kNone;
    }
  }

  // Start of the run of white space before `i`. It stops at the latest at the '>' that ends
  // the root's start tag.
  std::size_t leadOf(std::size_t i) const {
    while (i > 0 && isBlank(U::at(m_data, i - 1))) --i;
    return i;
  }

  // After the root: only white space, comments and processing instructions to the end, or
  // to a NUL character, where the parser stops reading. Where that ends; kNone for anything
  // else.
  std::size_t epilogue(std::size_t i) const {
    for (;;) {
      i = skipSpace(i);
      if (i == m_n || U::at(m_data, i) == 0) return i;
      if (startsWith(i, "<?")) {
        i = processingInstruction(i);
      } else if (startsWith(i, "<!--")) {
        i = comment(i);
      } else {
        return kNone;
      }
      if (i == kNone) return kNone;
    }
  }

  const unsigned char* m_data;
  std::size_t m_n;  // bytes
};

}  // namespace

// A UTF-8 byte-order mark is skipped, as the parser skips it.
std::optional<BookSpans> scanBookSpans(std::string_view bytes) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  Scanner scanner(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return scanner.run(bytes.substr(0, kMark.size()) == kMark ? kMark.size() : 0);
}

}  // namespace store
