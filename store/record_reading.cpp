/*
 * Turns each record element into one record of a RecordTable: a single walk over its children
 * gathers the texts in one buffer with their end offsets, and only then are views cut from it and
 * handed to the table.
 */
#include "record_reading.h"

#include "xml_tree.h"

namespace store {
namespace {

using record::Field;
using record::position;

}  // namespace

void RecordReader::append(RecordTable& table, const xmlNode* record) {
  m_text.clear();
  m_ends.clear();
  const auto read = [&](const xmlNode* e) {
    forEachText(e, [&](const xmlChar* c) {
      m_text += good(c);
      return true;
    });
    // An element without text still gets its end, so it reads as an empty text and the ones after
    // it keep their index.
    m_ends.push_back(m_text.size());
  };
  // Which stored text each list child is: the first mail and the first number item.
  std::size_t fields = 0, mailsAt = 0, phonesAt = 0, mails = 0, phones = 0;
  for (const xmlNode* c = firstElement(record->children); c != nullptr; c = firstElement(c->next)) {
    if (fields == record::kFieldCount) break;
    const std::size_t at = fields++;
    if (at == position(Field::Emails) || at == position(Field::Phones)) {
      std::size_t& first = at == position(Field::Emails) ? mailsAt : phonesAt;
      std::size_t& count = at == position(Field::Emails) ? mails : phones;
      first = m_ends.size();
      for (const xmlNode* item = firstElement(c->children); item != nullptr;
           item = firstElement(item->next)) {
        read(item);
        ++count;
      }
    } else if (at <= position(Field::Adress)) {
      read(c);
    }
  }
  // A text begins where the one before it ends: "Ann" and "Lee" give ends 3 and 6, so view(1) is
  // the 3 characters from 3. Views are cut after the walk because m_text may move while it grows.
  const auto view = [&](std::size_t i) {
    const std::size_t begin = i > 0 ? m_ends[i - 1] : 0;
    return std::string_view(m_text).substr(begin, m_ends[i] - begin);
  };
  m_texts.clear();
  m_mails.clear();
  m_phones.clear();
  const std::size_t texts = std::min<std::size_t>(fields, position(Field::Adress) + 1);
  for (std::size_t i = 0; i < texts; ++i) m_texts.push_back(view(i));
  for (std::size_t i = 0; i < mails; ++i) m_mails.push_back(view(mailsAt + i));
  for (std::size_t i = 0; i < phones; ++i) m_phones.push_back(view(phonesAt + i));
  table.append(fields, m_texts, m_mails, m_phones);
}

void RecordReader::appendChildren(RecordTable& table, const xmlNode* root) {
  for (const xmlNode* r = firstElement(root->children); r != nullptr; r = firstElement(r->next))
    append(table, r);
}

}  // namespace store
