// The page itself: its parts held together and its handlers wired to the window's controls.
#include "book/book_page.h"

#include <string>
#include <utility>

namespace book {

// Connects no control; that waits for wire(). LoadBase puts a slash between programDir and the
// fall-back name, so /opt/book gives /opt/book/base2.xml.
BookPage::BookPage(ui::TForm1& form, store::PhoneBook& book, BookState& state,
                   std::string programDir)
    : m_form(form), m_book(book), m_state(state), m_programDir(std::move(programDir)) {}

// Each handler captures this, so the page must stay alive and at the same address while the
// controls can still call it.
void BookPage::wire() {
  ui::TForm1& f = m_form;
  f.cbGroup.OnChange = [this](ui::Component& s) { cbGroupChange(s); };
  f.ListBox1.OnClick = [this](ui::Component& s) { ListBox1Click(s); };
  f.tbCreate.OnClick = [this](ui::Component& s) { tbCreateClick(s); };
  f.tbDelete.OnClick = [this](ui::Component& s) { tbDeleteClick(s); };
  f.tbEdit.OnClick = [this](ui::Component& s) { tbEditClick(s); };
  f.tbApply.OnClick = [this](ui::Component& s) { tbApplyClick(s); };
  f.tbCancel.OnClick = [this](ui::Component& s) { tbCancelClick(s); };
  f.Button1.OnClick = [this](ui::Component& s) { Button1Click(s); };
  f.Button2.OnClick = [this](ui::Component& s) { Button2Click(s); };
  f.Button4.OnClick = [this](ui::Component& s) { Button4Click(s); };
  f.Button5.OnClick = [this](ui::Component& s) { Button5Click(s); };
  // Saves as tbApply does, but ends by refilling the record list instead of showing the record.
  // Button7 and Button8 run the same code as tbCancel and tbEdit.
  f.Button6.OnClick = [this](ui::Component& s) { Button6Click(s); };
  f.Button7.OnClick = [this](ui::Component& s) { Button7Click(s); };
  f.Button8.OnClick = [this](ui::Component& s) { Button8Click(s); };
  f.cbTelephone.OnChange = [this](ui::Component& s) { cbTelephoneChange(s); };
  // key goes on by reference, so a change the handler makes to it reaches the caller.
  f.cbTelephone.OnKeyDown = [this](ui::Component& s, int& key, ui::ShiftState shift) {
    cbTelephoneKeyDown(s, key, shift);
  };
  // Also runs when the program itself sets the text, which is why clearFields empties this field
  // before cbTelephone.
  f.edPhonedesc.OnChange = [this](ui::Component& s) { edPhonedescChange(s); };
  f.edPhonedesc.OnKeyPress = [this](ui::Component& s, std::string& key) {
    edPhonedescKeyPress(s, key);
  };
  f.btnAddphone.OnClick = [this](ui::Component& s) { btnAddphoneClick(s); };
  f.btnDeletephone.OnClick = [this](ui::Component& s) { btnDeletephoneClick(s); };
}

}  // namespace book
