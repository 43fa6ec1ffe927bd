#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "book/book_page.h"
#include "store/record_fields.h"
#include "store/record_table.h"
#include "text/text.h"

namespace book {

namespace {

constexpr const char* kNoRecordToApply =
    "Нет записи для сохранения. Создайте запись кнопкой «Создать запись».";

// Puts every control of the mode table into its state for the mode, row by row from the
// top and in the order of the names within a row. It reads nothing, so setting the same
// mode twice changes nothing the second time.
void setEditMode(ui::TForm1& f, bool editing) {
  f.ListBox1.setEnabled(!editing);
  f.edSearch.setEnabled(!editing);
  const std::array<ui::TextControl*, 8> fields{&f.edNick,     &f.edName,     &f.edFamily,
                                               &f.edLastname, &f.edBirthday, &f.edPhonedesc,
                                               &f.edICQ,      &f.memoAdres};
  for (ui::TextControl* field : fields) field->setReadOnly(!editing);
  f.Button6.setEnabled(editing);
  f.Button7.setEnabled(editing);
  f.tbApply.setEnabled(editing);
  f.tbCancel.setEnabled(editing);
  f.tbCreate.setEnabled(!editing);
  f.tbDelete.setEnabled(!editing);
  f.tbEdit.setEnabled(!editing);
  f.cbGroup.setStyle(editing ? ui::ComboStyle::DropDown : ui::ComboStyle::DropDownList);
  f.btnDeletephone.setVisible(editing);
  f.btnAddphone.setVisible(editing);
}

}  // namespace

void BookPage::EnterEditMode() { setEditMode(m_form, true); }

void BookPage::LeaveEditMode() {
  setEditMode(m_form, false);
  offerEdit();
}

// Edit is offered only while a record is listed: with none there is nothing to edit, and
// what the user typed would have no record to go to. A new record is made with Create.
void BookPage::offerEdit() {
  const ui::ListBox& list = m_form.ListBox1;
  if (list.enabled()) m_form.tbEdit.setEnabled(list.itemCount() > 0);
}

// Only the step from viewing into editing remembers the group; entering again while
// editing keeps what was remembered. "Все группы" is no group a record belongs to: editing
// from there starts from the record's own group, so that applying keeps it.
void BookPage::beginEdit() {
  // What the user types next belongs to the record. The focus stays in a field the user
  // was typing into and still can; from anywhere else (nowhere, the page tabs, the record
  // list or the search field that edit mode locks, a field it has just opened) it goes to
  // the nick, whose text the view selects so that the typing replaces it (a created
  // record's placeholder above all).
  const ui::Control* focused = m_form.focused();
  const bool typing = focused != nullptr && focused->takesTyping();
  const bool entering = m_form.ListBox1.enabled();
  if (entering) m_groupBeforeEdit = m_form.cbGroup.itemIndex();
  EnterEditMode();
  if (entering && m_groupBeforeEdit == 0) m_form.cbGroup.setText(shownGroup());
  if (!typing || !focused->takesTyping()) m_form.requestFocus(m_form.edNick);
}

std::string BookPage::shownGroup() const {
  if (!recordListed() || m_state.CurrentRecord < 0) return {};
  const auto pos = static_cast<std::size_t>(m_state.CurrentRecord);
  if (pos >= m_book.recordCount()) return {};
  return std::string(m_book.record(pos).text(store::record::Field::Group));
}

// A record made while every group is shown belongs to none until the user names one.
std::string BookPage::newRecordGroup() const {
  return m_form.cbGroup.itemIndex() == 0 ? std::string() : m_form.cbGroup.text();
}

// A group typed or chosen while editing is dropped with the rest of the input, and so is
// a record created and not applied.
void BookPage::cancelEdit() {
  LeaveEditMode();
  m_form.cbGroup.setItemIndex(m_groupBeforeEdit);
  if (m_pending)
    dropPending();
  else
    ShowRecord();
}

// The blank record leaves the document (it never reached the file) and its placeholder
// the list, which then focuses and marks what it did before the creation and shows that
// record again. A list rebuilt since the creation no longer holds the placeholder and is
// rebuilt once more.
void BookPage::dropPending() {
  const PendingRecord pending = std::move(*m_pending);
  m_pending.reset();
  if (pending.position < m_book.recordCount()) m_book.removeRecord(pending.position);
  m_state.CurrentRecord = -1;  // until the display below finds the record shown
  ui::ListBox& list = m_form.ListBox1;
  if (pending.item < 0 || pending.item != list.itemCount() - 1) {
    FillRecords();
    return;
  }
  const std::vector<std::string> texts(list.items().begin(), list.items().end() - 1);
  const std::vector<std::string_view> kept(texts.begin(), texts.end());
  list.setItems(kept);
  offerEdit();
  if (list.itemCount() == 0) {
    clearFields("");
    return;
  }
  list.setItemIndex(pending.focusBefore);
  for (const int i : pending.markedBefore) list.setSelected(i, true);
  ShowRecord();
}

void BookPage::tbCreateClick(ui::Component& /*Sender*/) {
  if (!m_book.isOpen()) return;
  ui::TForm1& f = m_form;
  PendingRecord pending;
  pending.focusBefore = f.ListBox1.itemIndex();
  for (int i = 0; i < f.ListBox1.itemCount(); ++i)
    if (f.ListBox1.selected(i)) pending.markedBefore.push_back(i);
  AddBlankRecord(newRecordGroup());
  pending.position = m_book.recordCount() - 1;
  try {
    f.ListBox1.addItem(kNewRecord);
    const int last = f.ListBox1.itemCount() - 1;
    pending.item = last;
    f.ListBox1.setItemIndex(last);
    f.ListBox1.clearSelection();
    f.ListBox1.setSelected(last, true);
    // The focused item's text is copied before the fields are written: a change handler
    // running inside a write must not see it move.
    const std::string placeholder = f.ListBox1.item(last);
    m_state.LastRecord = text::cut(placeholder, kShortTextChars);
    clearFields(placeholder);
    m_state.CurrentRecord = static_cast<int>(m_book.recordCount()) - 1;
    m_pending = std::move(pending);
    beginEdit();
  } catch (...) {
    // A create that fails half way (memory running out) takes its blank record and its
    // placeholder back as a cancel does, so that no record that nothing shows reaches
    // the file with the next save.
    if (!m_pending) m_pending = std::move(pending);
    LeaveEditMode();
    dropPending();
    throw;
  }
}

// The order matters: edPhonedesc is emptied while cbTelephone still holds the numbers
// shown before, so its change handler reaches the number that was selected.
void BookPage::clearFields(std::string_view nick) {
  ui::TForm1& f = m_form;
  f.edNick.setText(nick);
  f.edName.setText("");
  f.edFamily.setText("");
  f.edLastname.setText("");
  f.cbSex.setItemIndex(2);
  f.edBirthday.setText("");
  f.edPhonedesc.setText("");
  f.cbTelephone.clear();
  f.edICQ.setText("");
  f.cbMail.clear();
  f.memoAdres.setText("");
}

void BookPage::tbEditClick(ui::Component& /*Sender*/) { beginEdit(); }

// With an empty record list no record is shown, so there is nothing to apply to or delete.
// Delete then does nothing; Apply says so and stays in edit mode with the input as typed,
// so that nothing typed is dropped without a word.
bool BookPage::refuseApplyWithoutRecord() {
  if (recordListed()) return false;
  m_form.dialogs().showMessage(kNoRecordToApply);
  return true;
}

void BookPage::tbApplyClick(ui::Component& /*Sender*/) {
  if (refuseApplyWithoutRecord()) return;
  SaveRecord();
  afterSave([&] {
    LeaveEditMode();
    FillGroups();
    ShowRecord();
  });
}

void BookPage::tbCancelClick(ui::Component& /*Sender*/) { cancelEdit(); }

void BookPage::tbDeleteClick(ui::Component& /*Sender*/) {
  if (!recordListed()) return;
  const ui::ListBox& list = m_form.ListBox1;
  const int above = list.itemIndex() > 0 ? list.itemIndex() - 1 : 0;
  m_state.LastRecord = text::cut(list.item(above), kShortTextChars);
  DeleteRecord();
  afterSave([&] {
    FillGroups();
    ShowRecord();
  });
}

void BookPage::Button1Click(ui::Component& /*Sender*/) { FillGroups(); }

void BookPage::Button2Click(ui::Component& /*Sender*/) { CreateBase("newXML.xml"); }

void BookPage::Button4Click(ui::Component& /*Sender*/) { AddBlankRecord(newRecordGroup()); }

void BookPage::Button5Click(ui::Component& /*Sender*/) {
  if (!recordListed()) return;
  DeleteRecord();
  afterSave([&] {
    FillGroups();
    ShowRecord();
  });
}

void BookPage::Button6Click(ui::Component& /*Sender*/) {
  if (refuseApplyWithoutRecord()) return;
  SaveRecord();
  afterSave([&] {
    LeaveEditMode();
    FillGroups();
    FillRecords();
  });
}

void BookPage::Button7Click(ui::Component& /*Sender*/) { cancelEdit(); }

void BookPage::Button8Click(ui::Component& /*Sender*/) { beginEdit(); }

}  // namespace book
