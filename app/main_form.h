/*
 * Declares the window class that overrides TForm1's virtual event handlers and holds, by value,
 * the objects that serve them. An event on the base form arrives here by virtual dispatch, with
 * the component concerned as Sender. The open book and the remembered state exist once, as
 * members, and outside code gets only const access to them. FormCreate has to run before the
 * window is shown, and FormClose after the event loop has ended.
 */
#pragma once

#include <string>

#include "book/book_page.h"
#include "book/book_state.h"
#include "lang/languages.h"
#include "settings/settings.h"
#include "store/phone_book.h"
#include "ui/form1.h"

namespace app {

// The program's window: TForm1 with its handlers routed to the book page, the settings
// and the languages, and the start-up and shut-down sequences. It owns the open phone
// book and the remembered state for the whole run.
class MainForm final : public ui::TForm1 {
 public:
  // `programDir`: the folder that holds config.ini and lang.ini (the executable's folder).
  MainForm(ui::Dialogs& dialogs, std::string programDir);

  // The settings have to be loaded before the book, since they fill the path field that names it.
  // The lists come last because they are filled from the loaded records.
  void FormCreate() override;
  // Drops the book without saving it, so a change has to be saved before this point to survive.
  // Storing the last shown nick and group can fail, which is why the caller runs this inside
  // boundary.
  void FormClose() override;

  // The reference is valid only while the form lives.
  const std::string& programDir() const { return m_programDir; }
  const store::PhoneBook& phoneBook() const { return m_book; }
  const book::BookState& bookState() const { return m_state; }

  void cbGroupChange(ui::Component& Sender) override;
  void ListBox1Click(ui::Component& Sender) override;
  void tbCreateClick(ui::Component& Sender) override;
  void tbDeleteClick(ui::Component& Sender) override;
  void tbEditClick(ui::Component& Sender) override;
  void tbApplyClick(ui::Component& Sender) override;
  void tbCancelClick(ui::Component& Sender) override;
  void Button1Click(ui::Component& Sender) override;
  void Button2Click(ui::Component& Sender) override;
  void Button4Click(ui::Component& Sender) override;
  void Button5Click(ui::Component& Sender) override;
  void Button6Click(ui::Component& Sender) override;
  void Button7Click(ui::Component& Sender) override;
  void Button8Click(ui::Component& Sender) override;
  void cbTelephoneChange(ui::Component& Sender) override;
  void edPhonedescChange(ui::Component& Sender) override;
  void btnAddphoneClick(ui::Component& Sender) override;
  void btnDeletephoneClick(ui::Component& Sender) override;
  // Key is passed by reference, so a change made by the handler is seen by the caller.
  void cbTelephoneKeyDown(ui::Component& Sender, int& Key, ui::ShiftState Shift) override;
  void edPhonedescKeyPress(ui::Component& Sender, std::string& Key) override;
  void edFilepathChange(ui::Component& Sender) override;
  void chAutorunClick(ui::Component& Sender) override;
  void chLogonClick(ui::Component& Sender) override;
  void chMinimizetrayClick(ui::Component& Sender) override;
  void chClosetrayClick(ui::Component& Sender) override;
  void chStartminimizeClick(ui::Component& Sender) override;
  void chHidepanelClick(ui::Component& Sender) override;
  void chOntopClick(ui::Component& Sender) override;
  void chSticwindowClick(ui::Component& Sender) override;
  void chSavepositionClick(ui::Component& Sender) override;
  void chSavedataClick(ui::Component& Sender) override;
  void chPopupdeleteClick(ui::Component& Sender) override;
  void chPopupdeleteallClick(ui::Component& Sender) override;
  void chPopupexitClick(ui::Component& Sender) override;
  void chPopupchangeClick(ui::Component& Sender) override;
  void chPopupaddClick(ui::Component& Sender) override;
  void chPopupbirthdayClick(ui::Component& Sender) override;
  void chSearchnickClick(ui::Component& Sender) override;
  void chSearchnameClick(ui::Component& Sender) override;
  void chSearchfamilyClick(ui::Component& Sender) override;
  void chSearchlastnameClick(ui::Component& Sender) override;
  void chSearchphoneClick(ui::Component& Sender) override;
  void chSearchmailClick(ui::Component& Sender) override;
  void chSearchicqClick(ui::Component& Sender) override;
  void chSearchadressClick(ui::Component& Sender) override;
  void chSearchurlClick(ui::Component& Sender) override;
  void chSearchbirthdayClick(ui::Component& Sender) override;
  void rgSearchresultClick(ui::Component& Sender) override;
  void rgSearchClick(ui::Component& Sender) override;
  void rgSearchtypeClick(ui::Component& Sender) override;
  void Button3Click(ui::Component& Sender) override;
  void TreeViewChange(ui::Component& Sender, int Node) override;
  void cbLangChange(ui::Component& Sender) override;

 private:
  std::string m_programDir;
  // Members are built in declaration order and destroyed in reverse. The book and the state have
  // to stay above the page, the settings and the languages, because those are constructed from the
  // members before them.
  store::PhoneBook m_book;
  book::BookState m_state;
  book::BookPage m_page;
  settings::Settings m_settings;
  lang::Languages m_languages;
};

}  // namespace app
