#include <cstddef>
#include <string>

#include "book/book_page.h"
#include "record_fields.h"
#include "store/record_layout.h"
#include "text/text.h"

namespace book {

std::string& BookPage::phoneDesc(std::size_t i) {
  if (i >= m_state.PhoneDescs.size()) m_state.PhoneDescs.resize(i + 1);
  return m_state.PhoneDescs[i];
}

// Shows the first record in document order whose nick is the focused item's text. The
// fields are taken by position only; positions the record lacks leave their controls
// showing what was there before.
void BookPage::ShowRecord() {
  ui::TForm1& f = m_form;
  const int focused = f.ListBox1.itemIndex();
  if (f.ListBox1.itemCount() == 0 || focused < 0) return;
  // A copy: the fields are written while the nick is still needed.
  const std::string nick = f.ListBox1.item(focused);
  m_state.LastRecord = text::cut(nick, kShortTextChars);
  if (!m_book.hasDocument()) return;

  store::Element found;
  std::ptrdiff_t pos = 0;
  if (m_index.current(m_book)) {
    pos = m_index.firstWithNick(nick);
    if (pos >= 0) found = m_index.record(static_cast<std::size_t>(pos));
  } else {
    // The document changed since the lists were built (a record was created): walk it.
    for (store::Element record : m_book.root().children()) {
      if (fields::textIs(fields::head(record).nick, nick)) {
        found = record;
        break;
      }
      ++pos;
    }
  }
  if (!found) return;
  m_state.CurrentRecord = static_cast<int>(pos);

  using store::record::Field;
  std::size_t at = 0;
  for (store::Element field : found.children()) {
    if (at >= store::record::kFieldCount) break;
    switch (static_cast<Field>(at++)) {
      case Field::Nick:
        f.edNick.setText(field.text());
        break;
      case Field::Family:
        f.edFamily.setText(field.text());
        break;
      case Field::Name:
        f.edName.setText(field.text());
        break;
      case Field::Lastname:
        f.edLastname.setText(field.text());
        break;
      case Field::Sex:
        f.cbSex.setText(field.text());
        break;
      case Field::Birthday:
        f.edBirthday.setText(field.text());
        break;
      case Field::Icq:
        f.edICQ.setText(field.text());
        break;
      case Field::Adress:
        f.memoAdres.setText(field.text());
        break;
      case Field::Emails:
        f.cbMail.clear();
        for (store::Element address : field.children()) f.cbMail.addItem(address.text());
        break;
      case Field::Phones: {
        // Pairs by position, number first; a pair without a number is dropped whole so
        // that entry i of PhoneDescs stays the description of item i.
        f.cbTelephone.clear();
        std::size_t d = 0;
        auto range = field.children();
        for (auto it = range.begin(); it != range.end();) {
          const store::Element number = *it;
          ++it;
          store::Element desc;
          if (it != range.end()) {
            desc = *it;
            ++it;
          }
          if (number.textEquals("")) continue;
          fields::textInto(desc, m_text);
          phoneDesc(d++) = text::cut(m_text, kDescChars);
          f.cbTelephone.addItem(number.text());
        }
        if (f.cbTelephone.itemCount() > 0) f.cbTelephone.setItemIndex(0);
        const int current = f.cbTelephone.itemIndex();
        const std::string desc =
            current >= 0 ? phoneDesc(static_cast<std::size_t>(current)) : std::string();
        f.edPhonedesc.setText(desc);
        break;
      }
      case Field::Group:  // shown by the group list, not here
      case Field::Description:
        break;
    }
  }
}

void BookPage::ListBox1Click(ui::Component& /*Sender*/) { ShowRecord(); }

}  // namespace book
