/*
 * Builds the whole component tree of the main window as plain data members, so creating the window
 * object creates every component. Each initialiser passes the window, a parent and a name, and the
 * component registers itself with the window as it is built. Parents are pointers to members
 * declared higher up, which makes declaration order both the creation order and a requirement of
 * the code. A member's place therefore also decides its position in components() and, for a tab
 * sheet, its page number.
 */
#pragma once

#include "ui/controls.h"
#include "ui/form.h"

namespace ui {

// The main window "Form1": its 137 components as named members, declared (and so created)
// in the window's creation order, and the design state they start in. Its events are left
// unset here: the program's window (app::MainForm) has the book page, the settings and the
// languages connect them to their handlers. Nothing in this class knows a toolkit: the Qt
// view renders these members.
class TForm1 : public Form {
 public:
  // The base Form is constructed before any member, so its component lists already exist when the
  // first component registers. Form keeps the dialogs by reference, so the object passed here must
  // outlive the window. Handlers set by a derived window come only after this constructor has
  // finished.
  explicit TForm1(Dialogs& dialogs);

  // Components, in creation order.
  ui::PageControl PageControl1{*this, nullptr, "PageControl1"};
  // Its parent pointer refers to the member above, which is already constructed. Moving a child
  // above its parent would hand over the address of an object not yet built. Destruction runs in
  // reverse, so each parent outlives its children.
  ui::TabSheet tabBook{*this, &PageControl1, "tabBook"};
  ui::ToolBar ToolBar1{*this, &tabBook, "ToolBar1"};
  // Command keys reach a button only where a click would, so the keys of the buttons on this bar
  // work only while tabBook is the active page.
  ui::ToolButton tbCreate{*this, &ToolBar1, "tbCreate"};
  ui::ToolButton tbDelete{*this, &ToolBar1, "tbDelete"};
  ui::ToolButton ToolButton8{*this, &ToolBar1, "ToolButton8"};
  ui::ToolButton tbEdit{*this, &ToolBar1, "tbEdit"};
  ui::ToolButton tbApply{*this, &ToolBar1, "tbApply"};
  ui::ToolButton tbCancel{*this, &ToolBar1, "tbCancel"};
  ui::ToolButton ToolButton9{*this, &ToolBar1, "ToolButton9"};
  ui::ListBox ListBox1{*this, &tabBook, "ListBox1"};
  ui::ComboBox cbGroup{*this, &tabBook, "cbGroup"};
  ui::GroupBox GroupBox2{*this, &tabBook, "GroupBox2"};
  ui::Image Image1{*this, &GroupBox2, "Image1"};
  ui::Image Image2{*this, &GroupBox2, "Image2"};
  ui::Image Image3{*this, &GroupBox2, "Image3"};
  ui::Image Image4{*this, &GroupBox2, "Image4"};
  ui::Image Image9{*this, &GroupBox2, "Image9"};
  // Writing a different text to an edit raises OnChange before setText returns, so filling the
  // fields from code runs the same handlers as typing does.
  ui::Edit edName{*this, &GroupBox2, "edName"};
  ui::Edit edFamily{*this, &GroupBox2, "edFamily"};
  ui::Edit edLastname{*this, &GroupBox2, "edLastname"};
  ui::Edit edBirthday{*this, &GroupBox2, "edBirthday"};
  // Unlike the edits beside it, a combo box raises no OnChange when the program writes its index
  // or text, so code that relies on the handler must call it itself.
  ui::ComboBox cbSex{*this, &GroupBox2, "cbSex"};
  ui::GroupBox GroupBox1{*this, &tabBook, "GroupBox1"};
  ui::Image Image5{*this, &GroupBox1, "Image5"};
  ui::Image Image6{*this, &GroupBox1, "Image6"};
  ui::Image Image7{*this, &GroupBox1, "Image7"};
  ui::Edit edICQ{*this, &GroupBox1, "edICQ"};
  // Its kind is Memo, so a search of GroupBox1's children for Kind::Edit finds edICQ but not this
  // field.
  ui::Memo memoAdres{*this, &GroupBox1, "memoAdres"};
  ui::ComboBox cbMail{*this, &GroupBox1, "cbMail"};
  ui::Edit edSearch{*this, &tabBook, "edSearch"};
  ui::GroupBox GroupBox3{*this, &tabBook, "GroupBox3"};
  ui::Image Image8{*this, &GroupBox3, "Image8"};
  ui::ComboBox cbTelephone{*this, &GroupBox3, "cbTelephone"};
  ui::Edit edPhonedesc{*this, &GroupBox3, "edPhonedesc"};
  ui::Button btnDeletephone{*this, &GroupBox3, "btnDeletephone"};
  ui::Button btnAddphone{*this, &GroupBox3, "btnAddphone"};
  ui::Edit edTelephone{*this, &GroupBox3, "edTelephone"};
  // A direct child of tabBook, like edSearch, so a walk over the children of the group boxes does
  // not meet it.
  ui::Edit edNick{*this, &tabBook, "edNick"};
  ui::TabSheet tabTable{*this, &PageControl1, "tabTable"};
  ui::DBNavigator DBNavigator1{*this, &tabTable, "DBNavigator1"};
  ui::DBGrid DBGrid1{*this, &tabTable, "DBGrid1"};
  ui::TabSheet tabSetting{*this, &PageControl1, "tabSetting"};
  // The member has the same name as its type and hides it inside the class, so the type needs its
  // ui:: qualifier here.
  ui::TreeView TreeView{*this, &tabSetting, "TreeView"};
  // A page control inside a page: a control on one of its sheets is reachable only while
  // tabSetting is active in PageControl1 and that sheet is active here. Its sheets number from
  // pmMain at 0 to bdSort at 6, and a sheet inserted between them shifts the later indexes.
  ui::PageControl pgctrlSetup{*this, &tabSetting, "pgctrlSetup"};
  ui::TabSheet pmMain{*this, &pgctrlSetup, "pmMain"};
  ui::Label lbpmMain{*this, &pmMain, "lbpmMain"};
  ui::Bevel Bevel1{*this, &pmMain, "Bevel1"};
  ui::Label lbHotkey{*this, &pmMain, "lbHotkey"};
  ui::Label lbLang{*this, &pmMain, "lbLang"};
  ui::Label lbFilepath{*this, &pmMain, "lbFilepath"};
  // Setting a check box from code to a different value raises OnClick, so loading stored settings
  // after the handlers are connected runs them.
  ui::CheckBox chAutorun{*this, &pmMain, "chAutorun"};
  ui::CheckBox chLogon{*this, &pmMain, "chLogon"};
  ui::CheckBox chMinimizetray{*this, &pmMain, "chMinimizetray"};
  ui::CheckBox chClosetray{*this, &pmMain, "chClosetray"};
  ui::CheckBox chStartminimize{*this, &pmMain, "chStartminimize"};
  ui::CheckBox chHidepanel{*this, &pmMain, "chHidepanel"};
  ui::CheckBox chOntop{*this, &pmMain, "chOntop"};
  ui::CheckBox chSticwindow{*this, &pmMain, "chSticwindow"};
  ui::CheckBox chSaveposition{*this, &pmMain, "chSaveposition"};
  ui::HotKey HotKey1{*this, &pmMain, "HotKey1"};
  ui::ComboBox cbLang{*this, &pmMain, "cbLang"};
  ui::Edit edFilepath{*this, &pmMain, "edFilepath"};
  ui::Button Button3{*this, &pmMain, "Button3"};
  ui::CheckBox chSavedata{*this, &pmMain, "chSavedata"};
  ui::TabSheet pmInterface{*this, &pgctrlSetup, "pmInterface"};
  ui::Label lbpmInterface{*this, &pmInterface, "lbpmInterface"};
  ui::Label lbTransparency{*this, &pmInterface, "lbTransparency"};
  ui::TrackBar TrackBar1{*this, &pmInterface, "TrackBar1"};
  ui::GroupBox gbPopupwindow{*this, &pmInterface, "gbPopupwindow"};
  ui::CheckBox chPopupdelete{*this, &gbPopupwindow, "chPopupdelete"};
  ui::CheckBox chPopupdeleteall{*this, &gbPopupwindow, "chPopupdeleteall"};
  ui::CheckBox chPopupexit{*this, &gbPopupwindow, "chPopupexit"};
  ui::CheckBox chPopupchange{*this, &gbPopupwindow, "chPopupchange"};
  ui::CheckBox chPopupadd{*this, &gbPopupwindow, "chPopupadd"};
  ui::CheckBox chPopupbirthday{*this, &gbPopupwindow, "chPopupbirthday"};
  ui::TabSheet pmColor{*this, &pgctrlSetup, "pmColor"};
  ui::Label lbpmColor{*this, &pmColor, "lbpmColor"};
  ui::StringGrid StringGrid1{*this, &pmColor, "StringGrid1"};
  ui::TabSheet bdFont{*this, &pgctrlSetup, "bdFont"};
  ui::Label lbbdFont{*this, &bdFont, "lbbdFont"};
  ui::Label lbFont{*this, &bdFont, "lbFont"};
  ui::Label lbFontsize{*this, &bdFont, "lbFontsize"};
  ui::Label lbFontstyle{*this, &bdFont, "lbFontstyle"};
  ui::Label lbFontsymbols{*this, &bdFont, "lbFontsymbols"};
  ui::Edit fontEdit{*this, &bdFont, "fontEdit"};
  ui::ListBox fontListBox{*this, &bdFont, "fontListBox"};
  ui::Edit fontsizeEdit{*this, &bdFont, "fontsizeEdit"};
  ui::ListBox fontsizeListBox{*this, &bdFont, "fontsizeListBox"};
  ui::ListBox fontstyleLixtBox{*this, &bdFont, "fontstyleLixtBox"};
  ui::GroupBox gbFontpreview{*this, &bdFont, "gbFontpreview"};
  ui::StaticText fontpreviewStaticText{*this, &gbFontpreview, "fontpreviewStaticText"};
  ui::ComboBox fontsymbolsComboBox{*this, &bdFont, "fontsymbolsComboBox"};
  ui::TabSheet bdDatabase{*this, &pgctrlSetup, "bdDatabase"};
  ui::Label lbbdDatabase{*this, &bdDatabase, "lbbdDatabase"};
  ui::GroupBox gbPassword{*this, &bdDatabase, "gbPassword"};
  ui::Label lbOldpass{*this, &gbPassword, "lbOldpass"};
  ui::Label lbNewpass{*this, &gbPassword, "lbNewpass"};
  ui::Edit editOldpass{*this, &gbPassword, "editOldpass"};
  ui::Edit editNewpass{*this, &gbPassword, "editNewpass"};
  ui::Button btnApplypass{*this, &gbPassword, "btnApplypass"};
  ui::TabSheet bdSearch{*this, &pgctrlSetup, "bdSearch"};
  ui::Label lbbdSearch{*this, &bdSearch, "lbbdSearch"};
  ui::GroupBox gbSearchfields{*this, &bdSearch, "gbSearchfields"};
  ui::CheckBox chSearchnick{*this, &gbSearchfields, "chSearchnick"};
  ui::CheckBox chSearchname{*this, &gbSearchfields, "chSearchname"};
  ui::CheckBox chSearchfamily{*this, &gbSearchfields, "chSearchfamily"};
  ui::CheckBox chSearchlastname{*this, &gbSearchfields, "chSearchlastname"};
  ui::CheckBox chSearchphone{*this, &gbSearchfields, "chSearchphone"};
  ui::CheckBox chSearchmail{*this, &gbSearchfields, "chSearchmail"};
  ui::CheckBox chSearchicq{*this, &gbSearchfields, "chSearchicq"};
  ui::CheckBox chSearchadress{*this, &gbSearchfields, "chSearchadress"};
  ui::CheckBox chSearchurl{*this, &gbSearchfields, "chSearchurl"};
  ui::CheckBox chSearchbirthday{*this, &gbSearchfields, "chSearchbirthday"};
  // Items must be added before an index is chosen, because setItemIndex limits the value to the
  // items present: with three items 5 becomes 2, while with none it becomes -1 and nothing is
  // selected.
  ui::RadioGroup rgSearchresult{*this, &bdSearch, "rgSearchresult"};
  ui::RadioGroup rgSearch{*this, &bdSearch, "rgSearch"};
  ui::RadioGroup rgSearchtype{*this, &bdSearch, "rgSearchtype"};
  ui::TabSheet bdSort{*this, &pgctrlSetup, "bdSort"};
  ui::Label lbbdSort{*this, &bdSort, "lbbdSort"};
  // Page 3 of PageControl1, after tabBook, tabTable and tabSetting; the sheets declared in between
  // belong to pgctrlSetup and do not count.
  ui::TabSheet tabAbout{*this, &PageControl1, "tabAbout"};
  ui::Label lbAbout{*this, &tabAbout, "lbAbout"};
  ui::Label lbHomepage{*this, &tabAbout, "lbHomepage"};
  ui::Label lbMailto{*this, &tabAbout, "lbMailto"};
  ui::Image imgAbout{*this, &tabAbout, "imgAbout"};
  ui::Label lbVersion{*this, &tabAbout, "lbVersion"};
  ui::RichEdit richAbout{*this, &tabAbout, "richAbout"};
  // A null parent places this and the controls below it directly on the window, in topLevel(), so
  // switching pages never hides them.
  ui::StatusBar StatusBar1{*this, nullptr, "StatusBar1"};
  ui::Button Button1{*this, nullptr, "Button1"};
  ui::Button Button2{*this, nullptr, "Button2"};
  ui::Edit Edit1{*this, nullptr, "Edit1"};
  ui::Button Button4{*this, nullptr, "Button4"};
  ui::Button Button5{*this, nullptr, "Button5"};
  ui::Button Button6{*this, nullptr, "Button6"};
  ui::Button Button7{*this, nullptr, "Button7"};
  ui::Button Button8{*this, nullptr, "Button8"};
  // Takes no parent argument and is not a Control, so code that walks components() must check
  // isControl() before casting.
  ui::OpenDialog OpenDialog1{*this, "OpenDialog1"};
  ui::ImageList ImageList1{*this, "ImageList1"};

 private:
  // Being private, it cannot be called by a derived window. It needs every member constructed,
  // which holds from the start of the constructor's body.
  void design();
};

}  // namespace ui
