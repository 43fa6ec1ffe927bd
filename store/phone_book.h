#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/xml.h"

// The one open phone book: the document (BookDoc), its root (BookRoot) and the report of
// the last load (BookParseError), with the operations that append, replace and remove
// record elements. It knows nothing of the window: the book page decides paths and
// messages, this class only keeps the document and talks to the files.
namespace store {

// The text a new, empty book is made from.
inline constexpr std::string_view kEmptyBook =
    R"(<?xml version="1.0" encoding="WINDOWS-1251"?><parent></parent>)";

class PhoneBook {
 public:
  PhoneBook();
  ~PhoneBook();

  // BookDoc: whether a document is open.
  bool hasDocument() const { return m_doc != nullptr; }
  // BookRoot: the root of the book opened last. It outlives a failed load, which releases
  // the document but leaves the root as it was.
  Element root() const { return m_root.element(); }
  // BookParseError.
  const ParseError& parseError() const { return m_error; }
  // Counts the changes of the book: every load, create and release, and every record
  // appended, replaced or removed, counts one (whether it succeeded or not). What a reader
  // kept of the records (elements, positions, texts) holds while the count stays the same.
  std::uint64_t revision() const { return m_revision; }

  // Makes a fresh document and loads the file into it. On success the document is open and
  // its root becomes root(); on failure (the report's code is not 0) the document is
  // released and root() stays. Returns whether the load succeeded. Never throws.
  bool load(const std::string& path);
  // Makes a fresh document from kEmptyBook, writes it at once to `path` and makes it the
  // open book. Throws when the file cannot be written (the open book is then unchanged).
  void create(const std::string& path);
  // Writes the open document whole to `path`. Throws when no document is open or the file
  // cannot be written; the file on disk is then as it was.
  void save(const std::string& path) const;
  // Releases the document without saving.
  void release();

  // The records are the children of root(); readers walk them with root().children().
  // Appends a blank record (twelve children) as the last child of the root; the file is
  // not written.
  void appendBlankRecord(std::string_view group);
  // A new element of the open document (throws when none is open).
  Element createElement(std::string_view name);
  // Puts `record` in place of the child at `pos`; throws, changing nothing, when there is
  // no child there.
  void replaceRecord(std::size_t pos, Element record);
  // Removes the child at `pos`; throws, changing nothing, when there is none.
  void removeRecord(std::size_t pos);
  // The number of records of the open document; 0 when none is open.
  std::size_t recordCount() const;

 private:
  // The open document; throws ui::Failure "No phone book is open" when there is none.
  Document& document() const;

  std::unique_ptr<Document> m_doc;
  RootRef m_root;
  ParseError m_error;
  std::uint64_t m_revision = 0;
};

}  // namespace store
