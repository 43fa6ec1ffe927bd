#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "store/book_spans.h"
#include "store/serializer.h"

// The bytes of the open book as its file holds them, kept as pieces: the bytes last read or
// written, where each record lies in them, and the few records written anew since. A save
// writes the pieces in order, so a record that did not change keeps its bytes exactly, and
// so does everything in the book that is not a record (the declaration, comments,
// processing instructions, the blanks between records). The words are store/README.md's.
namespace store {

class BookBytes {
 public:
  // `bytes` is the whole file, `spans` where its root and records lie in it (in `units`),
  // and `encoding` what a record written anew is written in. With
  // `ownLines`, a record written anew goes on a line of its own, as the other records do; a
  // root that holds text of its own beside its records gets them one after the other.
  BookBytes(std::string bytes, const BookSpans& spans, CodeUnits units, OutputEncoding encoding,
            bool ownLines = true);

  std::size_t recordCount() const { return m_records.size(); }
  // The file's content, in order; pieces that follow each other in the same bytes are
  // joined, so a book with no change is one piece.
  std::vector<std::string_view> pieces() const;

  // One piece of the file: `length` bytes at `offset` of chunk `chunk` (0: the bytes read
  // or written first, else the bytes of a piece written anew).
  struct Piece {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint32_t chunk = 0;
  };
  // What a change needs to take itself back: the pieces it changed as they were. The
  // places it notes hold only while every change made after it is taken back: changes are
  // taken back last first, and `serial` (the number of changes not taken back once it was
  // made) is checked to say so.
  struct Undo {
    enum class Kind { Replace, Remove, Append } kind = Kind::Replace;
    std::size_t serial = 0;
    std::size_t pos = 0;
    Piece gap, lead, element;  // the record's own pieces (Replace: only element)
    bool neighbourChanged = false;
    Piece neighbour;  // the next record's gap, or the tail, as it was
    Piece head, inner, tail;
    bool selfClosing = false;
  };

  // The record at `pos` becomes `element` (its bytes from '<' to '>', in the book's
  // encoding).
  Undo replace(std::size_t pos, std::string element);
  // The record at `pos` goes, with the blanks before it (its lead); what else stood before it
  // (a comment) stays.
  Undo remove(std::size_t pos);
  // `element` becomes the last record, on a line of its own.
  Undo append(std::string element);
  // Takes back the last change not taken back yet, which `u` is.
  void undo(const Undo& u) noexcept;
  // Whether the record at `pos` is a whole element: its bytes start with '<' and end with
  // '>'.
  bool holdsElementAt(std::size_t pos) const;

  const OutputEncoding& encoding() const { return m_encoding; }
  // The bytes of the record at `pos`, from its '<' to its '>', and how they are stored.
  std::string_view record(std::size_t pos) const { return view(m_records.at(pos).element); }
  CodeUnits units() const { return m_units; }
  // Whether records written anew go on lines of their own.
  bool ownLines() const { return m_ownLines; }

 private:
  struct Placed {
    Piece gap;      // what stands between the record before (or the root's start tag) and the lead
    Piece lead;     // the blanks right before the record
    Piece element;  // the record itself
  };

  std::string_view view(const Piece& p) const;
  Piece fresh(std::string bytes);
  bool startsWithSpace(const Piece& p) const;
  bool endsWithTag(const Piece& p) const;
  bool isSpace(const char* unit) const;
  void closeEmptyRoot();
  // Puts back the root's pieces, and the neighbour of a removed record, as they were before
  // the change `u`, with the record itself already back in place or never taken out.
  void putBack(const Undo& u) noexcept;
  std::string rootNameBytes(std::size_t openEnd) const;

  std::string m_bytes;
  // Chunk k > 0 is m_fresh[k - 1]. Each change adds one, and none goes before the book is
  // read or written again (a change may be taken back): the pieces grow by a record's bytes
  // per change in a session, nothing that grows with the book.
  std::deque<std::string> m_fresh;
  std::vector<Placed> m_records;
  Piece m_head;   // up to the end of the root's start tag
  Piece m_inner;  // what follows the last record inside the root, but the blanks before its end tag
  Piece m_tail;   // from that layout to the end of the document (BookSpans::documentEnd)
  Piece m_newLead;  // the blanks before a record written anew (own lines only)
  bool m_selfClosing = false;
  bool m_ownLines = true;
  std::size_t m_changes = 0;  // changes made and not taken back
  CodeUnits m_units;
  OutputEncoding m_encoding;
  // The root's name as the file writes it, for the end tag a root written as an empty
  // element needs once it holds a record.
  std::string m_rootTagName;
};

}  // namespace store
