#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "store/book_spans.h"
#include "store/record_fields.h"
#include "store/serializer.h"
#include "store/xml.h"

// The children of a record that the window shows no control for: every element child from
// position Field::Description on, but a blank record's "description" there (which an applied
// record drops). Another program may keep its own elements there (a contact's UID, say); a
// record put in place of one keeps them after the fields it writes, in their order.
namespace store {

struct KeptChildren {
  // From the blanks before the first kept child to the end of the last one, as the book's
  // bytes hold them (comments between them included); empty when none is kept.
  std::string bytes;
  std::size_t count = 0;  // the element children among them
};

// The kept children of the record whose bytes are `element` (from its '<' to its '>', in
// one of the program's own encodings).
KeptChildren keptChildrenOf(std::string_view element);

// `element`, a record as serializeRecord writes it, with `kept` before its end tag (and
// the blanks before that tag).
std::string withKeptChildren(std::string element, const KeptChildren& kept);

// The bytes of the record holding `content` put in place of the record whose bytes are
// `element`, its kept children moved into it, exactly as the whole writer writes that record
// in a book of the encoding `enc` (see serializeRecord). Needed where the old record holds
// text of its own beside its children: the whole writer wrote it on one line, kept children
// and all, and lays them out once a replace has dropped that text. None where the old
// record holds no such text (withKeptChildren keeps the children's bytes as they stand),
// or where it cannot be read apart from the book (an entity its DTD declares). `enc` is one
// of the program's own encodings (UTF-8, Windows-1251), the only ones spliced.
std::optional<std::string> replacementBytes(std::string_view element, const OutputEncoding& enc,
                                            const record::Content& content);

// The text of the first element named `name` among the kept children of the record whose
// bytes are `element` that holds any; "" when none does, or when the children cannot be read
// apart from the book (an entity its DTD declares, say).
std::string keptText(std::string_view element, const OutputEncoding& enc, std::string_view name);
// The same of the record `record` of a tree.
std::string keptText(Element record, std::string_view name);

// Copies the kept children of `from` (with what stands between them) to the end of `to`,
// both records of the same tree, leaving `from` as it was; returns how many elements came.
std::size_t copyKeptChildren(Element from, Element to);

}  // namespace store
