/*
 * Checks which controls the keyboard reaches and which commands its keys press, in three tests
 * over windows put into different states. editMode sets the control states of editing, and the
 * setups choose pages or change single controls. The window's shown size then decides whether the
 * developer panel can be reached: the tests use 1024 by 768 to bring it in and 368 by 378 to take
 * it out again. CountingWindow replaces click handlers with recorders, so a press can be observed
 * without running the real command. The table tests build a new window for each case, because the
 * setups change it.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ui/form1.h"

namespace {

// Puts the window in the control states of edit mode, as the edit command does.
void editMode(ui::TForm1& w) {
  // Disabled controls drop out of the Tab cycle, which is why ListBox1 and edSearch are missing
  // from the edit mode lists below.
  w.ListBox1.setEnabled(false);
  w.edSearch.setEnabled(false);
  // The casts give the list a single element type, which the loop needs to deduce it: the panel
  // buttons and the tool buttons are of different classes. The next loop lists tool buttons only
  // and manages without.
  for (ui::Control* c :
       {static_cast<ui::Control*>(&w.Button6), static_cast<ui::Control*>(&w.Button7),
        static_cast<ui::Control*>(&w.tbApply), static_cast<ui::Control*>(&w.tbCancel)})
    c->setEnabled(true);
  for (ui::Control* c : {&w.tbCreate, &w.tbDelete, &w.tbEdit}) c->setEnabled(false);
  // The two phone buttons are hidden at design. edTelephone, hidden as well, is left so, and the
  // case for typing a number shows it separately.
  w.btnDeletephone.setVisible(true);
  w.btnAddphone.setVisible(true);
}

// Joins the names in the order Tab visits them, so a control in the wrong place fails just like a
// missing one.
std::string cycle(const ui::TForm1& w) {
  std::string out;
  for (const ui::Control* c : w.tabCycle()) {
    if (!out.empty()) out += " ";
    out += c->name();
  }
  return out;
}

// Button6 and Button7 are left out because they are disabled until editMode enables them.
constexpr std::string_view kPanel = "Button1 Button2 Edit1 Button4 Button5 Button8";
constexpr std::string_view kPanelEditing =
    "Button1 Button2 Edit1 Button4 Button5 Button6 Button7 Button8";

// The controls the Tab key visits: the page control, the open page's controls in their
// keyboard order, then, only while the window shows it (maximised), the developer panel
// beyond the designed client area.
TEST(Keyboard, TabCycleFollowsTheOpenPage) {
  struct Case {
    std::string_view name;
    void (*setup)(ui::TForm1&);
    // The expected names after PageControl1, which the checks put in front themselves.
    std::string_view page;
    // Expected only in the second check, once the window has been enlarged.
    std::string_view panel;
  };
  // The lists show what takes part: read-only fields such as edName stay in the cycle, while
  // disabled or hidden controls leave it.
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
         // Page numbers start at 0 in both page controls: 2 is tabSetting in the outer one, and 1
         // is pmInterface in the inner one. TreeView and pgctrlSetup lead the list on each
         // settings page, as they lie outside the inner pages.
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
         // The sorting page holds nothing but a label, so the cycle ends at pgctrlSetup.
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
    // Taken before the window grows, while the panel is still out of reach.
    EXPECT_EQ(cycle(window), "PageControl1 " + std::string(c.page));
    window.setShownSize(1024, 768);
    // The list must be the earlier one with the panel appended, so enlarging the window may not
    // reorder the page's own controls.
    EXPECT_EQ(cycle(window), "PageControl1 " + std::string(c.page) + " " + std::string(c.panel));
  }
}

class CountingWindow : public ui::TForm1 {
 public:
  explicit CountingWindow(ui::Dialogs& dialogs) : TForm1(dialogs) {
    // Runs after the TForm1 constructor, so it replaces any handler set there. The handlers
    // capture this, so a copied window would go on recording into the original.
    Button6.OnClick = [this](ui::Component&) { ++button6Clicks; };
    for (ui::ToolButton* b : {&tbCreate, &tbDelete, &tbEdit, &tbApply, &tbCancel})
      b->OnClick = [this](ui::Component& sender) { commands.push_back(sender.name()); };
  }
  int button6Clicks = 0;
  // Names in the order of the presses; a button pressed twice would appear twice.
  std::vector<std::string> commands;
};

// At the designed size the developer panel lies beyond the right edge: neither Tab nor a
// click focuses it, and from the last control of the page Tab wraps to the page control.
// Maximised, Tab reaches it and the unseen Button6 takes a press in edit mode; made small
// again while it has the focus, the window takes the focus away from it.
TEST(Keyboard, TheDeveloperPanelTakesFocusOnlyWhileOnScreen) {
  ui::RecordingDialogs dialogs;
  CountingWindow window(dialogs);
  editMode(window);

  ASSERT_TRUE(window.setFocus(window.edNick));
  window.userTab();
  EXPECT_EQ(window.focused(), &window.PageControl1);
  // True moves backwards, so this undoes the wrap of the previous step.
  window.userTab(true);
  EXPECT_EQ(window.focused(), &window.edNick);
  // editMode has enabled Button6, so only its place beyond the edge can cause the refusal. The
  // refusal must also leave the focus where it was.
  EXPECT_FALSE(window.setFocus(window.Button6));
  EXPECT_EQ(window.focused(), &window.edNick);

  window.setShownSize(1024, 768);
  window.userTab();
  // The same Tab from edNick that wrapped to the page control before now goes on into the panel.
  ASSERT_EQ(window.focused(), &window.Button1);
  while (window.focused() != &window.Button5) window.userTab();
  // Button6 directly follows Button5 in kPanelEditing; outside edit mode the next stop would be
  // Button8.
  window.userTab();
  ASSERT_EQ(window.focused(), &window.Button6);
  window.Button6.userClick();
  EXPECT_EQ(window.button6Clicks, 1);

  window.setShownSize(368, 378);
  // The focus is dropped, not handed to another control, and the next Tab then starts from the
  // beginning of the cycle.
  EXPECT_EQ(window.focused(), nullptr);
  window.userTab();
  EXPECT_EQ(window.focused(), &window.PageControl1);
  EXPECT_TRUE(dialogs.errors.empty());
}

// Each record command has its keys, which press its button as a click would: only while
// the button is enabled and the book page is open.
TEST(Keyboard, CommandKeysPressTheirButtonsOnlyWhenAClickWould) {
  const ui::ShiftState none;
  const ui::ShiftState ctrl{.ctrl = true};
  struct Case {
    std::string_view name;
    void (*setup)(ui::TForm1&);
    // The modifiers must match exactly: Ctrl+N creates, but Ctrl+Shift+N and plain N press
    // nothing.
    ui::KeyChord key;
    std::string_view pressed;  // empty: no button takes the key
  };
  const Case cases[] = {
      {"Ctrl+N creates", [](ui::TForm1&) {}, {'N', ctrl}, "tbCreate"},
      {"Ctrl+Delete deletes", [](ui::TForm1&) {}, {ui::kKeyDelete, ctrl}, "tbDelete"},
      {"F2 edits", [](ui::TForm1&) {}, {ui::kKeyF2, none}, "tbEdit"},
      {"Ctrl+E edits", [](ui::TForm1&) {}, {'E', ctrl}, "tbEdit"},
      {"Ctrl+Return applies", editMode, {ui::kKeyReturn, ctrl}, "tbApply"},
      {"Ctrl+S applies", editMode, {'S', ctrl}, "tbApply"},
      {"Escape cancels", editMode, {ui::kKeyEscape, none}, "tbCancel"},
      {"Escape outside edit mode", [](ui::TForm1&) {}, {ui::kKeyEscape, none}, ""},
      {"Ctrl+S outside edit mode", [](ui::TForm1&) {}, {'S', ctrl}, ""},
      {"F2 in edit mode", editMode, {ui::kKeyF2, none}, ""},
      {"Ctrl+N in edit mode", editMode, {'N', ctrl}, ""},
      {"Ctrl+Delete in edit mode", editMode, {ui::kKeyDelete, ctrl}, ""},
      {"plain Delete", [](ui::TForm1&) {}, {ui::kKeyDelete, none}, ""},
      {"plain N", [](ui::TForm1&) {}, {'N', none}, ""},
      {"Ctrl+Shift+N", [](ui::TForm1&) {}, {'N', {.shift = true, .ctrl = true}}, ""},
      {"plain Return in edit mode", editMode, {ui::kKeyReturn, none}, ""},
      {"Ctrl+N on the settings page",
       [](ui::TForm1& w) { w.PageControl1.userSelectPage(2); },
       {'N', ctrl},
       ""},
      {"Escape in edit mode on the about page",
       [](ui::TForm1& w) {
         // tbCancel is enabled here, so it is the open page alone that keeps Escape from pressing
         // it.
         editMode(w);
         w.PageControl1.userSelectPage(3);
       },
       {ui::kKeyEscape, none},
       ""},
      {"Ctrl+N with the tool button hidden",
       [](ui::TForm1& w) { w.tbCreate.setVisible(false); },
       {'N', ctrl},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::RecordingDialogs dialogs;
    CountingWindow window(dialogs);
    c.setup(window);
    // Looked up before the key is sent, because a real command could change which buttons are
    // enabled. Null means that no button takes the key.
    const ui::ToolButton* button = window.commandFor(c.key);
    EXPECT_EQ(button != nullptr ? button->name() : "", c.pressed);
    // The return value tells whether the key was used up by a command, and must agree with the
    // lookup above.
    EXPECT_EQ(window.userCommandKey(c.key), !c.pressed.empty());
    // Exactly one entry is expected for a working key, such as {"tbCreate"} for Ctrl+N. This also
    // shows that commandFor only looks the button up and does not press it.
    EXPECT_EQ(window.commands, c.pressed.empty()
                                   ? std::vector<std::string>{}
                                   : std::vector<std::string>{std::string(c.pressed)});
  }
}

}  // namespace
