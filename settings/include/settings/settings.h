#pragma once

#include <string>

#include "book/book_page.h"
#include "book/book_state.h"
#include "store/phone_book.h"
#include "ui/component.h"
#include "ui/controls.h"
#include "ui/form1.h"

// config.ini as the mirror of the window's option controls, and the settings page.
//
// The options live in their controls; this class keeps none of them. Each option handler
// writes its own control's key the moment the control changes, LoadSettings sets every
// check box, radio group, combo box and edit from the key of its name once at start, and
// StoreLastShown writes the remembered nick and group on closing. The settings page part
// switches the option pages from the tree and opens another book from the file chooser;
// opening and listing the book are the book page's.
//
// config.ini lies in the program folder; every read or write opens and closes it, so a
// failed write (text::Failure "Unable to write to <path>") leaves the control in its new
// state and the file as it was, and abandons the handler under way.
namespace settings {

class Settings {
 public:
  // `programDir` is the folder of the executable (no trailing separator). `book` is only
  // asked whether a document is open after the file chooser's load.
  Settings(ui::TForm1& form, book::BookState& state, book::BookPage& page,
           const store::PhoneBook& book, std::string programDir);

  // Connects the events of the option controls, the path field, the tree and the file
  // chooser to the handlers below: the one place where they are wired. The window calls
  // it once, when it is made.
  void wire();

  // Writes `value` under `key` in section "SETTING" of `file` in the program folder,
  // converted by the type word: "String"/"string" as it stands, "Integer"/"integer" as a
  // decimal integer, "Bool"/"bool" as "1" or "0". Any other type word writes nothing.
  // A value the type cannot convert throws text::Failure and writes nothing.
  void WriteSetting(const std::string& type, const std::string& key, const std::string& value,
                    const std::string& file);

  // Restores the option controls, the path field and LastRecord/LastGroup from config.ini.
  // The controls' own handlers run as the controls change and write their keys back.
  void LoadSettings();

  // Closing: "lastrecord" then "lastgroup", whatever chSavedata says.
  void StoreLastShown();

  // Start-up: every node of the settings tree is open.
  void ExpandTree();
  // Start-up: the file chooser starts in the folder of the path the field holds now.
  void SetDialogFolder();

  // Option handlers.
  void edFilepathChange(ui::Component& Sender);
  void chAutorunClick(ui::Component& Sender);
  void chLogonClick(ui::Component& Sender);
  void chMinimizetrayClick(ui::Component& Sender);
  void chClosetrayClick(ui::Component& Sender);
  void chStartminimizeClick(ui::Component& Sender);
  void chHidepanelClick(ui::Component& Sender);
  void chOntopClick(ui::Component& Sender);
  void chSticwindowClick(ui::Component& Sender);
  void chSavepositionClick(ui::Component& Sender);
  void chSavedataClick(ui::Component& Sender);
  void chPopupdeleteClick(ui::Component& Sender);
  void chPopupdeleteallClick(ui::Component& Sender);
  void chPopupexitClick(ui::Component& Sender);
  void chPopupchangeClick(ui::Component& Sender);
  void chPopupaddClick(ui::Component& Sender);
  void chPopupbirthdayClick(ui::Component& Sender);
  void chSearchnickClick(ui::Component& Sender);
  void chSearchnameClick(ui::Component& Sender);
  void chSearchfamilyClick(ui::Component& Sender);
  void chSearchlastnameClick(ui::Component& Sender);
  void chSearchphoneClick(ui::Component& Sender);
  void chSearchmailClick(ui::Component& Sender);
  void chSearchicqClick(ui::Component& Sender);
  void chSearchadressClick(ui::Component& Sender);
  void chSearchurlClick(ui::Component& Sender);
  void chSearchbirthdayClick(ui::Component& Sender);
  void rgSearchresultClick(ui::Component& Sender);
  void rgSearchClick(ui::Component& Sender);
  void rgSearchtypeClick(ui::Component& Sender);

  // Settings page.
  void TreeViewChange(ui::Component& Sender, int Node);
  void Button3Click(ui::Component& Sender);

 private:
  // The one place an option control's state becomes its key in config.ini.
  void storeOption(const ui::CheckBox& box);
  void storeOption(const ui::RadioGroup& group);

  std::string configPath() const;

  ui::TForm1& m_form;
  book::BookState& m_state;
  book::BookPage& m_page;
  const store::PhoneBook& m_book;
  std::string m_programDir;
};

}  // namespace settings
