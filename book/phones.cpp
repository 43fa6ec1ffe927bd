#include <string>
#include <vector>

#include "book/book_page.h"
#include "text/text.h"

namespace book {

// The add command has two states, held in whether edTelephone is shown: idle ("+", "-")
// and adding ("Ok", "Отм"). Leaving edit mode does not end an add in progress.

void BookPage::cbTelephoneChange(ui::Component& /*Sender*/) {
  const int s = m_form.cbTelephone.itemIndex();
  if (s < 0) return;
  const std::string desc = phoneDesc(static_cast<std::size_t>(s));
  m_form.edPhonedesc.setText(desc);
}

// Runs at every change of the text, so typing edits the selected number's description
// keystroke by keystroke; while a number is being added the text belongs to the new one.
void BookPage::edPhonedescChange(ui::Component& /*Sender*/) {
  const int s = m_form.cbTelephone.itemIndex();
  if (m_form.edTelephone.visible() || s < 0) return;
  phoneDesc(static_cast<std::size_t>(s)) = text::cut(m_form.edPhonedesc.text(), kDescChars);
}

void BookPage::btnAddphoneClick(ui::Component& /*Sender*/) {
  ui::TForm1& f = m_form;
  if (!f.edTelephone.visible()) {
    // Each add starts from an empty number: the field's design text, or a number typed
    // for an add before, would be added as the number at Ok.
    f.edTelephone.setText("");
    f.edTelephone.setVisible(true);
    f.btnAddphone.setCaption("Ok");
    f.btnDeletephone.setCaption("Отм");
    // The number is typed next; the focus is on the button just pressed.
    m_form.requestFocus(f.edTelephone);
    return;
  }
  // The new number is not selected; it takes the description that edPhonedesc shows.
  const std::string number = f.edTelephone.text();
  if (!number.empty()) {
    f.cbTelephone.addItem(number);
    const auto n = static_cast<std::size_t>(f.cbTelephone.itemCount());
    phoneDesc(n - 1) = text::cut(f.edPhonedesc.text(), kDescChars);
  }
  f.edTelephone.setVisible(false);
  f.btnAddphone.setCaption("+");
  f.btnDeletephone.setCaption("-");
}

void BookPage::btnDeletephoneClick(ui::Component& /*Sender*/) {
  ui::TForm1& f = m_form;
  if (f.edTelephone.visible()) {
    f.edTelephone.setVisible(false);
    f.btnAddphone.setCaption("+");
    f.btnDeletephone.setCaption("-");
    return;
  }
  const int s = f.cbTelephone.itemIndex();
  if (s < 0) return;
  // The descriptions after the removed number move up one entry; the last entry keeps
  // its text as a leftover.
  std::vector<std::string>& descs = m_state.PhoneDescs;
  for (std::size_t i = static_cast<std::size_t>(s); i + 1 < descs.size(); ++i)
    descs[i] = descs[i + 1];
  // The list has no removal of one item: it is refilled without it, which also leaves
  // no number selected.
  std::vector<std::string> numbers = f.cbTelephone.items();
  numbers.erase(numbers.begin() + s);
  f.cbTelephone.clear();
  for (const std::string& number : numbers) f.cbTelephone.addItem(number);
}

void BookPage::cbTelephoneKeyDown(ui::Component& /*Sender*/, int& /*Key*/,
                                  ui::ShiftState /*Shift*/) {}

void BookPage::edPhonedescKeyPress(ui::Component& /*Sender*/, std::string& /*Key*/) {}

}  // namespace book
