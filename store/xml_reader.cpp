// Reading a book: the file opened and fed to the parser, the parse under its guards, and
// the blank text dropped from what it gives; or the same parse streamed, each record read
// into a table and freed as it closes.
#include "xml_reader.h"

#include <fcntl.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "invariants.h"
#include "parse_guards.h"
#include "parse_report.h"
#include "record_reading.h"
#include "store/book_input.h"
#include "xml_bytes.h"
#include "xml_declaration.h"

namespace store {

// Where a streamed parse puts each record. What fails while a record is read is kept here
// and the parse stopped, so that nothing throws through libxml2; the load throws it after.
struct RecordSink {
  RecordTable* table = nullptr;
  RecordReader reader;
  std::exception_ptr failure;
};

namespace {

// Blank text (white space only) beside elements is no content. The parser drops most of
// it; this sweep takes what its heuristics keep (runs split across its input chunks), so
// an indented file reads exactly like a one-line file.
void dropBlankText(xmlNode* root) {
  xmlNode* n = root;
  while (n != nullptr) {
    // Only elements that hold elements can hold blank text, and only they are entered: the
    // text of a field is not visited.
    const bool holdsElements = n->type == XML_ELEMENT_NODE && firstElement(n->children) != nullptr;
    if (holdsElements) {
      for (xmlNode* c = n->children; c != nullptr;) {
        xmlNode* next = c->next;
        if (c->type == XML_TEXT_NODE && xml_bytes::allBlank(c->content)) {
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

// Frees a list of nodes for the parser to use again: element and text nodes go onto the
// context's free list, from which libxml2's own handlers take (and clear) the element and
// text nodes they make; anything else, and whatever would grow the list past a few records'
// worth, is freed. Elements are entered only within the parser's depth limit.
void recycle(xmlParserCtxt* ctxt, xmlNode* list) noexcept {
  constexpr int kMaxFree = 4096;
  while (list != nullptr) {
    xmlNode* n = list;
    list = n->next;
    const bool element =
        n->type == XML_ELEMENT_NODE && n->name != nullptr && xmlDictOwns(ctxt->dict, n->name) == 1;
    if (ctxt->freeElemsNr >= kMaxFree || (!element && n->type != XML_TEXT_NODE)) {
      xmlFreeNode(n);
      continue;
    }
    if (element) {
      recycle(ctxt, n->children);
      if (n->properties != nullptr) xmlFreePropList(n->properties);
      if (n->nsDef != nullptr) xmlFreeNsList(n->nsDef);
    } else if (n->content != nullptr && n->content != reinterpret_cast<xmlChar*>(&n->properties) &&
               xmlDictOwns(ctxt->dict, n->content) != 1) {
      xmlFree(n->content);  // a text of its own, not one kept inside the node or the dictionary
    }
    n->next = ctxt->freeElems;
    ctxt->freeElems = n;
    ++ctxt->freeElemsNr;
  }
}

// libxml2's end of an element, and then, for a child of the root in a streamed parse, the
// record read and freed. The record's subtree is complete when it closes, so the parser's
// heuristics on blank text inside it saw what they see in a whole tree; the text, comments
// and processing instructions beside the records are freed with it (nothing reads them), so
// the root holds no node when the next one begins, as after a record's end: no text is ever
// appended to one that stood before a freed record.
void endElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                const xmlChar* uri) noexcept {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  xmlNode* closed = ctxt->node;
  const int depth = ctxt->nodeNr;
  xmlSAX2EndElementNs(ctx, localname, prefix, uri);
  // Entity contents are parsed by nested contexts that share this handler: only the main
  // document's elements are records.
  auto* state = static_cast<LoadState*>(ctxt->_private);
  if (state == nullptr || state->sink == nullptr || ctxt != state->main) return;
  if (depth != 2 || closed == nullptr || closed->parent != ctxt->nodeTab[0]) return;
  RecordSink& sink = *state->sink;
  if (!sink.failure) {
    try {
      dropBlankText(closed);
      sink.reader.append(*sink.table, closed);
    } catch (...) {
      sink.failure = std::current_exception();
      xmlStopParser(ctxt);
    }
  }
  xmlNode* root = closed->parent;
  // Every record before this one was freed as it closed: this one is the root's only
  // element, and its last node.
  STORE_INVARIANT(firstElement(root->children) == closed && root->last == closed);
  xmlNode* nodes = root->children;
  root->children = root->last = nullptr;
  recycle(ctxt, nodes);
}

// Asks for the whole pages inside [data, data + size) to be backed by large pages where the
// system gives them on request: a big book's bytes are then written with a few hundred page
// faults instead of one per 4 KiB.
void preferLargePages(void* data, std::size_t size) noexcept {
  constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
  if (size < 2 * kLarge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLarge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

int readFromFd(void* context, char* buffer, int len) noexcept {
  auto* state = static_cast<LoadState*>(context);
  const int n = state->input->read(buffer, len);
  if (n < 0) state->readErrno = state->input->readErrno();
  return n;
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

// The encoding named in the declaration at the start of `xml`, after a byte-order mark of
// UTF-8, or "" when none is named.
std::string declaredEncoding(std::string_view xml) {
  if (xml.substr(0, 3) == "\xEF\xBB\xBF") xml.remove_prefix(3);
  const std::optional<XmlDeclaration> d = readXmlDeclaration(xml);
  return d ? d->encoding : std::string();
}

// One parse, from a file or from memory. Fills `report`; returns the document, or null when
// the input is not a well-formed book. A file whose encoding the input knows (Windows-1251
// it decodes, or a byte-order mark) is read in that encoding.
// With a `sink`, the records go there as they close and the document keeps only its root.
DocPtr parse(const std::string& url, BookInput* input, std::string_view text, ParseError& report,
             RecordSink* sink = nullptr) {
  initLibrary();
  report = ParseError{};
  report.url = url;
  CtxtPtr ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::bad_alloc();
  LoadState state;
  state.main = ctxt.get();
  state.input = input;
  state.sink = sink;
  ctxt->_private = &state;
  ctxt->sax->serror = recordError;
  // The options set below leave the handlers of SAX2 in place (only XML_PARSE_SAX1 would
  // replace them, and it is never given).
  if (sink != nullptr) ctxt->sax->endElementNs = endElement;

  DocPtr doc;
  bool bufferOutOfMemory = false;
  {
    RefuseExternalEntities guard;
    SilenceGlobalErrors quiet;
    if (input != nullptr && input->parserEncoding() != nullptr) {
      doc.reset(xmlCtxtReadIO(ctxt.get(), readFromFd, nullptr, &state, url.c_str(),
                              input->parserEncoding(), kParseOptions | XML_PARSE_IGNORE_ENC));
    } else if (input != nullptr) {
      doc.reset(xmlCtxtReadIO(ctxt.get(), readFromFd, nullptr, &state, url.c_str(), nullptr,
                              kParseOptions));
    } else {
      // Text in memory is already UTF-8, whatever its declaration says.
      doc.reset(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()),
                                  url.c_str(), "UTF-8", kParseOptions | XML_PARSE_IGNORE_ENC));
    }
    bufferOutOfMemory = quiet.outOfMemory();
  }
  if (sink != nullptr && sink->failure) std::rethrow_exception(sink->failure);
  if (input != nullptr && input->outOfMemory()) throw std::bad_alloc();
  // A document read from a file that names its encoding keeps that name; libxml2 copies it
  // without a check, so a document without it lost it for want of memory (and would be
  // written as UTF-8 among bytes of another encoding).
  if (doc && input != nullptr && input->parserEncoding() == nullptr &&
      !input->declaredEncoding().empty() && doc->encoding == nullptr)
    throw std::bad_alloc();
  // Input that stopped at a byte Windows-1251 leaves undefined ended early, whatever the
  // parser made of what came before: libxml2 may end such a parse quietly, with the book
  // cut short there.
  const bool cutShort = input != nullptr && input->metUndefinedByte();
  // libxml2 reports memory it could not get (for its nodes through the context, for its
  // buffers through the global handler) and stops the parse, at times without marking the
  // document ill-formed, or as if its input had ended there: what it built is no book, and
  // the load fails for want of memory. A text past its limit is reported as memory too; it
  // stops the parse the same way, with the limit's report.
  if (state.outOfMemory || bufferOutOfMemory ||
      (ctxt->errNo == XML_ERR_NO_MEMORY && !state.pastLimit))
    throw std::bad_alloc();
  const bool ok = doc && ctxt->wellFormed && !state.pastLimit && state.readErrno == 0 && !cutShort;
  if (ok) {
    if (xmlNode* root = xmlDocGetRootElement(doc.get())) {
      dropBlankText(root);
      // A parse that libxml2 halted without an error (its input ended early) leaves the
      // record it was in unclosed, in the tree as it stands: it is read as the tree has it.
      if (sink != nullptr) sink->reader.appendChildren(*sink->table, root);
    }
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
    report.reason = oneLineMessage(last->message);
    report.line = last->line;
    report.linepos = last->int2;
  } else {
    report.errorCode = XML_ERR_INTERNAL_ERROR;
    report.reason = "The document could not be parsed";
  }
  if (report.errorCode == 0) report.errorCode = XML_ERR_INTERNAL_ERROR;
  return nullptr;
}

// The book in the file at `path`, into the whole tree or, with a sink, streamed; `bytes`,
// when given, receives the file's bytes, and `digest` their digest.
DocPtr readFile(const std::string& path, ParseError& report, std::size_t& size, FileStamp* stamp,
                RecordSink* sink, std::string* bytes, ContentDigest* digest = nullptr) {
  initLibrary();
  // The book is opened here, not by libxml2, so the main document never passes through
  // the (refusing) entity loader and a file that cannot be opened gives a report too.
  Fd fd(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    report = ioReport(path, path.empty() ? ENOENT : errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
    report = ioReport(path, S_ISDIR(st.st_mode) ? EISDIR : errno);
    return nullptr;
  }
  // Taken before the read: a write that comes while the book is read then differs from it.
  const std::optional<FileStamp> before = stampOf(fd.get());
  if (bytes != nullptr) {
    bytes->clear();
    if (S_ISREG(st.st_mode)) {
      bytes->reserve(static_cast<std::size_t>(st.st_size));
      preferLargePages(bytes->data(), bytes->capacity());
    }
  }
  BookInput input(fd.get(), S_ISREG(st.st_mode), bytes, digest);
  DocPtr doc = parse(path, &input, {}, report, sink);
  // A byte Windows-1251 leaves undefined: the parser reads the file itself and reports it.
  if (!doc && input.metUndefinedByte() && input.restartUndecoded()) {
    if (sink != nullptr) sink->table->clear();
    doc = parse(path, &input, {}, report, sink);
  }
  if (!doc) return nullptr;
  if ((bytes != nullptr || digest != nullptr) && !input.readRest()) {
    if (input.outOfMemory()) throw std::bad_alloc();
    report = ioReport(path, input.readErrno());
    return nullptr;
  }
  if (input.parserEncoding() != nullptr) {
    // The parser was told the encoding; the document keeps the one its saves write in.
    xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = xmlStrdup(bad(input.documentEncoding().c_str()));
    // Without it the book would be written as UTF-8.
    if (doc->encoding == nullptr) throw std::bad_alloc();
  }
  size = static_cast<std::size_t>(st.st_size);
  if (stamp != nullptr && before) *stamp = *before;
  return doc;
}

}  // namespace

DocPtr readBookFile(const std::string& path, ParseError& report, std::size_t& size,
                    FileStamp* stamp, ContentDigest* digest, std::string* bytes) {
  return readFile(path, report, size, stamp, nullptr, bytes, digest);
}

DocPtr streamRecordsOfFile(const std::string& path, ParseError& report, std::size_t& size,
                           FileStamp* stamp, RecordTable& records, std::string* bytes,
                           ContentDigest* digest) {
  records.clear();
  RecordSink sink;
  sink.table = &records;
  return readFile(path, report, size, stamp, &sink, bytes, digest);
}

DocPtr readBookText(std::string_view xml, ParseError& report) {
  if (xml.size() > static_cast<std::size_t>(INT_MAX)) {
    report = ParseError{};
    report.errorCode = XML_ERR_INTERNAL_ERROR;
    report.reason = "The text is too long";
    return nullptr;
  }
  DocPtr doc = parse("", nullptr, xml, report);
  if (!doc) return nullptr;
  // Parsing ignored the declared encoding (the text is UTF-8 already); the document still
  // declares it, and is written in it.
  xmlFree(const_cast<xmlChar*>(doc->encoding));
  const std::string declared = declaredEncoding(xml);
  doc->encoding = declared.empty() ? nullptr : xmlStrdup(bad(declared.c_str()));
  if (!declared.empty() && doc->encoding == nullptr) throw std::bad_alloc();
  return doc;
}

}  // namespace store
