#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ui/form1.h"

namespace {

// Puts the window in the control states of edit mode, as the edit command does.
void editMode(ui::TForm1& w) {
  w.ListBox1.setEnabled(false);
  w.edSearch.setEnabled(false);
  for (ui::Control* c :
       {static_cast<ui::Control*>(&w.Button6), static_cast<ui::Control*>(&w.Button7),
        static_cast<ui::Control*>(&w.tbApply), static_cast<ui::Control*>(&w.tbCancel)})
    c->setEnabled(true);
  for (ui::Control* c : {&w.tbCreate, &w.tbDelete, &w.tbEdit}) c->setEnabled(false);
  w.btnDeletephone.setVisible(true);
  w.btnAddphone.setVisible(true);
}

std::string cycle(const ui::TForm1& w) {
  std::string out;
  for (const ui::Control* c : w.tabCycle()) {
    if (!out.empty()) out += " ";
    out += c->name();
  }
  return out;
}

constexpr std::string_view kPanel = "Button1 Button2 Edit1 Button4 Button5 Button8";
constexpr std::string_view kPanelEditing =
    "Button1 Button2 Edit1 Button4 Button5 Button6 Button7 Button8";

// The controls the Tab key visits: the page control, the open page's controls in their
// keyboard order, then the developer panel beyond the client area.
TEST(Keyboard, TabCycleFollowsTheOpenPage) {
  struct Case {
    std::string_view name;
    void (*setup)(ui::TForm1&);
    std::string_view page;
    std::string_view panel;
  };
  const Case cases[] = {
      {"book page outside edit mode", [](ui::TForm1&) {},
       "ListBox1 cbGroup edName edFamily edLastname edBirthday cbSex edICQ memoAdres cbMail "
       "edSearch cbTelephone edPhonedesc edNick",
       kPanel},
      {"book page in edit mode", editMode,
       "cbGroup edName edFamily edLastname edBirthday cbSex edICQ memoAdres cbMail cbTelephone "
       "edPhonedesc btnDeletephone btnAddphone edNick",
       kPanelEditing},
      {"book page while a number is typed",
       [](ui::TForm1& w) {
         editMode(w);
         w.edTelephone.setVisible(true);
       },
       "cbGroup edName edFamily edLastname edBirthday cbSex edICQ memoAdres cbMail cbTelephone "
       "edPhonedesc btnDeletephone btnAddphone edTelephone edNick",
       kPanelEditing},
      {"table page", [](ui::TForm1& w) { w.PageControl1.userSelectPage(1); }, "DBGrid1", kPanel},
      {"settings, general", [](ui::TForm1& w) { w.PageControl1.userSelectPage(2); },
       "TreeView pgctrlSetup chAutorun chLogon chMinimizetray chClosetray chStartminimize "
       "chHidepanel chOntop chSticwindow chSaveposition HotKey1 cbLang edFilepath Button3 "
       "chSavedata",
       kPanel},
      {"settings, interface",
       [](ui::TForm1& w) {
         w.PageControl1.userSelectPage(2);
         w.pgctrlSetup.setActivePageIndex(1);
       },
       "TreeView pgctrlSetup TrackBar1 chPopupdelete chPopupdeleteall chPopupexit chPopupchange "
       "chPopupadd chPopupbirthday",
       kPanel},
      {"settings, colours",
       [](ui::TForm1& w) {
         w.PageControl1.userSelectPage(2);
         w.pgctrlSetup.setActivePageIndex(2);
       },
       "TreeView pgctrlSetup StringGrid1", kPanel},
      {"settings, font",
       [](ui::TForm1& w) {
         w.PageControl1.userSelectPage(2);
         w.pgctrlSetup.setActivePageIndex(3);
       },
       "TreeView pgctrlSetup fontEdit fontListBox fontsizeEdit fontsizeListBox fontstyleLixtBox "
       "fontsymbolsComboBox",
       kPanel},
      {"settings, database",
       [](ui::TForm1& w) {
         w.PageControl1.userSelectPage(2);
         w.pgctrlSetup.setActivePageIndex(4);
       },
       "TreeView pgctrlSetup editOldpass editNewpass btnApplypass", kPanel},
      {"settings, search",
       [](ui::TForm1& w) {
         w.PageControl1.userSelectPage(2);
         w.pgctrlSetup.setActivePageIndex(5);
       },
       "TreeView pgctrlSetup chSearchnick chSearchname chSearchfamily chSearchlastname "
       "chSearchphone chSearchmail chSearchicq chSearchadress chSearchurl chSearchbirthday "
       "rgSearch rgSearchtype rgSearchresult",
       kPanel},
      {"settings, sorting",
       [](ui::TForm1& w) {
         w.PageControl1.userSelectPage(2);
         w.pgctrlSetup.setActivePageIndex(6);
       },
       "TreeView pgctrlSetup", kPanel},
      {"about page", [](ui::TForm1& w) { w.PageControl1.userSelectPage(3); }, "richAbout", kPanel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::RecordingDialogs dialogs;
    ui::TForm1 window(dialogs);
    c.setup(window);
    EXPECT_EQ(cycle(window), "PageControl1 " + std::string(c.page) + " " + std::string(c.panel));
  }
}

class CountingWindow : public ui::TForm1 {
 public:
  explicit CountingWindow(ui::Dialogs& dialogs) : TForm1(dialogs) {
    Button6.OnClick = [this](ui::Component&) { ++button6Clicks; };
  }
  int button6Clicks = 0;
};

// Tab walks the cycle and wraps to the page control; in edit mode the unseen Button6 is
// reached and takes a press (Enter and Space on the real button, in the window's tests).
TEST(Keyboard, TabReachesTheUnseenPanelWhichTakesPresses) {
  ui::RecordingDialogs dialogs;
  CountingWindow window(dialogs);

  window.userTab();
  EXPECT_EQ(window.focused(), &window.PageControl1);
  window.userTab(true);
  EXPECT_EQ(window.focused(), &window.Button8);
  window.userTab();
  EXPECT_EQ(window.focused(), &window.PageControl1);

  editMode(window);
  while (window.focused() != &window.Button5) window.userTab();
  window.userTab();
  ASSERT_EQ(window.focused(), &window.Button6);
  window.Button6.userClick();
  EXPECT_EQ(window.button6Clicks, 1);
  EXPECT_TRUE(dialogs.errors.empty());
}

}  // namespace
