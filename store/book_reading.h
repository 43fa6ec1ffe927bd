#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "book_bytes.h"
#include "store/record_table.h"
#include "store/safe_file.h"
#include "store/xml.h"

// Opening a book for the phone book: its records' texts for reading and its file's bytes,
// with where each record lies, for writing.
namespace store {

struct OpenedBook {
  std::unique_ptr<BookBytes> bytes;
  RecordTable records;
  std::string rootName;
  // Of a book read from a file: the digest of the file's bytes as read (which the pieces
  // of a book read through its tree are not), and the moment just before its stamp was
  // taken.
  std::uint64_t digest = 0;
  std::int64_t seenNs = 0;
};

// Reads the book in the file at `path`. Returns false, with the report in `report`, for a
// file that does not load; `stamp`, when given, receives the stamp of the file read. Never
// throws.
bool readBook(const std::string& path, ParseError& report, OpenedBook& out,
              FileStamp* stamp = nullptr);

// Makes `report` the report of a load of `path` that memory ran out for.
void reportOutOfMemory(ParseError& report, const std::string& path);

// A book from the UTF-8 text `xml`, which keeps the encoding it declares for saving, as a
// whole save of it writes it. Throws for a text that is not a well-formed book.
OpenedBook bookFromText(std::string_view xml);

// The book as `bytes` would write it, read again whole with `change` made to its tree and
// written whole: for a record the book's encoding cannot write, so that the book goes to
// UTF-8 as writing its whole tree would take it. Throws text::Failure when it cannot.
std::unique_ptr<BookBytes> rewrittenWhole(const BookBytes& bytes,
                                          const std::function<void(Document&)>& change);

}  // namespace store
