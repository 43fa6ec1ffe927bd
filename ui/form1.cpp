#include "ui/form1.h"

namespace ui {

TForm1::TForm1(Dialogs& dialogs) : Form("Form1", dialogs) {
  design();
  wire();
}

// Each wired event calls the window's handler of the same name. The handlers are
// virtual, so the program's window decides what they do.
void TForm1::wire() {
  cbGroup.OnChange = [this](Component& s) { cbGroupChange(s); };
  ListBox1.OnClick = [this](Component& s) { ListBox1Click(s); };
  tbCreate.OnClick = [this](Component& s) { tbCreateClick(s); };
  tbDelete.OnClick = [this](Component& s) { tbDeleteClick(s); };
  tbEdit.OnClick = [this](Component& s) { tbEditClick(s); };
  tbApply.OnClick = [this](Component& s) { tbApplyClick(s); };
  tbCancel.OnClick = [this](Component& s) { tbCancelClick(s); };
  Button1.OnClick = [this](Component& s) { Button1Click(s); };
  Button2.OnClick = [this](Component& s) { Button2Click(s); };
  Button4.OnClick = [this](Component& s) { Button4Click(s); };
  Button5.OnClick = [this](Component& s) { Button5Click(s); };
  Button6.OnClick = [this](Component& s) { Button6Click(s); };
  Button7.OnClick = [this](Component& s) { Button7Click(s); };
  Button8.OnClick = [this](Component& s) { Button8Click(s); };
  cbTelephone.OnChange = [this](Component& s) { cbTelephoneChange(s); };
  cbTelephone.OnKeyDown = [this](Component& s, int& key, ShiftState shift) { cbTelephoneKeyDown(s, key, shift); };
  edPhonedesc.OnChange = [this](Component& s) { edPhonedescChange(s); };
  edPhonedesc.OnKeyPress = [this](Component& s, std::string& key) { edPhonedescKeyPress(s, key); };
  btnAddphone.OnClick = [this](Component& s) { btnAddphoneClick(s); };
  btnDeletephone.OnClick = [this](Component& s) { btnDeletephoneClick(s); };
  edFilepath.OnChange = [this](Component& s) { edFilepathChange(s); };
  chAutorun.OnClick = [this](Component& s) { chAutorunClick(s); };
  chLogon.OnClick = [this](Component& s) { chLogonClick(s); };
  chMinimizetray.OnClick = [this](Component& s) { chMinimizetrayClick(s); };
  chClosetray.OnClick = [this](Component& s) { chClosetrayClick(s); };
  chStartminimize.OnClick = [this](Component& s) { chStartminimizeClick(s); };
  chHidepanel.OnClick = [this](Component& s) { chHidepanelClick(s); };
  chOntop.OnClick = [this](Component& s) { chOntopClick(s); };
  chSticwindow.OnClick = [this](Component& s) { chSticwindowClick(s); };
  chSaveposition.OnClick = [this](Component& s) { chSavepositionClick(s); };
  chSavedata.OnClick = [this](Component& s) { chSavedataClick(s); };
  chPopupdelete.OnClick = [this](Component& s) { chPopupdeleteClick(s); };
  chPopupdeleteall.OnClick = [this](Component& s) { chPopupdeleteallClick(s); };
  chPopupexit.OnClick = [this](Component& s) { chPopupexitClick(s); };
  chPopupchange.OnClick = [this](Component& s) { chPopupchangeClick(s); };
  chPopupadd.OnClick = [this](Component& s) { chPopupaddClick(s); };
  chPopupbirthday.OnClick = [this](Component& s) { chPopupbirthdayClick(s); };
  chSearchnick.OnClick = [this](Component& s) { chSearchnickClick(s); };
  chSearchname.OnClick = [this](Component& s) { chSearchnameClick(s); };
  chSearchfamily.OnClick = [this](Component& s) { chSearchfamilyClick(s); };
  chSearchlastname.OnClick = [this](Component& s) { chSearchlastnameClick(s); };
  chSearchphone.OnClick = [this](Component& s) { chSearchphoneClick(s); };
  chSearchmail.OnClick = [this](Component& s) { chSearchmailClick(s); };
  chSearchicq.OnClick = [this](Component& s) { chSearchicqClick(s); };
  chSearchadress.OnClick = [this](Component& s) { chSearchadressClick(s); };
  chSearchurl.OnClick = [this](Component& s) { chSearchurlClick(s); };
  chSearchbirthday.OnClick = [this](Component& s) { chSearchbirthdayClick(s); };
  rgSearchresult.OnClick = [this](Component& s) { rgSearchresultClick(s); };
  rgSearch.OnClick = [this](Component& s) { rgSearchClick(s); };
  rgSearchtype.OnClick = [this](Component& s) { rgSearchtypeClick(s); };
  TreeView.OnChange = [this](Component& s, int node) { TreeViewChange(s, node); };
  Button3.OnClick = [this](Component& s) { Button3Click(s); };
  cbLang.OnChange = [this](Component& s) { cbLangChange(s); };
}

}  // namespace ui
