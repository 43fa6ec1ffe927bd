#pragma once

#include <string>

#include "app/program_folder.h"
#include "book/book_page.h"
#include "book/book_state.h"
#include "lang/languages.h"
#include "settings/settings.h"
#include "store/phone_book.h"
#include "ui/form1.h"

namespace app {

// The program's window: TForm1 with the book page, the settings and the languages, each
// of which wires its controls' events to its own handlers when the window is made, and the
// start-up and shut-down sequences. It owns the open phone book and the remembered state
// for the whole run. The program, the tests and the benchmarks all run this class.
class MainForm final : public ui::TForm1 {
 public:
  // `folders`: where config.ini and base2.xml are kept and where lang.ini is read.
  MainForm(ui::Dialogs& dialogs, const ProgramFolders& folders);
  // `programDir`: one folder that holds config.ini, lang.ini and base2.xml.
  MainForm(ui::Dialogs& dialogs, const std::string& programDir)
      : MainForm(dialogs, ProgramFolders::sole(programDir)) {}

  void FormCreate();
  void FormClose();

  const store::PhoneBook& phoneBook() const { return m_book; }
  const book::BookState& bookState() const { return m_state; }

  // The routines of each part of the window, for what a test checks below the handlers.
  book::BookPage& bookPage() { return m_page; }
  settings::Settings& settings() { return m_settings; }
  lang::Languages& languages() { return m_languages; }

 private:
  ProgramFolders m_folders;
  store::PhoneBook m_book;
  book::BookState m_state;
  book::BookPage m_page;
  settings::Settings m_settings;
  lang::Languages m_languages;
};

}  // namespace app
