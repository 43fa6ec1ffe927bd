#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "book/book_state.h"
#include "book/record_index.h"
#include "store/phone_book.h"
#include "ui/form1.h"

// The book page: the group and record lists, the record display, edit mode and the record
// commands (tool bar and developer panel), the phone numbers and their descriptions, and
// the routines that open, create and save the book for the window. It reads the records
// from store::PhoneBook's record table (RecordView) and changes them only through
// store::PhoneBook. Message and error boxes are the
// window's (failures are thrown and shown at the window's boundary).
namespace book {

class BookPage {
 public:
  // `programDir` is the folder of the executable (no trailing separator).
  BookPage(ui::TForm1& form, store::PhoneBook& book, BookState& state, std::string programDir);

  // Connects the events of the book page's controls to the handlers below: the one place
  // where they are wired. The window calls it once, when it is made.
  void wire();

  // Opening, creating and saving the book. Both take their text by value: they write the
  // path field, and a caller may hand them that very field's text.
  void LoadBase(std::string path);
  void CreateBase(std::string name);
  void Save();  // the save step: the book, with what changed, to the path edFilepath shows now

  // Record elements.
  void AddBlankRecord(const std::string& group);
  void SaveRecord();
  void DeleteRecord();

  // Lists and display.
  void FillGroups();
  void FillRecords();
  void ShowRecord();

  void EnterEditMode();
  void LeaveEditMode();

  // Handlers.
  void cbGroupChange(ui::Component& Sender);
  void ListBox1Click(ui::Component& Sender);
  void tbCreateClick(ui::Component& Sender);
  void tbDeleteClick(ui::Component& Sender);
  void tbEditClick(ui::Component& Sender);
  void tbApplyClick(ui::Component& Sender);
  void tbCancelClick(ui::Component& Sender);
  void Button1Click(ui::Component& Sender);
  void Button2Click(ui::Component& Sender);
  void Button4Click(ui::Component& Sender);
  void Button5Click(ui::Component& Sender);
  void Button6Click(ui::Component& Sender);
  void Button7Click(ui::Component& Sender);
  void Button8Click(ui::Component& Sender);
  void cbTelephoneChange(ui::Component& Sender);
  void cbTelephoneKeyDown(ui::Component& Sender, int& Key, ui::ShiftState Shift);
  void edPhonedescChange(ui::Component& Sender);
  void edPhonedescKeyPress(ui::Component& Sender, std::string& Key);
  void btnAddphoneClick(ui::Component& Sender);
  void btnDeletephoneClick(ui::Component& Sender);

 private:
  // Opens an existing file as the book; on a failed load shows its report and leaves no
  // book open. Returns whether it loaded.
  bool openOrReport(const std::string& path);
  // Tells the user when the book just opened from `path` is read-only here, and why:
  // another program has it open, or it cannot be saved for want of rights.
  void reportReadOnly(const std::string& path);
  // The record that SaveRecord replaces and DeleteRecord removes; throws when
  // CurrentRecord designates none.
  std::size_t currentPosition() const;
  // Whether the record commands have a shown record to act on: an open book and a
  // non-empty record list.
  bool recordListed() const;
  // The save step after `change`; a save that fails undoes the change, then fails.
  void saveChange(store::RecordChange& change);
  // Runs what a command does once its save has written the file (the lists rebuilt, the
  // record shown): memory that runs out there can no longer take the change back, so the
  // failure says that the change is in the file.
  template <class F>
  static void afterSave(F&& rest);
  // Entry i of PhoneDescs, growing the table when the list of numbers has outgrown it.
  std::string& phoneDesc(std::size_t i);
  // Empties the record fields as a new record starts, with `nick` in edNick.
  void clearFields(std::string_view nick);
  // Puts `nicks` in place as the record list and selects and shows its first record.
  void showListed(std::span<const std::string_view> nicks);
  // Remembers the chosen group when edit mode begins; cancelling goes back to it.
  void beginEdit();
  void cancelEdit();
  // Takes a created record that was not applied out of the book and the list again.
  void dropPending();
  // Offers tbEdit outside edit mode only while the record list holds a record.
  void offerEdit();
  // Says that there is no record to apply to, when none is listed; returns whether it did.
  bool refuseApplyWithoutRecord();
  // The group of the record shown (empty when none is), and the group a new record gets.
  std::string shownGroup() const;
  std::string newRecordGroup() const;

  ui::TForm1& m_form;
  store::PhoneBook& m_book;
  BookState& m_state;
  std::string m_programDir;
  int m_groupBeforeEdit = -1;
  // A record made by tbCreate and not applied yet: its position in the book, the item of
  // its placeholder (-1 once the list has been rebuilt), and the list's focus and marks
  // before it came. Cancelling takes it away again.
  struct PendingRecord {
    std::size_t position = 0;
    int item = -1;
    int focusBefore = -1;
    std::vector<int> markedBefore;
  };
  std::optional<PendingRecord> m_pending;
  // The records as the last rebuild of the lists read them; holds until the book changes
  // (its revision).
  RecordIndex m_index;
};

// Thrown by afterSave: its text is a constant, since no memory may be left to build one.
class SavedWithoutMemory final : public std::exception {
 public:
  const char* what() const noexcept override {
    return "Not enough memory to finish; the change is saved in the phone book's file";
  }
};

template <class F>
void BookPage::afterSave(F&& rest) {
  try {
    rest();
  } catch (const std::bad_alloc&) {
    throw SavedWithoutMemory();
  }
}

}  // namespace book
