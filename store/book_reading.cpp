// Opening a book through its whole tree: the records are read from the tree and the bytes
// its saves splice are the tree written whole, so that the first save writes what writing
// the whole tree would, and every save after it changes only the records that changed.
#include "book_reading.h"

#include <libxml/parser.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "record_reading.h"
#include "store/book_input.h"
#include "store/streamed_book.h"
#include "text/failure.h"
#include "text/text.h"
#include "xml_declaration.h"
#include "xml_reader.h"
#include "xml_tree.h"

namespace store {
namespace {

// The bytes of a book written whole, laid out for splicing; `declared` is the encoding
// the document declared (for UTF-16, whose declaration is not read here), `records` how many
// records the tree has.
std::unique_ptr<BookBytes> splicedWhole(std::string whole, const std::string& declared,
                                        std::size_t records, bool ownLines) {
  const CodeUnits units = codeUnitsOf(whole);
  std::string written = declared;
  if (units == CodeUnits::Bytes) {
    const std::optional<XmlDeclaration> d = readXmlDeclaration(whole);
    written = d ? d->encoding : std::string();
  }
  OutputEncoding encoding = outputEncodingFor(written);
  const std::optional<BookSpans> spans = scanBookSpans(whole, units);
  if (!spans || spans->records.size() != records)
    throw text::Failure("The phone book could not be laid out for saving");
  return std::make_unique<BookBytes>(std::move(whole), *spans, units, std::move(encoding),
                                     ownLines);
}

OpenedBook fromTree(xmlDoc* doc, std::size_t sizeHint) {
  OpenedBook book;
  std::string whole = serializeDocument(doc, sizeHint);
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr) throw text::Failure("The phone book has no root element");
  book.rootName = good(root->name);
  // The whole writer lays the records out on lines of their own unless the root holds text.
  bool ownLines = true;
  for (const xmlNode* c = root->children; c != nullptr; c = c->next)
    if (isText(c) || c->type == XML_ENTITY_REF_NODE) ownLines = false;
  RecordReader().appendChildren(book.records, root);
  book.bytes = splicedWhole(std::move(whole), doc->encoding != nullptr ? good(doc->encoding) : "",
                            book.records.size(), ownLines);
  return book;
}

}  // namespace

namespace {

bool isUtf8Name(std::string_view name) {
  return text::equalsIgnoreCase(name, "UTF-8") || text::equalsIgnoreCase(name, "UTF8");
}

// Whether the bytes of `book` as read can be spliced as they stand: the program's own
// Windows-1251 and books in UTF-8, with no byte-order mark, are written in the encoding they
// are stored in. Any other book is written whole once, as the whole writer writes it.
bool keepsItsBytes(const StreamedBook& book) {
  const std::string_view b = book.bytes;
  if (b.substr(0, 3) == "\xEF\xBB\xBF" || codeUnitsOf(b) != CodeUnits::Bytes) return false;
  const OutputEncoding e = outputEncodingFor(book.encoding);
  return e.kind == OutputEncoding::Kind::Windows1251 ||
         (e.kind == OutputEncoding::Kind::Utf8 &&
          (book.encoding.empty() || isUtf8Name(book.encoding)));
}

}  // namespace

void reportOutOfMemory(ParseError& report, const std::string& path) {
  report = ParseError{};
  report.url = path;
  report.errorCode = XML_ERR_NO_MEMORY;
  report.reason = "Not enough memory to read the phone book";
}

namespace {

// The book is streamed: no tree is built. Its bytes are kept as read when they can be
// spliced as they stand; any other book is read once more through its whole tree.
bool readBookOrThrow(const std::string& path, ParseError& report, OpenedBook& out,
                     FileStamp* stamp) {
  FileStamp read;
  ContentDigest digest;
  out.seenNs = clockNowNs();
  {
    StreamedBook streamed;
    if (!streamBookFile(path, report, streamed, &read, &digest)) return false;
    if (keepsItsBytes(streamed)) {
      const std::optional<BookSpans> spans = scanBookSpans(streamed.bytes, CodeUnits::Bytes);
      // A root that holds text beside its records (no book the program writes) keeps
      // blanks that reading dropped next to that text; written whole once, it has none.
      if (spans && spans->records.size() == streamed.records.size() && !spans->rootHoldsText) {
        out.bytes = std::make_unique<BookBytes>(std::move(streamed.bytes), *spans, CodeUnits::Bytes,
                                                outputEncodingFor(streamed.encoding));
        out.records = std::move(streamed.records);
        out.rootName = std::move(streamed.rootName);
        out.digest = digest.value();
        if (stamp != nullptr) *stamp = read;
        return true;
      }
    }
  }
  std::size_t size = 0;
  const std::int64_t seenNs = clockNowNs();
  DocPtr doc = readBookFile(path, report, size, &read, &digest);
  if (!doc) return false;
  try {
    out = fromTree(doc.get(), size);
    out.digest = digest.value();
    out.seenNs = seenNs;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    report = ParseError{};
    report.url = path;
    report.errorCode = XML_ERR_INTERNAL_ERROR;
    report.reason = e.what();
    return false;
  }
  if (stamp != nullptr) *stamp = read;
  return true;
}

}  // namespace

// Whichever path the book takes, memory that runs out gives the one report. What the load
// held is freed by then, so the report's few bytes are there to be had.
bool readBook(const std::string& path, ParseError& report, OpenedBook& out, FileStamp* stamp) {
  try {
    return readBookOrThrow(path, report, out, stamp);
  } catch (const std::bad_alloc&) {
    out = OpenedBook{};
    reportOutOfMemory(report, path);
    return false;
  }
}

OpenedBook bookFromText(std::string_view xml) {
  ParseError report;
  DocPtr doc = readBookText(xml, report);
  if (!doc) throw text::Failure("The phone book text does not load: " + report.reason);
  return fromTree(doc.get(), xml.size());
}

}  // namespace store

namespace store {

// The pieces go to a file of memory that the whole tree is read from as the book's file
// would be, in the encoding its declaration names.
std::unique_ptr<BookBytes> rewrittenWhole(const BookBytes& bytes,
                                          const std::function<void(Document&)>& change) {
  const int fd = ::memfd_create("phonebook-book", MFD_CLOEXEC);
  if (fd < 0)
    throw text::Failure(std::string("Unable to write the phone book: ") + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  for (const std::string_view piece : bytes.pieces()) {
    std::size_t done = 0;
    while (done < piece.size()) {
      const ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw text::Failure("Unable to write the phone book: not enough memory");
      done += static_cast<std::size_t>(n);
    }
  }
  Document doc;
  doc.loadFile("/proc/self/fd/" + std::to_string(fd));
  if (doc.parseError().errorCode != 0)
    throw text::Failure("Unable to write the phone book: " + doc.parseError().reason);
  change(doc);
  const Element root = doc.documentElement();
  return splicedWhole(doc.serialize(), doc.declaredEncoding(), root.childCount(), bytes.ownLines());
}

}  // namespace store
