#pragma once

#include <string>
#include <string_view>

#include "store/record_layout.h"
#include "store/xml.h"

// Reading the positional fields of a record element. The fields are found by position
// only; a record that lacks a position reads there as the empty text, so a short or odd
// element never stops a walk over the book.
namespace book::fields {

// The children at the positions of Field::Group and Field::Nick (the first two), or no
// node where the record has none. Walks at most two links.
struct Head {
  store::Element group;
  store::Element nick;
};

inline Head head(store::Element record) {
  Head h;
  auto range = record.children();
  auto it = range.begin();
  if (it == range.end()) return h;
  h.group = *it;
  if (++it == range.end()) return h;
  h.nick = *it;
  return h;
}

inline bool textIs(store::Element e, std::string_view s) { return e ? e.textEquals(s) : s.empty(); }

inline void textInto(store::Element e, std::string& buffer) {
  if (e)
    e.textInto(buffer);
  else
    buffer.clear();
}

}  // namespace book::fields
