#pragma once

#include <cstddef>
#include <string>

#include "store/record_table.h"
#include "store/safe_file.h"
#include "store/xml.h"

// A book loaded without its tree: the parse of Document::loadFile, under the same guards and
// limits and with the same report, that keeps of each record only its texts, read into a
// RecordTable as the record closes, and frees the record's nodes before the next one is
// parsed; beside it the file's bytes as read, for saves that write unchanged records as they
// stand. At no moment is more than one record's subtree in memory.
namespace store {

struct StreamedBook {
  RecordTable records;   // every element child of the root, in order
  std::string bytes;     // the file's bytes exactly as read, a byte-order mark included
  std::string rootName;  // the root element's name
  // The encoding the book's saves write in, as a Document loaded from the file keeps it
  // (the declared one, the one a byte-order mark gives); empty when none is known.
  std::string encoding;
  std::size_t size = 0;  // the file's size
};

// Reads the book at `path` as Document::loadFile does: `report` is the report that load gives
// for the same file, and `stamp`, when given, receives the stamp of the file read after a
// load that succeeded, and `digest` the digest of the file's bytes as read. Returns false
// (the report filled, `out` in no particular state) for a file that load rejects. Throws
// std::bad_alloc when memory runs out.
bool streamBookFile(const std::string& path, ParseError& report, StreamedBook& out,
                    FileStamp* stamp = nullptr, ContentDigest* digest = nullptr);

}  // namespace store
