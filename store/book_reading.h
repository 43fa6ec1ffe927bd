#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "book_bytes.h"
#include "book_tree.h"
#include "store/record_table.h"
#include "store/safe_file.h"
#include "store/xml.h"

// Opening a book for the phone book: its records' texts for reading, and for writing
// either its file's bytes with where each record lies (a book in the program's own
// encodings, saved by splicing) or its whole tree (any other book, written whole at every
// save).
namespace store {

struct OpenedBook {
  // Exactly one of the two.
  std::unique_ptr<BookBytes> bytes;
  std::unique_ptr<BookTree> tree;
  RecordTable records;
  std::string rootName;
  // Of a book read from a file: the digest of the file's bytes as read, and the moment
  // just before its stamp was taken.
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

}  // namespace store
