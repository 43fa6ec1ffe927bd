#include "store/xml.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "store/book_input.h"
#include "store/safe_file.h"
#include "store/serializer.h"
#include "ui/failure.h"

namespace store {
namespace {

struct DocDeleter {
  void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
struct NodeDeleter {
  void operator()(xmlNode* n) const noexcept { xmlFreeNode(n); }
};
struct CtxtDeleter {
  void operator()(xmlParserCtxt* c) const noexcept { xmlFreeParserCtxt(c); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;
using NodePtr = std::unique_ptr<xmlNode, NodeDeleter>;
using CtxtPtr = std::unique_ptr<xmlParserCtxt, CtxtDeleter>;

const xmlChar* bad(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* good(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// A book is outside input: no network, no external DTD, entities left as references
// (never substituted), libxml2's limits on entity expansion left on, and nothing printed.
// Whitespace-only text between elements is dropped; text inside text-only elements stays.
// Short texts are kept inside their node (XML_PARSE_COMPACT): a book is mostly short fields,
// and this saves an allocation each. Such a text must never be changed in place; this DOM
// never does (setText replaces the text nodes, and nothing merges them).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT |
                              XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Refuses every external entity, DTD and other resource a book might name.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// Installs the refusing loader for the span of one parse. The loader is a process-wide
// setting of libxml2; putting the previous one back leaves other users of the library
// (the benchmarks) as they were.
class RefuseExternalEntities {
 public:
  RefuseExternalEntities() : m_previous(xmlGetExternalEntityLoader()) {
    xmlSetExternalEntityLoader(refuseExternal);
  }
  ~RefuseExternalEntities() { xmlSetExternalEntityLoader(m_previous); }
  RefuseExternalEntities(const RefuseExternalEntities&) = delete;
  RefuseExternalEntities& operator=(const RefuseExternalEntities&) = delete;

 private:
  xmlExternalEntityLoader m_previous;
};

// Errors that libxml2 raises outside a parser context (a character the declared encoding
// cannot decode, an encoding it cannot write) go to its process-wide handler, which prints
// them on the terminal. For the span of one parse or one serialisation they are dropped:
// the report comes from the parser context, and a failed save throws.
void dropError(void*, xmlErrorPtr) noexcept {}

class SilenceGlobalErrors {
 public:
  SilenceGlobalErrors()
      : m_previous(xmlStructuredError), m_previousContext(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, dropError);
  }
  ~SilenceGlobalErrors() { xmlSetStructuredErrorFunc(m_previousContext, m_previous); }
  SilenceGlobalErrors(const SilenceGlobalErrors&) = delete;
  SilenceGlobalErrors& operator=(const SilenceGlobalErrors&) = delete;

 private:
  xmlStructuredErrorFunc m_previous;
  void* m_previousContext;
};

bool isBlank(const xmlChar* s) {
  if (s == nullptr) return true;
  for (; *s != 0; ++s) {
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  }
  return true;
}

bool isText(const xmlNode* n) {
  return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE;
}

xmlNode* firstElement(xmlNode* n) {
  while (n != nullptr && n->type != XML_ELEMENT_NODE) n = n->next;
  return n;
}

// Calls f(content) for each text and CDATA node inside `top`, in document order, while f
// returns true. Entity references are not entered: a book's own DTD may declare entities,
// and their content is not read as text (it is kept as a reference and written back so).
template <class F>
void forEachText(const xmlNode* top, F&& f) {
  const xmlNode* n = top->children;
  while (n != nullptr) {
    if (isText(n)) {
      if (n->content != nullptr && !f(n->content)) return;
    } else if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n != top && n->next == nullptr) n = n->parent;
    if (n == top) return;
    n = n->next;
  }
}

// Whitespace-only text beside elements is layout, not content. The parser drops most of
// it; this sweep takes what its heuristics keep (runs split across its input chunks), so
// an indented file reads exactly like a one-line file.
void dropLayoutText(xmlNode* root) {
  xmlNode* n = root;
  while (n != nullptr) {
    // Only elements that hold elements can hold layout, and only they are entered: the
    // text of a field is not visited.
    const bool holdsElements = n->type == XML_ELEMENT_NODE && firstElement(n->children) != nullptr;
    if (holdsElements) {
      for (xmlNode* c = n->children; c != nullptr;) {
        xmlNode* next = c->next;
        if (c->type == XML_TEXT_NODE && isBlank(c->content)) {
          xmlUnlinkNode(c);
          xmlFreeNode(c);
        }
        c = next;
      }
    }
    if (holdsElements && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n != root && n->next == nullptr) n = n->parent;
    if (n == root) return;
    n = n->next;
  }
}

void requireNode(const xmlNode* n) {
  if (n == nullptr) throw ui::Failure("The element does not exist");
}

// XML 1.0 allows #x9 #xA #xD and #x20 upwards, without surrogates, U+FFFE and U+FFFF.
void checkText(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned c = *p;
    unsigned cp = 0;
    int len = 0;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      throw ui::Failure("The text is not valid UTF-8");
    }
    if (end - p < len) throw ui::Failure("The text is not valid UTF-8");
    for (int i = 1; i < len; ++i) {
      if ((p[i] & 0xC0) != 0x80) throw ui::Failure("The text is not valid UTF-8");
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    const unsigned minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      throw ui::Failure("The text is not valid UTF-8");
    }
    const bool allowed =
        cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp != 0xFFFE && cp != 0xFFFF);
    if (!allowed) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", cp);
      throw ui::Failure(std::string("The text contains a character that XML cannot hold (") + code +
                        ")");
    }
    p += len;
  }
}

// Replaces bytes that are not UTF-8 (a report may quote a line of a file in another
// encoding that the parser could not decode) by U+FFFD.
std::string validUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    int len = *p < 0x80             ? 1
              : (*p & 0xE0) == 0xC0 ? 2
              : (*p & 0xF0) == 0xE0 ? 3
              : (*p & 0xF8) == 0xF0 ? 4
                                    : 0;
    bool ok = len > 0 && end - p >= len;
    for (int i = 1; ok && i < len; ++i) ok = (p[i] & 0xC0) == 0x80;
    if (ok) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
      p += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++p;
    }
  }
  return out;
}

// The line of `in` around the parser's position, as much of it as the parser still holds
// in memory (at least the 80 bytes before the position), and at most kAround bytes on
// either side of it, so a book written on one line gives a readable report.
std::string lineAround(const xmlParserInput* in) {
  constexpr std::ptrdiff_t kAround = 200;
  if (in == nullptr || in->base == nullptr || in->cur == nullptr) return {};
  const xmlChar* base = in->base;
  const xmlChar* end = in->end != nullptr ? in->end : in->cur;
  const xmlChar* cur = in->cur < end ? in->cur : end;
  const xmlChar* b = cur;
  while (b > base && b[-1] != '\n' && cur - b < kAround) --b;
  const xmlChar* e = cur;
  while (e < end && *e != '\n' && *e != 0 && e - cur < kAround) ++e;
  while (b < e && (*b & 0xC0) == 0x80 && b != base) ++b;  // start on a whole character
  while (e > b && e < end && (*e & 0xC0) == 0x80) --e;    // end on a whole character
  if (e > b && e[-1] == '\r') --e;
  return validUtf8(std::string_view(good(b), static_cast<std::size_t>(e - b)));
}

std::string trimmedMessage(const char* m) {
  std::string s = m != nullptr ? m : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// What one parse gathers through the context's error callback. The callback runs inside
// libxml2: it only records, it never throws.
struct LoadState {
  xmlParserCtxt* main = nullptr;
  BookInput* input = nullptr;
  int readErrno = 0;
  bool haveError = false;
  bool errorFromMain = false;
  ParseError first;
};

void recordError(void* data, xmlErrorPtr e) noexcept {
  if (data == nullptr || e == nullptr || e->level < XML_ERR_ERROR) return;
  // Entity contents are parsed by nested contexts that share our _private pointer; their
  // errors count only when the main document gives none.
  auto* ctxt = static_cast<xmlParserCtxt*>(data);
  auto* state = static_cast<LoadState*>(ctxt->_private);
  if (state == nullptr) return;
  const bool fromMain = ctxt == state->main && ctxt->inputNr <= 1;
  if (state->errorFromMain || (state->haveError && !fromMain)) return;
  try {
    ParseError r;
    r.errorCode = e->code;
    r.reason = trimmedMessage(e->message);
    r.line = e->line;
    r.linepos = e->int2;
    const xmlParserInput* in = nullptr;
    if (state->main != nullptr && state->main->inputNr > 0) in = state->main->inputTab[0];
    r.srcText = lineAround(in);
    state->first = std::move(r);
    state->haveError = true;
    state->errorFromMain = fromMain;
  } catch (...) {
    // Out of memory while recording: the report falls back to the context's last error.
  }
}

int readFromFd(void* context, char* buffer, int len) noexcept {
  auto* state = static_cast<LoadState*>(context);
  const int n = state->input->read(buffer, len);
  if (n < 0) state->readErrno = state->input->readErrno();
  return n;
}

// libxml2's I/O codes and reasons for the errors a file may give on opening or reading.
ParseError ioReport(const std::string& path, int err) {
  struct Known {
    int err;
    int code;
    const char* reason;
  };
  static constexpr Known kKnown[] = {
      {EACCES, XML_IO_EACCES, "Permission denied"},
      {EISDIR, XML_IO_EISDIR, "Is a directory"},
      {ENOENT, XML_IO_ENOENT, "No such file or directory"},
      {ENOTDIR, XML_IO_ENOTDIR, "Not a directory"},
      {EMFILE, XML_IO_EMFILE, "Too many open files"},
      {ENAMETOOLONG, XML_IO_ENAMETOOLONG, "File name too long"},
      {EIO, XML_IO_EIO, "Input/output error"},
      {ELOOP, XML_IO_UNKNOWN, "Too many levels of symbolic links"},
  };
  ParseError r;
  r.url = path;
  r.errorCode = XML_IO_UNKNOWN;
  r.reason = "Unknown IO error";
  for (const Known& k : kKnown) {
    if (k.err == err) {
      r.errorCode = k.code;
      r.reason = k.reason;
    }
  }
  return r;
}

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// The encoding named in the declaration at the start of `xml`, or "" when none is named.
std::string declaredEncoding(std::string_view xml) {
  if (xml.substr(0, 3) == "\xEF\xBB\xBF") xml.remove_prefix(3);
  if (xml.substr(0, 5) != "<?xml") return {};
  const auto close = xml.find("?>");
  const std::string_view decl = xml.substr(0, close);
  const auto at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  std::size_t i = at + 8;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' ||
                             decl[i] == '\n' || decl[i] == '='))
    ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
  const auto end = decl.find(decl[i], i + 1);
  if (end == std::string_view::npos) return {};
  return std::string(decl.substr(i + 1, end - i - 1));
}

}  // namespace

// Owns one libxml2 document, shared by the Document that loaded it and every RootRef to
// its root. Elements made by createElement and not yet attached wait under a holder node
// outside the document (the limbo), so they are freed with the tree if nobody attaches
// them.
class Tree {
 public:
  explicit Tree(DocPtr doc, std::size_t sizeHint = 0)
      : m_doc(std::move(doc)), m_sizeHint(sizeHint) {}
  ~Tree() { m_limbo.reset(); }  // before the document: its nodes use the document's names
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  xmlDoc* doc() const { return m_doc.get(); }
  std::size_t sizeHint() const { return m_sizeHint; }
  void setSizeHint(std::size_t n) { m_sizeHint = n; }
  xmlNode* limbo() {
    if (!m_limbo) {
      m_limbo.reset(xmlNewDocNode(m_doc.get(), nullptr, bad("limbo"), nullptr));
      if (!m_limbo) throw std::bad_alloc();
    }
    return m_limbo.get();
  }

 private:
  DocPtr m_doc;
  NodePtr m_limbo;
  std::size_t m_sizeHint = 0;
};

namespace {

std::shared_ptr<Tree> emptyTree() {
  initLibrary();
  DocPtr doc(xmlNewDoc(bad("1.0")));
  if (!doc) throw std::bad_alloc();
  return std::make_shared<Tree>(std::move(doc));
}

// One parse, from a file or from memory. Fills `report`; returns the document, or null when
// the input is not a well-formed book. A file whose Windows-1251 the input decodes is read
// as UTF-8.
DocPtr parse(const std::string& url, BookInput* input, std::string_view text, ParseError& report) {
  initLibrary();
  report = ParseError{};
  report.url = url;
  CtxtPtr ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::bad_alloc();
  LoadState state;
  state.main = ctxt.get();
  state.input = input;
  ctxt->_private = &state;
  ctxt->sax->serror = recordError;

  DocPtr doc;
  {
    RefuseExternalEntities guard;
    SilenceGlobalErrors quiet;
    if (input != nullptr && input->decodes()) {
      doc.reset(xmlCtxtReadIO(ctxt.get(), readFromFd, nullptr, &state, url.c_str(), "UTF-8",
                              kParseOptions | XML_PARSE_IGNORE_ENC));
    } else if (input != nullptr) {
      doc.reset(xmlCtxtReadIO(ctxt.get(), readFromFd, nullptr, &state, url.c_str(), nullptr,
                              kParseOptions));
    } else {
      // Text in memory is already UTF-8, whatever its declaration says.
      doc.reset(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()),
                                  url.c_str(), "UTF-8", kParseOptions | XML_PARSE_IGNORE_ENC));
    }
  }
  const bool ok = doc && ctxt->wellFormed && state.readErrno == 0;
  if (ok) {
    if (xmlNode* root = xmlDocGetRootElement(doc.get())) dropLayoutText(root);
    return doc;
  }
  if (state.readErrno != 0) {
    report = ioReport(url, state.readErrno);
  } else if (state.haveError) {
    report = std::move(state.first);
    report.url = url;
  } else if (const xmlError* last = xmlCtxtGetLastError(ctxt.get());
             last != nullptr && last->code != 0) {
    report.errorCode = last->code;
    report.reason = trimmedMessage(last->message);
    report.line = last->line;
    report.linepos = last->int2;
  } else {
    report.errorCode = XML_ERR_INTERNAL_ERROR;
    report.reason = "The document could not be parsed";
  }
  if (report.errorCode == 0) report.errorCode = XML_ERR_INTERNAL_ERROR;
  return nullptr;
}

}  // namespace

// ---- ChildRange ----

ChildRange::ChildRange(_xmlNode* parent)
    : m_first(parent != nullptr ? firstElement(parent->children) : nullptr) {}

Element ChildRange::iterator::operator*() const { return Element(m_node); }

// Siblings with children of their own lie far apart in memory, so each step fetches the
// sibling after the new one while the caller reads this one. A parsed element's first
// descendants follow it in memory, so a few lines after it come along: a record's group
// and nick are then at hand when the walk gets there.
ChildRange::iterator& ChildRange::iterator::operator++() {
  m_node = firstElement(m_node->next);
  if (m_node != nullptr && m_node->next != nullptr) {
    constexpr int kLines = 8;  // of 64 bytes: the sibling and about its first four nodes
    const char* ahead = reinterpret_cast<const char*>(m_node->next);
    for (int i = 0; i < kLines; ++i) __builtin_prefetch(ahead + 64 * i);
  }
  return *this;
}

// ---- Element ----

std::string Element::name() const {
  requireNode(m_node);
  return m_node->name != nullptr ? good(m_node->name) : "";
}

std::string Element::text() const {
  std::string s;
  textInto(s);
  return s;
}

void Element::textInto(std::string& buffer) const {
  requireNode(m_node);
  buffer.clear();
  forEachText(m_node, [&](const xmlChar* c) {
    buffer.append(good(c));
    return true;
  });
}

bool Element::textEquals(std::string_view s) const {
  requireNode(m_node);
  std::size_t at = 0;
  bool equal = true;
  forEachText(m_node, [&](const xmlChar* c) {
    for (; *c != 0; ++c, ++at) {
      if (at >= s.size() || static_cast<unsigned char>(s[at]) != *c) {
        equal = false;
        return false;
      }
    }
    return true;
  });
  return equal && at == s.size();
}

void Element::setText(std::string_view text) {
  requireNode(m_node);
  checkText(text);
  if (text.size() > static_cast<std::size_t>(INT_MAX)) throw ui::Failure("The text is too long");
  NodePtr fresh;
  if (!text.empty()) {
    fresh.reset(xmlNewDocTextLen(m_node->doc, bad(text.data()), static_cast<int>(text.size())));
    if (!fresh) throw std::bad_alloc();
  }
  while (xmlNode* c = m_node->children) {
    xmlUnlinkNode(c);
    xmlFreeNode(c);
  }
  if (fresh) xmlAddChild(m_node, fresh.release());
}

std::size_t Element::childCount() const {
  requireNode(m_node);
  std::size_t n = 0;
  for (xmlNode* c = firstElement(m_node->children); c != nullptr; c = firstElement(c->next)) ++n;
  return n;
}

Element Element::child(std::size_t pos) const {
  requireNode(m_node);
  xmlNode* c = firstElement(m_node->children);
  for (; c != nullptr && pos > 0; --pos) c = firstElement(c->next);
  return Element(c);
}

namespace {

// A node may go under `parent` if it is an element of the same document and not
// `parent` itself or one of its ancestors.
void checkInsertable(const xmlNode* parent, const xmlNode* node) {
  requireNode(parent);
  requireNode(node);
  if (node->type != XML_ELEMENT_NODE) throw ui::Failure("Only elements can be inserted");
  if (node->doc != parent->doc) throw ui::Failure("The element belongs to another document");
  for (const xmlNode* a = parent; a != nullptr; a = a->parent) {
    if (a == node) throw ui::Failure("An element cannot be inserted into itself");
  }
}

}  // namespace

void Element::appendChild(Element child) {
  checkInsertable(m_node, child.m_node);
  xmlUnlinkNode(child.m_node);
  xmlAddChild(m_node, child.m_node);
}

void Element::replaceChild(Element newChild, Element oldChild) {
  requireNode(m_node);
  if (!oldChild || oldChild.m_node->parent != m_node) {
    throw ui::Failure("The element to replace is not a child of this element");
  }
  checkInsertable(m_node, newChild.m_node);
  if (newChild == oldChild) return;
  xmlUnlinkNode(newChild.m_node);
  xmlReplaceNode(oldChild.m_node, newChild.m_node);
  xmlFreeNode(oldChild.m_node);
}

void Element::removeChild(Element child) {
  requireNode(m_node);
  if (!child || child.m_node->parent != m_node) {
    throw ui::Failure("The element to remove is not a child of this element");
  }
  xmlUnlinkNode(child.m_node);
  xmlFreeNode(child.m_node);
}

// ---- Document ----

Document::Document() : m_tree(emptyTree()) {}

Document::~Document() = default;

void Document::loadFile(const std::string& path) {
  initLibrary();
  // The book is opened here, not by libxml2, so the main document never passes through
  // the (refusing) entity loader and a file that cannot be opened gives a report too.
  Fd fd(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    m_tree = emptyTree();
    m_error = ioReport(path, path.empty() ? ENOENT : errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
    m_tree = emptyTree();
    m_error = ioReport(path, S_ISDIR(st.st_mode) ? EISDIR : errno);
    return;
  }
  BookInput input(fd.get(), S_ISREG(st.st_mode));
  DocPtr doc = parse(path, &input, {}, m_error);
  // A byte Windows-1251 leaves undefined: the parser reads the file itself and reports it.
  if (!doc && input.metUndefinedByte() && input.restartUndecoded()) {
    doc = parse(path, &input, {}, m_error);
  }
  if (!doc) {
    m_tree = emptyTree();
    return;
  }
  if (input.decodes()) {
    // The parser read UTF-8; the document keeps the encoding the file declares.
    xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = xmlStrdup(bad(input.declaredEncoding().c_str()));
  }
  m_tree = std::make_shared<Tree>(std::move(doc), static_cast<std::size_t>(st.st_size));
}

void Document::loadText(std::string_view xml) {
  if (xml.size() > static_cast<std::size_t>(INT_MAX)) {
    m_tree = emptyTree();
    m_error = ParseError{};
    m_error.errorCode = XML_ERR_INTERNAL_ERROR;
    m_error.reason = "The text is too long";
    return;
  }
  DocPtr doc = parse("", nullptr, xml, m_error);
  if (!doc) {
    m_tree = emptyTree();
    return;
  }
  // Parsing ignored the declared encoding (the text is UTF-8 already); the document still
  // declares it, and is written in it.
  xmlFree(const_cast<xmlChar*>(doc->encoding));
  const std::string declared = declaredEncoding(xml);
  doc->encoding = declared.empty() ? nullptr : xmlStrdup(bad(declared.c_str()));
  m_tree = std::make_shared<Tree>(std::move(doc), xml.size());
}

Element Document::documentElement() const { return Element(xmlDocGetRootElement(m_tree->doc())); }

RootRef Document::rootRef() const { return RootRef(m_tree, documentElement()); }

Element Document::createElement(std::string_view name) {
  const std::string n(name);
  if (n.empty() || n.size() != std::strlen(n.c_str()) || xmlValidateName(bad(n.c_str()), 0) != 0) {
    throw ui::Failure("Invalid element name: \"" + n + "\"");
  }
  xmlNode* holder = m_tree->limbo();
  xmlNode* node = xmlNewDocNode(m_tree->doc(), nullptr, bad(n.c_str()), nullptr);
  if (node == nullptr) throw std::bad_alloc();
  xmlAddChild(holder, node);
  return Element(node);
}

namespace {

SerializedBook serializeTree(Tree& tree) {
  try {
    SerializedBook book = serializeDocument(tree.doc(), tree.sizeHint());
    tree.setSizeHint(book.bytes().size());
    return book;
  } catch (const std::bad_alloc&) {
    throw ui::Failure("Unable to serialise the phone book: not enough memory");
  }
}

}  // namespace

std::string Document::serialize() const { return std::string(serializeTree(*m_tree).bytes()); }

void Document::save(const std::string& path) const {
  if (path.empty()) throw ui::Failure("Unable to write the phone book: no file name is given");
  replaceFileContent(path, serializeTree(*m_tree).bytes());
}

}  // namespace store
