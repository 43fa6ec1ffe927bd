#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/record_fields.h"
#include "store/xml.h"
#include "text/failure.h"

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

// The bytes serializeDocument writes for a record holding `content`, as createRecord builds it,
// when the record is a child of the root of a book written in `enc`, UTF-8 or Windows-1251
// (the encodings whose books are saved by splicing; a book in any other is written whole):
// from the '<' of its start tag to the '>' of its end tag, its inner lines indented as at
// that depth (two blanks a level), no indentation before it and no line end after it.
// Characters the encoding lacks are character references, as in the whole book.
//
// The whole writer lays the root's children out so whenever the root has no text child.
// Loading drops the blanks between elements, so only a book with other text beside its
// records has one; there the records are written unformatted and these are not their bytes.
//
// The bytes are written straight from `content`, as the document writer writes the
// elements createRecord builds for it (no tree is built): well under a microsecond
// for a record of ordinary size, nothing that grows with the book.
//
// Throws text::Failure for a text that is not UTF-8 or holds a character XML cannot hold,
// with the text Element::setText gives, and for an encoding of another kind.
std::string serializeRecord(const record::Content& content, const OutputEncoding& enc);

// The bytes serializeDocument writes for `record`, a record (a child of the root) of a book
// written in `enc`, laid out as serializeRecord says: for a record that is not all
// createRecord's, such as one keeping children of another program. Only for the program's
// own encodings (UTF-8 and Windows-1251); throws text::Failure for any other.
std::string serializeElement(Element record, const OutputEncoding& enc);

// Refuses a record that the book's reader would not read back (record_fields.h): throws
// text::Failure naming the text too long or the list too long and the limit.
void requireReadable(const record::Content& content);

// A new record element of `doc` holding `content`, each child named as record_fields.h says;
// not yet among the records. It is the tree whose bytes serializeRecord writes, for the
// whole writer (a book written whole) and for the tests that hold the one against the other.
// A record the book's reader would not read back is refused (requireReadable), and nothing
// is built.
Element createRecord(Document& doc, const record::Content& content);
// The record that replaceRecord puts in place of `old`, built in the tree: createRecord's,
// followed by copies of the children of `old` that a replace keeps (`old` stays as it is);
// `kept`, when given, receives how many elements came.
Element replacementRecord(Document& doc, const record::Content& content, Element old,
                          std::size_t* kept = nullptr);

}  // namespace store
