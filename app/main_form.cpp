#include "app/main_form.h"

namespace app {

MainForm::MainForm(ui::Dialogs& dialogs, const ProgramFolders& folders)
    : ui::TForm1(dialogs),
      m_folders(folders),
      m_page(*this, m_book, m_state, m_folders.data),
      m_settings(*this, m_state, m_page, m_book, m_folders.data),
      m_languages(*this, m_settings, m_folders.lang) {
  m_page.wire();
  m_settings.wire();
  m_languages.wire();
}

// Runs once, before the window is first shown. A failure in a stage skips the stages
// after it (the caller's boundary shows it); the window opens all the same.
void MainForm::FormCreate() {
  // 1. The entry field for a new number covers the phone list exactly.
  edTelephone.setWidth(cbTelephone.width());
  // 2. The group list always starts with the entry for every group.
  cbGroup.addItem(book::kAllGroups);
  // 3. The languages of lang.ini.
  m_languages.FillLanguageList();
  // 4. The option controls, the book path and the remembered nick and group.
  m_settings.LoadSettings();
  // 5. Every node of the settings tree is open.
  m_settings.ExpandTree();
  // 6. The file chooser starts where the book lives.
  m_settings.SetDialogFolder();
  // 7. The phone book named by the path field, or a new one.
  if (!edFilepath.text().empty())
    m_page.LoadBase(edFilepath.text());
  else
    m_page.CreateBase("base.xml");
  // 8. The lists, which show the first record of the remembered group.
  m_page.FillGroups();
}

// The book is released unsaved; only the nick and the group shown last are remembered.
void MainForm::FormClose() {
  m_book.release();
  m_settings.StoreLastShown();
}

}  // namespace app
