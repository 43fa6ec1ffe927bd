/*
 * Builds a window with recording dialogs and compares what its constructor leaves with literal
 * tables. The first test walks the components by index and checks each one's name, kind, parent
 * and lookup by name. The second hands one window to a list of small functions, each of which
 * boils one aspect of its state down to a string. Most of these go through controlsWhere, which
 * joins the names of matching controls in creation order, so one string comparison covers both
 * which controls match and their order. No start-up step runs between construction and the checks,
 * so a changed default shows up here directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "ui/form1.h"

namespace {

using ui::TForm1;

// A null parent is reported as "Form1", so components placed directly on the window can be written
// in the table like the others: tabBook gives "PageControl1", StatusBar1 gives "Form1".
std::string parentName(const ui::Component& c) { return c.parent() ? c.parent()->name() : "Form1"; }

// The window's components, in the order it creates them: the order in which the settings
// restore and the retitling meet them, and the exact kind by which they select them.
TEST(Design, ComponentsInCreationOrder) {
  struct Row {
    // Passed to component() and compared with index(); the row's own place in the array is not
    // used. Inserting a component in the middle therefore means renumbering each later row.
    int index;
    std::string_view name;
    // Compared with the text className() gives for the component's kind, so a component swapped
    // for one of a related kind fails even if its name stays.
    std::string_view kind;
    // "Form1" here stands for having no parent, as parentName reports it; the window itself has no
    // row.
    std::string_view parent;
  };
  // A container's row comes before those of its children: GroupBox2 is 12 and its contents run
  // from 13 to 22. This is creation order, not keyboard order: rgSearchresult is created before
  // rgSearch, yet the Tab key reaches it after rgSearchtype.
  const Row rows[] = {
      {0, "PageControl1", "TPageControl", "Form1"},
      {1, "tabBook", "TTabSheet", "PageControl1"},
      {2, "ToolBar1", "TToolBar", "tabBook"},
      {3, "tbCreate", "TToolButton", "ToolBar1"},
      {4, "tbDelete", "TToolButton", "ToolBar1"},
      {5, "ToolButton8", "TToolButton", "ToolBar1"},
      {6, "tbEdit", "TToolButton", "ToolBar1"},
      {7, "tbApply", "TToolButton", "ToolBar1"},
      {8, "tbCancel", "TToolButton", "ToolBar1"},
      {9, "ToolButton9", "TToolButton", "ToolBar1"},
      {10, "ListBox1", "TListBox", "tabBook"},
      {11, "cbGroup", "TComboBox", "tabBook"},
      {12, "GroupBox2", "TGroupBox", "tabBook"},
      {13, "Image1", "TImage", "GroupBox2"},
      {14, "Image2", "TImage", "GroupBox2"},
      {15, "Image3", "TImage", "GroupBox2"},
      {16, "Image4", "TImage", "GroupBox2"},
      {17, "Image9", "TImage", "GroupBox2"},
      {18, "edName", "TEdit", "GroupBox2"},
      {19, "edFamily", "TEdit", "GroupBox2"},
      {20, "edLastname", "TEdit", "GroupBox2"},
      {21, "edBirthday", "TEdit", "GroupBox2"},
      {22, "cbSex", "TComboBox", "GroupBox2"},
      {23, "GroupBox1", "TGroupBox", "tabBook"},
      {24, "Image5", "TImage", "GroupBox1"},
      {25, "Image6", "TImage", "GroupBox1"},
      {26, "Image7", "TImage", "GroupBox1"},
      {27, "edICQ", "TEdit", "GroupBox1"},
      {28, "memoAdres", "TMemo", "GroupBox1"},
      {29, "cbMail", "TComboBox", "GroupBox1"},
      {30, "edSearch", "TEdit", "tabBook"},
      {31, "GroupBox3", "TGroupBox", "tabBook"},
      {32, "Image8", "TImage", "GroupBox3"},
      {33, "cbTelephone", "TComboBox", "GroupBox3"},
      {34, "edPhonedesc", "TEdit", "GroupBox3"},
      {35, "btnDeletephone", "TButton", "GroupBox3"},
      {36, "btnAddphone", "TButton", "GroupBox3"},
      {37, "edTelephone", "TEdit", "GroupBox3"},
      {38, "edNick", "TEdit", "tabBook"},
      {39, "tabTable", "TTabSheet", "PageControl1"},
      {40, "DBNavigator1", "TDBNavigator", "tabTable"},
      {41, "DBGrid1", "TDBGrid", "tabTable"},
      {42, "tabSetting", "TTabSheet", "PageControl1"},
      {43, "TreeView", "TTreeView", "tabSetting"},
      {44, "pgctrlSetup", "TPageControl", "tabSetting"},
      {45, "pmMain", "TTabSheet", "pgctrlSetup"},
      {46, "lbpmMain", "TLabel", "pmMain"},
      {47, "Bevel1", "TBevel", "pmMain"},
      {48, "lbHotkey", "TLabel", "pmMain"},
      {49, "lbLang", "TLabel", "pmMain"},
      {50, "lbFilepath", "TLabel", "pmMain"},
      {51, "chAutorun", "TCheckBox", "pmMain"},
      {52, "chLogon", "TCheckBox", "pmMain"},
      {53, "chMinimizetray", "TCheckBox", "pmMain"},
      {54, "chClosetray", "TCheckBox", "pmMain"},
      {55, "chStartminimize", "TCheckBox", "pmMain"},
      {56, "chHidepanel", "TCheckBox", "pmMain"},
      {57, "chOntop", "TCheckBox", "pmMain"},
      {58, "chSticwindow", "TCheckBox", "pmMain"},
      {59, "chSaveposition", "TCheckBox", "pmMain"},
      {60, "HotKey1", "THotKey", "pmMain"},
      {61, "cbLang", "TComboBox", "pmMain"},
      {62, "edFilepath", "TEdit", "pmMain"},
      {63, "Button3", "TButton", "pmMain"},
      {64, "chSavedata", "TCheckBox", "pmMain"},
      {65, "pmInterface", "TTabSheet", "pgctrlSetup"},
      {66, "lbpmInterface", "TLabel", "pmInterface"},
      {67, "lbTransparency", "TLabel", "pmInterface"},
      {68, "TrackBar1", "TTrackBar", "pmInterface"},
      {69, "gbPopupwindow", "TGroupBox", "pmInterface"},
      {70, "chPopupdelete", "TCheckBox", "gbPopupwindow"},
      {71, "chPopupdeleteall", "TCheckBox", "gbPopupwindow"},
      {72, "chPopupexit", "TCheckBox", "gbPopupwindow"},
      {73, "chPopupchange", "TCheckBox", "gbPopupwindow"},
      {74, "chPopupadd", "TCheckBox", "gbPopupwindow"},
      {75, "chPopupbirthday", "TCheckBox", "gbPopupwindow"},
      {76, "pmColor", "TTabSheet", "pgctrlSetup"},
      {77, "lbpmColor", "TLabel", "pmColor"},
      {78, "StringGrid1", "TStringGrid", "pmColor"},
      {79, "bdFont", "TTabSheet", "pgctrlSetup"},
      {80, "lbbdFont", "TLabel", "bdFont"},
      {81, "lbFont", "TLabel", "bdFont"},
      {82, "lbFontsize", "TLabel", "bdFont"},
      {83, "lbFontstyle", "TLabel", "bdFont"},
      {84, "lbFontsymbols", "TLabel", "bdFont"},
      {85, "fontEdit", "TEdit", "bdFont"},
      {86, "fontListBox", "TListBox", "bdFont"},
      {87, "fontsizeEdit", "TEdit", "bdFont"},
      {88, "fontsizeListBox", "TListBox", "bdFont"},
      {89, "fontstyleLixtBox", "TListBox", "bdFont"},
      {90, "gbFontpreview", "TGroupBox", "bdFont"},
      {91, "fontpreviewStaticText", "TStaticText", "gbFontpreview"},
      {92, "fontsymbolsComboBox", "TComboBox", "bdFont"},
      {93, "bdDatabase", "TTabSheet", "pgctrlSetup"},
      {94, "lbbdDatabase", "TLabel", "bdDatabase"},
      {95, "gbPassword", "TGroupBox", "bdDatabase"},
      {96, "lbOldpass", "TLabel", "gbPassword"},
      {97, "lbNewpass", "TLabel", "gbPassword"},
      {98, "editOldpass", "TEdit", "gbPassword"},
      {99, "editNewpass", "TEdit", "gbPassword"},
      {100, "btnApplypass", "TButton", "gbPassword"},
      {101, "bdSearch", "TTabSheet", "pgctrlSetup"},
      {102, "lbbdSearch", "TLabel", "bdSearch"},
      {103, "gbSearchfields", "TGroupBox", "bdSearch"},
      {104, "chSearchnick", "TCheckBox", "gbSearchfields"},
      {105, "chSearchname", "TCheckBox", "gbSearchfields"},
      {106, "chSearchfamily", "TCheckBox", "gbSearchfields"},
      {107, "chSearchlastname", "TCheckBox", "gbSearchfields"},
      {108, "chSearchphone", "TCheckBox", "gbSearchfields"},
      {109, "chSearchmail", "TCheckBox", "gbSearchfields"},
      {110, "chSearchicq", "TCheckBox", "gbSearchfields"},
      {111, "chSearchadress", "TCheckBox", "gbSearchfields"},
      {112, "chSearchurl", "TCheckBox", "gbSearchfields"},
      {113, "chSearchbirthday", "TCheckBox", "gbSearchfields"},
      {114, "rgSearchresult", "TRadioGroup", "bdSearch"},
      {115, "rgSearch", "TRadioGroup", "bdSearch"},
      {116, "rgSearchtype", "TRadioGroup", "bdSearch"},
      {117, "bdSort", "TTabSheet", "pgctrlSetup"},
      {118, "lbbdSort", "TLabel", "bdSort"},
      {119, "tabAbout", "TTabSheet", "PageControl1"},
      {120, "lbAbout", "TLabel", "tabAbout"},
      {121, "lbHomepage", "TLabel", "tabAbout"},
      {122, "lbMailto", "TLabel", "tabAbout"},
      {123, "imgAbout", "TImage", "tabAbout"},
      {124, "lbVersion", "TLabel", "tabAbout"},
      {125, "richAbout", "TRichEdit", "tabAbout"},
      {126, "StatusBar1", "TStatusBar", "Form1"},
      {127, "Button1", "TButton", "Form1"},
      {128, "Button2", "TButton", "Form1"},
      {129, "Edit1", "TEdit", "Form1"},
      {130, "Button4", "TButton", "Form1"},
      {131, "Button5", "TButton", "Form1"},
      {132, "Button6", "TButton", "Form1"},
      {133, "Button7", "TButton", "Form1"},
      {134, "Button8", "TButton", "Form1"},
      {135, "OpenDialog1", "TOpenDialog", "Form1"},
      {136, "ImageList1", "TImageList", "Form1"},
  };
  // Declared before the window, which takes it by reference, so that it is destroyed after it.
  ui::RecordingDialogs dialogs;
  TForm1 form(dialogs);
  // An assertion rather than an expectation, because the loop below asks for each index in the
  // table: with 137 rows that is 0 to 136, and a window with fewer components could not answer
  // them all. The cast keeps the comparison between signed numbers.
  ASSERT_EQ(form.componentCount(), static_cast<int>(std::size(rows)));
  for (const Row& row : rows) {
    // Puts the component's name into each failure message of this round, since the expectations
    // alone would not tell which row failed.
    SCOPED_TRACE(row.name);
    const ui::Component& c = form.component(row.index);
    EXPECT_EQ(c.name(), row.name);
    EXPECT_EQ(ui::className(c.kind()), row.kind);
    EXPECT_EQ(parentName(c), row.parent);
    EXPECT_EQ(c.index(), row.index);
    // Compares addresses, so the lookup must return this very object and not just one with an
    // equal name. It also guards against duplicates: if two components shared a name, a single
    // lookup result could not satisfy both rows.
    EXPECT_EQ(form.findComponent(row.name), &c);
  }
}

// Names of the controls, in creation order, for which `test` holds.
template <class F>
std::string controlsWhere(const TForm1& f, F test) {
  // Stays empty when nothing matches, which is what a case with an empty expected text relies on.
  std::string out;
  for (ui::Component* c : f.components()) {
    // isControl() has to come first: the static_cast is unchecked and valid only for controls, and
    // the short circuit keeps the predicate from seeing anything else.
    if (!c->isControl() || !test(static_cast<const ui::Control&>(*c))) continue;
    // The separator goes before each name but the first, so the result has no trailing space and
    // can be compared exactly, as in "tbApply tbCancel".
    if (!out.empty()) out += " ";
    out += c->name();
  }
  return out;
}

// The state the window is built in, before any start-up stage changes it: the states the
// program's behaviour rests on. The designed places, texts and looks are the design's own;
// the window tests and the screenshots show them.
TEST(Design, WindowStartsInDesignState) {
  struct Case {
    std::string_view name;
    // A plain function pointer, so the outer lambdas in the table cannot capture and must read
    // everything from the form they are given. The inner predicates may capture, because
    // controlsWhere takes them as a template argument.
    std::string (*actual)(const TForm1&);
    std::string_view expected;
  };
  const Case cases[] = {
      {"window caption", [](const TForm1& f) { return f.caption(); }, "Телефонная Книга"},
      {"developer panel lies beyond the client area",
       [](const TForm1& f) {
         return controlsWhere(f, [&f](const ui::Control& c) {
           // Limited to controls placed directly on the window. A left edge equal to the client
           // width already counts as outside, since a width of w covers the positions 0 to w - 1.
           return c.parent() == nullptr && c.bounds().left >= f.clientBounds().width;
         });
       },
       "Button1 Button2 Edit1 Button4 Button5 Button6 Button7 Button8"},
      {"disabled at design",
       [](const TForm1& f) {
         return controlsWhere(f, [](const ui::Control& c) { return !c.enabled(); });
       },
       "tbApply tbCancel Button6 Button7"},
      {"hidden at design",
       [](const TForm1& f) {
         // visible() is the control's own flag, not whether it can be seen at the moment: tabBook
         // is the open page, yet DBGrid1 on tabTable is not among the expected names.
         return controlsWhere(f, [](const ui::Control& c) { return !c.visible(); });
       },
       "btnDeletephone btnAddphone edTelephone"},
      {"read-only fields",
       [](const TForm1& f) {
         return controlsWhere(f, [](const ui::Control& c) {
           // The cast yields null for controls that hold no text, and the test below skips those
           // instead of calling readOnly() on them.
           auto* t = dynamic_cast<const ui::TextControl*>(&c);
           return t != nullptr && t->readOnly();
         });
       },
       "edName edFamily edLastname edBirthday edICQ memoAdres edPhonedesc edNick"},
      {"pick-only combo boxes",
       [](const TForm1& f) {
         return controlsWhere(f, [](const ui::Control& c) {
           auto* cb = dynamic_cast<const ui::ComboBox*>(&c);
           // cbSex, cbMail and fontsymbolsComboBox are combo boxes too, but are absent from the
           // expected names because their style is a different one.
           return cb != nullptr && cb->style() == ui::ComboStyle::DropDownList;
         });
       },
       "cbGroup cbTelephone cbLang"},
      {"sex list", [](const TForm1& f) { return f.cbSex.itemsText(); },
       "Мужской\nЖенский\nНе указан\n"},
      {"no check box ticked",
       [](const TForm1& f) {
         return controlsWhere(f, [](const ui::Control& c) {
           auto* box = dynamic_cast<const ui::CheckBox*>(&c);
           // An empty result would also come from a window without check boxes; the component
           // table above is what pins that they exist.
           return box != nullptr && box->checked();
         });
       },
       ""},
      {"settings tree in walk order",
       [](const TForm1& f) {
         // The prefix folds the tree's read-only flag into the same string as its nodes, so one
         // comparison covers both.
         std::string out = f.TreeView.readOnly() ? "read-only:" : "editable:";
         // Each node adds its level and text, so nesting is checked along with order: "0
         // Интерфейс; 1 Цвет; 1 Шрифт;" is a top node followed by its two children. The expected
         // seven nodes equal the number of tab sheets in pgctrlSetup.
         for (const auto& node : f.TreeView.nodes())
           out += " " + std::to_string(node.level) + " " + node.text + ";";
         return out;
       },
       "read-only: 0 Общие; 0 Интерфейс; 1 Цвет; 1 Шрифт; 0 База данных; 1 Поиск; "
       "1 Сортировка;"},
      {"open pages",
       [](const TForm1& f) {
         // Both page controls must have an active page, as the results are dereferenced directly.
         // Each starts on its first sheet in creation order.
         return f.PageControl1.activePage()->name() + " " + f.pgctrlSetup.activePage()->name();
       },
       "tabBook pmMain"},
  };
  ui::RecordingDialogs dialogs;
  // One window serves all the cases: they take it as const and only read it, so their order does
  // not matter.
  const TForm1 form(dialogs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual(form), c.expected);
  }
  // Checked last, so it covers both the construction and the reads made by the cases.
  EXPECT_TRUE(dialogs.errors.empty());
}

}  // namespace
