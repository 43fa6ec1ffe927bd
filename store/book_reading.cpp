// Opening a book through its whole tree: the records are read from the tree and the bytes
// its saves splice are the tree written whole, so that the first save writes what writing
// the whole tree would, and every save after it changes only the records that changed.
#include "book_reading.h"

#include <libxml/parser.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "record_reading.h"
#include "store/book_input.h"
#include "text/failure.h"
#include "xml_declaration.h"
#include "xml_reader.h"
#include "xml_tree.h"

namespace store {
namespace {

// How a book written whole by the document writer is stored: UTF-16 starts with the '<' of
// its declaration in one of the two orders (after a mark, when it has one); every other
// output is ASCII where its markup is, and its declaration names what it is written in.
CodeUnits unitsOf(std::string_view bytes) {
  std::string_view b = bytes;
  if (b.substr(0, 2) == "\xFF\xFE") return CodeUnits::Utf16LE;
  if (b.substr(0, 2) == "\xFE\xFF") return CodeUnits::Utf16BE;
  if (b.size() >= 2 && b[0] == '<' && b[1] == '\0') return CodeUnits::Utf16LE;
  if (b.size() >= 2 && b[0] == '\0' && b[1] == '<') return CodeUnits::Utf16BE;
  return CodeUnits::Bytes;
}

// The bytes of a book written whole, laid out for splicing; `declared` is the encoding
// the document declared (for UTF-16, whose declaration is not read here), `records` how many
// records the tree has.
std::unique_ptr<BookBytes> splicedWhole(std::string whole, const std::string& declared,
                                        std::size_t records, bool layOut) {
  const CodeUnits units = unitsOf(whole);
  std::string written = declared;
  if (units == CodeUnits::Bytes) {
    const std::optional<XmlDeclaration> d = readXmlDeclaration(whole);
    written = d ? d->encoding : std::string();
  }
  OutputEncoding encoding = outputEncodingFor(written);
  const std::optional<BookLayout> layout = scanBookLayout(whole, units);
  if (!layout || layout->records.size() != records)
    throw text::Failure("The phone book could not be laid out for saving");
  return std::make_unique<BookBytes>(std::move(whole), *layout, units, std::move(encoding), layOut);
}

OpenedBook fromTree(xmlDoc* doc, std::size_t sizeHint) {
  OpenedBook book;
  std::string whole;
  try {
    whole = serializeDocument(doc, sizeHint);
  } catch (const std::bad_alloc&) {
    throw text::Failure("Unable to read the phone book: not enough memory");
  }
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr) throw text::Failure("The phone book has no root element");
  book.rootName = good(root->name);
  // The whole writer lays the records out on lines of their own unless the root holds text.
  bool layOut = true;
  for (const xmlNode* c = root->children; c != nullptr; c = c->next)
    if (isText(c) || c->type == XML_ENTITY_REF_NODE) layOut = false;
  RecordReader reader;
  for (const xmlNode* r = firstElement(root->children); r != nullptr; r = firstElement(r->next))
    reader.append(book.records, r);
  book.bytes = splicedWhole(std::move(whole), doc->encoding != nullptr ? good(doc->encoding) : "",
                            book.records.size(), layOut);
  return book;
}

}  // namespace

bool readBook(const std::string& path, ParseError& report, OpenedBook& out, FileStamp* stamp) {
  std::size_t size = 0;
  FileStamp read;
  DocPtr doc = readBookFile(path, report, size, &read);
  if (!doc) return false;
  try {
    out = fromTree(doc.get(), size);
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
  return splicedWhole(doc.serialize(), doc.declaredEncoding(), root.childCount(), bytes.laysOut());
}

}  // namespace store
