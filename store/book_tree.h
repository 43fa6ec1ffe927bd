#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "store/record_fields.h"
#include "store/xml.h"

// The open book held as its whole tree, for a book whose saves are no splice (BookBytes):
// one in an encoding other than the program's own (UTF-16, UTF-8 with a byte-order mark,
// KOI8-R or any other iconv encoding), or whose root holds text beside its records. Each
// change is made in the tree, and every save writes the tree whole (serializeDocument):
// slower than a splice, for books that are rare.
namespace store {

class BookTree {
 public:
  explicit BookTree(std::unique_ptr<Document> doc);

  std::size_t recordCount() const;

  // What a change needs to take itself back. Changes are taken back last first: the
  // neighbours a change noted hold only while every change made after it is taken back.
  struct Undo {
    ChildChange change;  // a replace or a remove
    Element appended;    // an append
  };
  // `content` becomes the last record.
  Undo append(const record::Content& content);
  // A record holding `content`, followed by what the record at `pos` keeps after its fields
  // (kept_children.h), takes its place; `kept` receives how many elements those are.
  Undo replace(std::size_t pos, const record::Content& content, std::size_t& kept);
  Undo remove(std::size_t pos);
  // Takes back the last change not taken back yet, which `u` is.
  void undo(Undo& u) noexcept;

  // The text of the first element named `name` that holds any among the children of the
  // record at `pos` that a replace keeps; "" when there is none.
  std::string keptText(std::size_t pos, std::string_view name) const;
  // The whole book as a save writes it.
  std::string content() const { return m_doc->serialize(); }

 private:
  Element record(std::size_t pos) const;

  std::unique_ptr<Document> m_doc;
};

}  // namespace store
