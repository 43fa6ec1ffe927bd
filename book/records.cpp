#include <string>
#include <string_view>

#include "book/book_page.h"
#include "store/record_fields.h"
#include "text/failure.h"

namespace book {

std::size_t BookPage::currentPosition() const {
  const int pos = m_state.CurrentRecord;
  if (pos < 0 || static_cast<std::size_t>(pos) >= m_book.recordCount())
    throw text::Failure("There is no record at position " + std::to_string(pos));
  return static_cast<std::size_t>(pos);
}

bool BookPage::recordListed() const { return m_book.isOpen() && m_form.ListBox1.itemCount() > 0; }

void BookPage::AddBlankRecord(const std::string& group) {
  if (!m_book.isOpen()) return;
  m_book.appendBlankRecord(group);
}

// The save step after a change to the document. A save that fails takes the change back
// before its failure goes on to the error box, so the document holds what the file holds
// and the record shown is still the one a repeated command acts on.
void BookPage::saveChange(store::RecordChange& change) {
  try {
    Save();
  } catch (...) {
    change.undo();
    throw;
  }
}

// The record is built whole from the window, put in place of the current one and the book
// saved; only a save that succeeded adds a new group to the group list.
void BookPage::SaveRecord() {
  if (!m_book.isOpen()) return;
  const std::size_t pos = currentPosition();
  ui::TForm1& f = m_form;
  const std::string group = f.cbGroup.text();

  using store::record::Field;
  store::record::Content content;
  content[Field::Group] = group;
  content[Field::Nick] = f.edNick.text();
  content[Field::Family] = f.edFamily.text();
  content[Field::Name] = f.edName.text();
  content[Field::Patronymic] = f.edLastname.text();
  const int sex = f.cbSex.itemIndex();
  content[Field::Sex] = sex >= 0 ? f.cbSex.item(sex) : std::string();
  content[Field::Birthday] = f.edBirthday.text();
  content[Field::Icq] = f.edICQ.text();
  content[Field::Adress] = f.memoAdres.text();

  // The addresses are the list of cbMail; a typed address that is not in the list yet is
  // how the user adds one.
  for (const std::string& address : f.cbMail.items())
    if (!address.empty()) content.emails.push_back(address);
  const std::string& typed = f.cbMail.text();
  if (!typed.empty() && f.cbMail.indexOf(typed) < 0) content.emails.push_back(typed);

  for (int i = 0; i < f.cbTelephone.itemCount(); ++i) {
    const auto n = static_cast<std::size_t>(i);
    content.phones.emplace_back(f.cbTelephone.item(i), n < m_state.PhoneDescs.size()
                                                           ? m_state.PhoneDescs[n]
                                                           : std::string());
  }

  store::RecordChange change = m_book.replaceRecord(pos, content);
  saveChange(change);
  m_pending.reset();
  afterSave([&] {
    if (f.cbGroup.indexOf(group) < 0) f.cbGroup.addItem(group);
  });
}

// Once the record has left the document its position names the next record, so
// CurrentRecord designates none until a display or a create sets it again. A save that
// fails puts the record back at its place, and CurrentRecord with it.
void BookPage::DeleteRecord() {
  if (!m_book.isOpen()) return;
  const std::size_t pos = currentPosition();
  store::RecordChange change = m_book.removeRecord(pos);
  m_state.CurrentRecord = -1;
  try {
    saveChange(change);
  } catch (...) {
    m_state.CurrentRecord = static_cast<int>(pos);
    throw;
  }
  if (m_pending && m_pending->position == pos)
    m_pending.reset();
  else if (m_pending && m_pending->position > pos)
    --m_pending->position;
}

}  // namespace book
