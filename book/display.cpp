#include <cstddef>
#include <string>

#include "book/book_page.h"
#include "store/record_fields.h"
#include "store/record_table.h"
#include "text/text.h"

namespace book {

using store::record::Field;

std::string& BookPage::phoneDesc(std::size_t i) {
  if (i >= m_state.PhoneDescs.size()) m_state.PhoneDescs.resize(i + 1);
  return m_state.PhoneDescs[i];
}

// Shows the first record in document order whose nick is the focused item's text. The
// fields are taken by position only. A position the record lacks shows as that field left
// empty: what the record shown before put there, or the window's design texts, would
// otherwise stand in the fields and be saved with this record at the next apply.
void BookPage::ShowRecord() {
  ui::TForm1& f = m_form;
  const int focused = f.ListBox1.itemIndex();
  if (f.ListBox1.itemCount() == 0 || focused < 0) return;
  // A copy: the fields are written while the nick is still needed.
  const std::string nick = f.ListBox1.item(focused);
  m_state.LastRecord = text::cut(nick, kShortTextChars);
  if (!m_book.isOpen()) return;

  std::ptrdiff_t pos = -1;
  if (m_index.current(m_book)) {
    pos = m_index.firstWithNick(nick);
  } else {
    // The book changed since the lists were built (a record was created): look it up.
    for (std::size_t i = 0; i < m_book.recordCount(); ++i)
      if (m_book.record(i).text(Field::Nick) == nick) {
        pos = static_cast<std::ptrdiff_t>(i);
        break;
      }
  }
  if (pos < 0) return;
  m_state.CurrentRecord = static_cast<int>(pos);
  const store::RecordView found = m_book.record(static_cast<std::size_t>(pos));

  // A lacking field reads as empty text and as a list without items.
  const auto show = [&](auto& control, Field field) { control.setText(found.text(field)); };
  show(f.edNick, Field::Nick);
  show(f.edFamily, Field::Family);
  show(f.edName, Field::Name);
  show(f.edLastname, Field::Patronymic);
  show(f.cbSex, Field::Sex);
  show(f.edBirthday, Field::Birthday);
  show(f.edICQ, Field::Icq);
  show(f.memoAdres, Field::Adress);
  f.cbMail.clear();
  for (std::size_t i = 0; i < found.itemCount(Field::Emails); ++i)
    f.cbMail.addItem(found.item(Field::Emails, i));

  // Pairs by position, number first; a pair without a number is dropped whole so that
  // entry i of PhoneDescs stays the description of item i.
  f.cbTelephone.clear();
  std::size_t d = 0;
  for (std::size_t i = 0; i < found.phoneCount(); ++i) {
    const std::string_view number = found.number(i);
    if (number.empty()) continue;
    phoneDesc(d++) = text::cut(found.description(i), kDescChars);
    f.cbTelephone.addItem(number);
  }
  if (f.cbTelephone.itemCount() > 0) f.cbTelephone.setItemIndex(0);
  const int current = f.cbTelephone.itemIndex();
  const std::string desc =
      current >= 0 ? phoneDesc(static_cast<std::size_t>(current)) : std::string();
  f.edPhonedesc.setText(desc);
}

void BookPage::ListBox1Click(ui::Component& /*Sender*/) { ShowRecord(); }

}  // namespace book
