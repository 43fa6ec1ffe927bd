// Which of the two ways of writing a book a book takes: a book in the program's own
// encodings keeps its bytes and its saves splice them; any other is read through its whole
// tree, and every save writes that tree whole.
#include "book_reading.h"

#include <libxml/parser.h>

#include <new>
#include <optional>
#include <utility>

#include "record_reading.h"
#include "store/book_spans.h"
#include "store/serializer.h"
#include "store/streamed_book.h"
#include "text/failure.h"
#include "text/text.h"
#include "xml_reader.h"
#include "xml_tree.h"

namespace store {
namespace {

bool isUtf8Name(std::string_view name) {
  return text::equalsIgnoreCase(name, "UTF-8") || text::equalsIgnoreCase(name, "UTF8");
}

// Whether the bytes of a book written in `encoding` (the one its saves write in) can be
// spliced as they stand: the program's own Windows-1251 and UTF-8 with no byte-order mark,
// each with ASCII where its markup is (never UTF-16, whatever the declaration says).
bool splices(std::string_view b, const std::string& encoding) {
  if (b.substr(0, 3) == "\xEF\xBB\xBF" || b.substr(0, 2) == "\xFF\xFE" ||
      b.substr(0, 2) == "\xFE\xFF" || (b.size() >= 2 && (b[0] == '\0' || b[1] == '\0')))
    return false;
  const OutputEncoding e = outputEncodingFor(encoding);
  return e.kind == OutputEncoding::Kind::Windows1251 ||
         (e.kind == OutputEncoding::Kind::Utf8 && (encoding.empty() || isUtf8Name(encoding)));
}

// The record spans of the bytes of a book that splices and has `records` records; nothing
// when its saves cannot splice them. A root that holds text beside its records (no book the
// program writes) keeps blanks that reading dropped next to that text, so its book is
// written whole.
std::optional<BookSpans> spliceSpans(std::string_view bytes, const std::string& encoding,
                                     std::size_t records) {
  if (!splices(bytes, encoding)) return std::nullopt;
  std::optional<BookSpans> spans = scanBookSpans(bytes);
  if (!spans || spans->records.size() != records || spans->rootHoldsText) return std::nullopt;
  return spans;
}

std::string encodingOf(const xmlDoc* doc) {
  return doc->encoding != nullptr ? good(doc->encoding) : std::string();
}

// The book of a tree read whole, written whole at every save.
OpenedBook fromTree(DocPtr doc, std::size_t sizeHint) {
  OpenedBook book;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr) throw text::Failure("The phone book has no root element");
  book.rootName = good(root->name);
  RecordReader().appendChildren(book.records, root);
  book.tree = std::make_unique<BookTree>(
      std::make_unique<Document>(std::make_shared<Tree>(std::move(doc), sizeHint)));
  return book;
}

ParseError failedLoad(const std::string& path, int code, const std::string& reason) {
  ParseError report;
  report.url = path;
  report.errorCode = code;
  report.reason = reason;
  return report;
}

// The book is streamed: no tree is built. Its bytes are kept as read when they can be
// spliced as they stand; any other book is read once more, through its whole tree, and
// kept as that tree.
bool readBookOrThrow(const std::string& path, ParseError& report, OpenedBook& out,
                     FileStamp* stamp) {
  FileStamp read;
  ContentDigest digest;
  out.seenNs = clockNowNs();
  {
    StreamedBook streamed;
    if (!streamBookFile(path, report, streamed, &read, &digest)) return false;
    if (const std::optional<BookSpans> spans =
            spliceSpans(streamed.bytes, streamed.encoding, streamed.records.size())) {
      out.bytes = std::make_unique<BookBytes>(std::move(streamed.bytes), *spans,
                                              outputEncodingFor(streamed.encoding));
      out.records = std::move(streamed.records);
      out.rootName = std::move(streamed.rootName);
      out.digest = digest.value();
      if (stamp != nullptr) *stamp = read;
      return true;
    }
  }
  std::size_t size = 0;
  const std::int64_t seenNs = clockNowNs();
  DocPtr doc = readBookFile(path, report, size, &read, &digest);
  if (!doc) return false;
  try {
    out = fromTree(std::move(doc), size);
    out.digest = digest.value();
    out.seenNs = seenNs;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    report = failedLoad(path, XML_ERR_INTERNAL_ERROR, e.what());
    return false;
  }
  if (stamp != nullptr) *stamp = read;
  return true;
}

}  // namespace

void reportOutOfMemory(ParseError& report, const std::string& path) {
  report = failedLoad(path, XML_ERR_NO_MEMORY, "Not enough memory to read the phone book");
}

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
  const std::string encoding = encodingOf(doc.get());
  std::string whole = serializeDocument(doc.get(), xml.size());
  OpenedBook book = fromTree(std::move(doc), xml.size());
  // A text in the program's own encodings is written whole once and then spliced, as a book
  // read from a file in them is.
  if (const std::optional<BookSpans> spans = spliceSpans(whole, encoding, book.records.size())) {
    book.bytes = std::make_unique<BookBytes>(std::move(whole), *spans, outputEncodingFor(encoding));
    book.tree.reset();
  }
  return book;
}

}  // namespace store
