#include "app/main_form.h"

#include <filesystem>

namespace app {

MainForm::MainForm(ui::Dialogs& dialogs, std::string programDir)
    : ui::TForm1(dialogs),
      m_programDir(std::move(programDir)),
      m_page(*this, m_book, m_state, m_programDir),
      m_settings(*this, m_state, m_page, m_book, m_programDir),
      m_languages(*this, m_settings, m_programDir) {}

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

void MainForm::cbGroupChange(ui::Component& Sender) { m_page.cbGroupChange(Sender); }
void MainForm::ListBox1Click(ui::Component& Sender) { m_page.ListBox1Click(Sender); }
void MainForm::tbCreateClick(ui::Component& Sender) { m_page.tbCreateClick(Sender); }
void MainForm::tbDeleteClick(ui::Component& Sender) { m_page.tbDeleteClick(Sender); }
void MainForm::tbEditClick(ui::Component& Sender) { m_page.tbEditClick(Sender); }
void MainForm::tbApplyClick(ui::Component& Sender) { m_page.tbApplyClick(Sender); }
void MainForm::tbCancelClick(ui::Component& Sender) { m_page.tbCancelClick(Sender); }
void MainForm::Button1Click(ui::Component& Sender) { m_page.Button1Click(Sender); }
void MainForm::Button2Click(ui::Component& Sender) { m_page.Button2Click(Sender); }
void MainForm::Button4Click(ui::Component& Sender) { m_page.Button4Click(Sender); }
void MainForm::Button5Click(ui::Component& Sender) { m_page.Button5Click(Sender); }
void MainForm::Button6Click(ui::Component& Sender) { m_page.Button6Click(Sender); }
void MainForm::Button7Click(ui::Component& Sender) { m_page.Button7Click(Sender); }
void MainForm::Button8Click(ui::Component& Sender) { m_page.Button8Click(Sender); }
void MainForm::cbTelephoneChange(ui::Component& Sender) { m_page.cbTelephoneChange(Sender); }
void MainForm::edPhonedescChange(ui::Component& Sender) { m_page.edPhonedescChange(Sender); }
void MainForm::btnAddphoneClick(ui::Component& Sender) { m_page.btnAddphoneClick(Sender); }
void MainForm::btnDeletephoneClick(ui::Component& Sender) { m_page.btnDeletephoneClick(Sender); }
void MainForm::cbTelephoneKeyDown(ui::Component& Sender, int& Key, ui::ShiftState Shift) {
  m_page.cbTelephoneKeyDown(Sender, Key, Shift);
}
void MainForm::edPhonedescKeyPress(ui::Component& Sender, std::string& Key) {
  m_page.edPhonedescKeyPress(Sender, Key);
}
void MainForm::edFilepathChange(ui::Component& Sender) { m_settings.edFilepathChange(Sender); }
void MainForm::chAutorunClick(ui::Component& Sender) { m_settings.chAutorunClick(Sender); }
void MainForm::chLogonClick(ui::Component& Sender) { m_settings.chLogonClick(Sender); }
void MainForm::chMinimizetrayClick(ui::Component& Sender) { m_settings.chMinimizetrayClick(Sender); }
void MainForm::chClosetrayClick(ui::Component& Sender) { m_settings.chClosetrayClick(Sender); }
void MainForm::chStartminimizeClick(ui::Component& Sender) { m_settings.chStartminimizeClick(Sender); }
void MainForm::chHidepanelClick(ui::Component& Sender) { m_settings.chHidepanelClick(Sender); }
void MainForm::chOntopClick(ui::Component& Sender) { m_settings.chOntopClick(Sender); }
void MainForm::chSticwindowClick(ui::Component& Sender) { m_settings.chSticwindowClick(Sender); }
void MainForm::chSavepositionClick(ui::Component& Sender) { m_settings.chSavepositionClick(Sender); }
void MainForm::chSavedataClick(ui::Component& Sender) { m_settings.chSavedataClick(Sender); }
void MainForm::chPopupdeleteClick(ui::Component& Sender) { m_settings.chPopupdeleteClick(Sender); }
void MainForm::chPopupdeleteallClick(ui::Component& Sender) { m_settings.chPopupdeleteallClick(Sender); }
void MainForm::chPopupexitClick(ui::Component& Sender) { m_settings.chPopupexitClick(Sender); }
void MainForm::chPopupchangeClick(ui::Component& Sender) { m_settings.chPopupchangeClick(Sender); }
void MainForm::chPopupaddClick(ui::Component& Sender) { m_settings.chPopupaddClick(Sender); }
void MainForm::chPopupbirthdayClick(ui::Component& Sender) { m_settings.chPopupbirthdayClick(Sender); }
void MainForm::chSearchnickClick(ui::Component& Sender) { m_settings.chSearchnickClick(Sender); }
void MainForm::chSearchnameClick(ui::Component& Sender) { m_settings.chSearchnameClick(Sender); }
void MainForm::chSearchfamilyClick(ui::Component& Sender) { m_settings.chSearchfamilyClick(Sender); }
void MainForm::chSearchlastnameClick(ui::Component& Sender) { m_settings.chSearchlastnameClick(Sender); }
void MainForm::chSearchphoneClick(ui::Component& Sender) { m_settings.chSearchphoneClick(Sender); }
void MainForm::chSearchmailClick(ui::Component& Sender) { m_settings.chSearchmailClick(Sender); }
void MainForm::chSearchicqClick(ui::Component& Sender) { m_settings.chSearchicqClick(Sender); }
void MainForm::chSearchadressClick(ui::Component& Sender) { m_settings.chSearchadressClick(Sender); }
void MainForm::chSearchurlClick(ui::Component& Sender) { m_settings.chSearchurlClick(Sender); }
void MainForm::chSearchbirthdayClick(ui::Component& Sender) { m_settings.chSearchbirthdayClick(Sender); }
void MainForm::rgSearchresultClick(ui::Component& Sender) { m_settings.rgSearchresultClick(Sender); }
void MainForm::rgSearchClick(ui::Component& Sender) { m_settings.rgSearchClick(Sender); }
void MainForm::rgSearchtypeClick(ui::Component& Sender) { m_settings.rgSearchtypeClick(Sender); }
void MainForm::Button3Click(ui::Component& Sender) { m_settings.Button3Click(Sender); }
void MainForm::TreeViewChange(ui::Component& Sender, int Node) { m_settings.TreeViewChange(Sender, Node); }
void MainForm::cbLangChange(ui::Component& Sender) { m_languages.cbLangChange(Sender); }

}  // namespace app
