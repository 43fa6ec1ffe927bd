#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "store/phone_book.h"
#include "store/record_table.h"
#include "store/xml.h"

// Records as one line each, as the program reads them by position: from the open book and
// from the elements of a file read on its own, so that the two compare.
namespace test_support {

// A record as the program reads it, as one line: the number of its children, then its
// fields by position (at most up to the numbers) joined by "|", the children of the two
// lists joined by ",". The same line from the book in memory and from an element of a file.
// The fields of a record by position (at most up to the numbers) joined by "|", the children
// of the two lists joined by ",".
inline std::string fields(const store::RecordView& r) {
  using store::record::Field;
  std::string s;
  for (std::size_t pos = 0; pos < r.fieldCount() && pos <= store::record::position(Field::Phones);
       ++pos) {
    if (pos > 0) s += '|';
    const auto f = static_cast<Field>(pos);
    if (f == Field::Emails || f == Field::Phones) {
      for (std::size_t i = 0; i < r.itemCount(f); ++i) {
        if (i > 0) s += ',';
        s += r.item(f, i);
      }
    } else {
      s += r.text(f);
    }
  }
  return s;
}

inline std::string line(const store::RecordView& r) {
  return std::to_string(r.fieldCount()) + (r.fieldCount() > 0 ? "|" + fields(r) : "");
}

inline std::string line(store::Element record) {
  using store::record::Field;
  std::size_t count = 0;
  std::string fields;
  for (store::Element field : record.children()) {
    const std::size_t pos = count++;
    if (pos > store::record::position(Field::Phones)) continue;
    fields += '|';
    if (pos >= store::record::position(Field::Emails)) {
      bool first = true;
      for (store::Element part : field.children()) {
        if (!first) fields += ',';
        fields += part.text();
        first = false;
      }
    } else {
      fields += field.text();
    }
  }
  return std::to_string(std::min(count, store::record::kFieldCount)) + fields;
}

// The records of the open book, and the element children of a root, as lines.
inline std::vector<std::string> records(const store::PhoneBook& book) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < book.recordCount(); ++i) out.push_back(line(book.record(i)));
  return out;
}

inline std::vector<std::string> recordLines(store::Element root) {
  std::vector<std::string> out;
  if (root)
    for (store::Element r : root.children()) out.push_back(line(r));
  return out;
}

}  // namespace test_support
