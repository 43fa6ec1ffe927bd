#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct _xmlDoc;

// The phone book's own writer of a libxml2 document: one pass over the tree into one
// buffer, in the layout libxml2's formatted output has (a declaration line, one element a
// line indented by two blanks per level, elements that hold text on one line).
//
// The encoding is the one the document declares when the book can be read back from it
// unchanged: Windows-1251 (by table), UTF-8, UTF-16, or any encoding glibc's iconv converts
// that keeps the ASCII characters of XML as they are. A character the encoding cannot hold
// is written as a character reference in text and attribute values. Every other book (an
// encoding iconv does not know, UTF-7, EBCDIC, UTF-32, ...; or a name, comment or other
// markup with a character the encoding cannot hold) is written as UTF-8 and declares UTF-8.
namespace store {

// How a document declaring `declared` (empty: no encoding declared) is written.
struct OutputEncoding {
  enum class Kind { Utf8, Utf16, Windows1251, Iconv };
  Kind kind = Kind::Utf8;
  // The name the written declaration gives.
  std::string name = "UTF-8";
  // UTF-16 only: big-endian order, and a byte-order mark first.
  bool bigEndian = false;
  bool byteOrderMark = false;
};
OutputEncoding outputEncodingFor(std::string_view declared);

// The whole document as the file holds it. `sizeHint` is the expected size in bytes (the
// size of the last load or save), to size the buffer once.
std::string serializeDocument(_xmlDoc* doc, std::size_t sizeHint = 0);

}  // namespace store
