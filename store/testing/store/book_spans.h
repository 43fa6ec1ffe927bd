#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The record spans of a book file, where its records lie in its bytes: the root's start and end
// tags and each element child of the root, found by a lexical scan of the bytes alone. A save can
// then keep the bytes of the records that did not change exactly as they were and write only the
// changed ones anew.
//
// The scan is meant for bytes the parser has already accepted as a well-formed document: it
// checks no more than it needs to find its way, and so it is no validator. On any other
// bytes it stays within them and ends, giving nothing when it cannot follow the markup. It
// knows XML's lexical rules (declaration and processing instructions, comments, CDATA
// sections, a document type declaration with an internal subset, quoted attribute values,
// empty-element tags, references) and nothing of entities: a reference to an entity whose
// text holds elements is no child here, as it is none in the parsed document, where
// entities are not substituted.
namespace store {

struct RecordSpan {
  // Start of the run of white space (space, tab, CR, LF) right before `begin`, as long as it
  // goes back; == begin when there is none. The run never reaches back past the end of the
  // root's start tag or of the record before; it may be the tail of a text that is not all
  // white space ("abc  <user>").
  std::size_t lead;
  // The '<' of the record's start tag.
  std::size_t begin;
  // Just past the '>' that ends the record: of its end tag, or the "/>" of an empty-element
  // tag.
  std::size_t end;
};

struct BookSpans {
  // Just past the '>' of the root's start tag.
  std::size_t rootOpenEnd = 0;
  // The root is written <parent/> (and then has no records).
  bool rootSelfClosing = false;
  // The '<' of the root's end tag; == rootOpenEnd when the root is self-closing.
  std::size_t rootCloseBegin = 0;
  // Every element child of the root, in document order.
  std::vector<RecordSpan> records;
  // The root holds text of its own beside its records: anything but blanks, comments and
  // processing instructions (a CDATA section, a reference, other characters); or, when it
  // has no element child, a blank.
  bool rootHoldsText = false;
  // Just past what the document holds after the root: white space, comments and processing
  // instructions, up to the end of the bytes or to a NUL character, where the parser stops
  // reading. What lies beyond (the NUL and anything after it) belongs to no XML document.
  std::size_t documentEnd = 0;
};

// Where the root and its element children lie in `bytes`, a book in an encoding in which
// every byte below 0x80 is the ASCII character and no character of several bytes holds such
// a byte (UTF-8, Windows-1251): the encodings whose books are saved by splicing. Offsets
// count bytes from the first byte of `bytes` (a UTF-8 byte-order mark, when there is one,
// is skipped). Nothing when the bytes are not a document this scan can follow.
std::optional<BookSpans> scanBookSpans(std::string_view bytes);

}  // namespace store
