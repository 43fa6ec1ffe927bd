#include <string>
#include <string_view>

#include "book/book_page.h"
#include "ui/failure.h"

namespace book {

std::size_t BookPage::currentPosition() const {
  const int pos = m_state.CurrentRecord;
  if (pos < 0 || static_cast<std::size_t>(pos) >= m_book.recordCount())
    throw ui::Failure("There is no record at position " + std::to_string(pos));
  return static_cast<std::size_t>(pos);
}

bool BookPage::recordListed() const {
  return m_book.hasDocument() && m_form.ListBox1.itemCount() > 0;
}

void BookPage::AddBlankRecord(const std::string& group) {
  if (!m_book.hasDocument()) return;
  m_book.appendBlankRecord(group);
}

// The record is built whole from the window, put in place of the current one and the book
// saved; only a save that succeeded adds a new group to the group list.
void BookPage::SaveRecord() {
  if (!m_book.hasDocument()) return;
  const std::size_t pos = currentPosition();
  ui::TForm1& f = m_form;
  const std::string group = f.cbGroup.text();

  store::Element record = m_book.createElement("user");
  auto add = [this](store::Element parent, std::string_view name, std::string_view text) {
    store::Element e = m_book.createElement(name);
    parent.appendChild(e);
    e.setText(text);
  };
  add(record, "groupname", group);
  add(record, "nick", f.edNick.text());
  add(record, "family", f.edFamily.text());
  add(record, "name", f.edName.text());
  add(record, "lastname", f.edLastname.text());
  const int sex = f.cbSex.itemIndex();
  add(record, "sex", sex >= 0 ? std::string_view(f.cbSex.item(sex)) : std::string_view());
  add(record, "birthday", f.edBirthday.text());
  add(record, "icq", f.edICQ.text());
  add(record, "adress", f.memoAdres.text());

  // The addresses are the list of cbMail; a typed address that is not in the list yet is
  // how the user adds one.
  store::Element emails = m_book.createElement("emails");
  record.appendChild(emails);
  int mail = 0;
  for (const std::string& address : f.cbMail.items())
    if (!address.empty()) add(emails, "mail" + std::to_string(mail++), address);
  const std::string& typed = f.cbMail.text();
  if (!typed.empty() && f.cbMail.indexOf(typed) < 0)
    add(emails, "mail" + std::to_string(mail++), typed);

  store::Element phones = m_book.createElement("phonenumbers");
  record.appendChild(phones);
  for (int i = 0; i < f.cbTelephone.itemCount(); ++i) {
    const auto n = static_cast<std::size_t>(i);
    add(phones, "phone" + std::to_string(i), f.cbTelephone.item(i));
    add(phones, "disc" + std::to_string(i),
        n < m_state.PhoneDescs.size() ? m_state.PhoneDescs[n] : std::string());
  }

  m_book.replaceRecord(pos, record);
  Save();
  if (f.cbGroup.indexOf(group) < 0) f.cbGroup.addItem(group);
}

// Once the record has left the document its position names the next record, so
// CurrentRecord designates none until a display or a create sets it again; a save that
// fails then cannot make a later command act on a record nobody sees.
void BookPage::DeleteRecord() {
  if (!m_book.hasDocument()) return;
  m_book.removeRecord(currentPosition());
  m_state.CurrentRecord = -1;
  Save();
}

}  // namespace book
