#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

#include "store/record_table.h"

// Reading one record element of a libxml2 tree into a record table, by position among its
// element children, each text as Element::text() reads it. The parse that streams a book
// and the one that builds its whole tree both read their records here.
namespace store {

class RecordReader {
 public:
  // Appends `record` (an element) to `table`.
  void append(RecordTable& table, const xmlNode* record);
  // Appends every element child of `root` (the records), in order.
  void appendChildren(RecordTable& table, const xmlNode* root);

 private:
  // Texts of the record end to end; the views below point into it once it is complete.
  std::string m_text;
  std::vector<std::size_t> m_ends;
  std::vector<std::string_view> m_texts, m_mails, m_phones;
};

}  // namespace store
