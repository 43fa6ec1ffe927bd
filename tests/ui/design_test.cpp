#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "ui/form1.h"

namespace {

using ui::TForm1;

std::string parentName(const ui::Component& c) { return c.parent() ? c.parent()->name() : "Form1"; }

// The window's components, in the order it creates them: the order in which the settings
// restore and the retitling meet them, and the exact kind by which they select them.
TEST(Design, ComponentsInCreationOrder) {
  struct Row {
    int index;
    std::string_view name;
    std::string_view kind;
    std::string_view parent;
  };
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
  ui::RecordingDialogs dialogs;
  TForm1 form(dialogs);
  ASSERT_EQ(form.componentCount(), static_cast<int>(std::size(rows)));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ui::Component& c = form.component(row.index);
    EXPECT_EQ(c.name(), row.name);
    EXPECT_EQ(ui::className(c.kind()), row.kind);
    EXPECT_EQ(parentName(c), row.parent);
    EXPECT_EQ(c.index(), row.index);
    EXPECT_EQ(form.findComponent(row.name), &c);
  }
}

std::string place(const ui::Control& c) {
  const ui::Bounds& b = c.bounds();
  return std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.width) +
         "x" + std::to_string(b.height);
}

// "name=value" for each listed component, joined by "; ".
template <class F>
std::string each(const TForm1& f, std::initializer_list<std::string_view> names, F value) {
  std::string out;
  for (std::string_view name : names) {
    if (!out.empty()) out += "; ";
    out += std::string(name) + "=" + value(*f.findComponent(name));
  }
  return out;
}

// Names of the controls, in creation order, for which `test` holds.
template <class F>
std::string controlsWhere(const TForm1& f, F test) {
  std::string out;
  for (ui::Component* c : f.components()) {
    if (!c->isControl() || !test(static_cast<const ui::Control&>(*c))) continue;
    if (!out.empty()) out += " ";
    out += c->name();
  }
  return out;
}

std::string textOf(const ui::Component& c) {
  if (auto* t = dynamic_cast<const ui::TextControl*>(&c)) return t->text();
  if (auto* cb = dynamic_cast<const ui::ComboBox*>(&c)) return cb->text();
  if (auto* cap = dynamic_cast<const ui::CaptionControl*>(&c)) return cap->caption();
  return "?";
}

std::string lookOf(const ui::Control& c) {
  const ui::Look& l = c.look();
  std::string out = std::to_string(l.fontPx) + "px";
  if (l.bold) out += " bold";
  if (l.background == ui::ColorRole::Highlight) out += " on-highlight";
  if (l.background == ui::ColorRole::ButtonFace) out += " on-buttonface";
  if (l.fontColor == ui::ColorRole::LinkBlue) out += " blue";
  if (!l.border) out += " borderless";
  if (l.handCursor) out += " hand";
  if (l.centered) out += " centred";
  return out;
}

// The paragraphs of the change history: the label before " - " of each, and the line count.
std::string historyOutline(const std::string& text) {
  std::string heads;
  int lines = 1;
  bool paragraphStart = true;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) {
      paragraphStart = true;
      continue;
    }
    if (paragraphStart) heads += line.substr(0, line.find(" - ")) + "|";
    paragraphStart = false;
  }
  for (char ch : text) lines += ch == '\n';
  return heads + std::to_string(lines) + " lines";
}

// The state the window is built in, before any start-up stage changes it.
TEST(Design, WindowStartsInDesignState) {
  struct Case {
    std::string_view name;
    std::string (*actual)(const TForm1&);
    std::string_view expected;
  };
  const Case cases[] = {
      {"window caption", [](const TForm1& f) { return f.caption(); }, "Телефонная Книга"},
      {"client area and place",
       [](const TForm1& f) {
         const ui::Bounds& b = f.clientBounds();
         return std::to_string(b.left) + "," + std::to_string(b.top) + "," +
                std::to_string(b.width) + "x" + std::to_string(b.height);
       },
       "191,112,368x378"},
      {"page control and status bar",
       [](const TForm1& f) { return place(f.PageControl1) + " " + place(f.StatusBar1); },
       "0,0,369x361 0,359,368x19"},
      {"developer panel lies beyond the client area",
       [](const TForm1& f) {
         return each(
             f,
             {"Edit1", "Button1", "Button2", "Button4", "Button5", "Button6", "Button7", "Button8"},
             [](const ui::Component& c) {
               return place(static_cast<const ui::Control&>(c)) + " " + textOf(c);
             });
       },
       "Edit1=400,16,121x21 Edit1; Button1=384,56,75x25 русский; Button2=384,88,75x25 english; "
       "Button4=392,232,25x25 +; Button5=416,232,25x25 -; Button6=440,232,49x25 \xD0\x9E"
       "к; Button7=488,232,49x25 Отмена; Button8=392,256,145x25 Edit"},
      {"record fields show their design texts",
       [](const TForm1& f) {
         return each(f,
                     {"edNick", "edName", "edFamily", "edLastname", "edBirthday", "cbSex", "edICQ",
                      "cbMail", "memoAdres", "edSearch", "edPhonedesc", "edTelephone"},
                     textOf);
       },
       "edNick=Kruv; edName=Имя; edFamily=Фамилия; edLastname=Отчество; "
       "edBirthday=День рождения; cbSex=Не указан; edICQ=ICQ; cbMail=cbMail; memoAdres=Адрес; "
       "edSearch=Поиск; edPhonedesc=edPhonedesc; edTelephone=edTelephone"},
      {"other design texts",
       [](const TForm1& f) {
         return each(f,
                     {"edFilepath", "Edit1", "fontEdit", "fontsizeEdit", "editOldpass",
                      "fontsymbolsComboBox", "fontpreviewStaticText", "lbVersion", "lbAbout"},
                     textOf) +
                "; HotKey1=" + f.HotKey1.shortcut();
       },
       "edFilepath=C:\\Programm Files\\Vevidavo\\phone book\\base.xml; Edit1=Edit1; fontEdit=; "
       "fontsizeEdit=; editOldpass=; fontsymbolsComboBox=Cyrillic; "
       "fontpreviewStaticText=АаБбВвГг; lbVersion=1.0 b7; lbAbout=Телефонная книга; "
       "HotKey1=Alt+A"},
      {"page captions",
       [](const TForm1& f) {
         return each(f, {"tabBook", "tabTable", "tabSetting", "tabAbout", "pmMain", "bdSort"},
                     textOf);
       },
       "tabBook=Книга; tabTable=Таблица; tabSetting=Настройки; tabAbout=О программе; "
       "pmMain=pmMain; bdSort=bdSort"},
      {"settings page titles",
       [](const TForm1& f) {
         return each(f,
                     {"lbpmMain", "lbpmInterface", "lbpmColor", "lbbdFont", "lbbdDatabase",
                      "lbbdSearch", "lbbdSort"},
                     [](const ui::Component& c) {
                       const auto& label = static_cast<const ui::Control&>(c);
                       return "'" + textOf(c) + "' " + place(label) + " " + lookOf(label);
                     });
       },
       "lbpmMain=' Общие' 3,0,238x24 19px on-highlight; "
       "lbpmInterface=' Интерфейс' 3,0,238x24 19px on-highlight; "
       "lbpmColor=' Цвет' 3,0,238x24 19px on-highlight; "
       "lbbdFont=' Шрифт' 3,0,238x24 19px on-highlight; "
       "lbbdDatabase=' База данных' 3,0,238x24 19px on-highlight; "
       "lbbdSearch=' Поиск' 3,0,238x24 19px on-highlight; "
       "lbbdSort=' Сортировка' 3,0,238x24 19px on-highlight"},
      {"disabled at design",
       [](const TForm1& f) {
         return controlsWhere(f, [](const ui::Control& c) { return !c.enabled(); });
       },
       "tbApply tbCancel Button6 Button7"},
      {"hidden at design",
       [](const TForm1& f) {
         return controlsWhere(f, [](const ui::Control& c) { return !c.visible(); });
       },
       "btnDeletephone btnAddphone edTelephone"},
      {"read-only fields",
       [](const TForm1& f) {
         return controlsWhere(f, [](const ui::Control& c) {
           auto* t = dynamic_cast<const ui::TextControl*>(&c);
           return t != nullptr && t->readOnly();
         });
       },
       "edName edFamily edLastname edBirthday edICQ memoAdres edPhonedesc edNick"},
      {"combo box styles",
       [](const TForm1& f) {
         return each(
             f, {"cbGroup", "cbSex", "cbMail", "cbTelephone", "cbLang", "fontsymbolsComboBox"},
             [](const ui::Component& c) {
               return static_cast<const ui::ComboBox&>(c).style() == ui::ComboStyle::DropDownList
                          ? std::string("pick-only")
                          : std::string("editable");
             });
       },
       "cbGroup=pick-only; cbSex=editable; cbMail=editable; cbTelephone=pick-only; "
       "cbLang=pick-only; fontsymbolsComboBox=editable"},
      {"sex list", [](const TForm1& f) { return f.cbSex.itemsText(); },
       "Мужской\nЖенский\nНе указан\n"},
      {"no check box ticked",
       [](const TForm1& f) {
         return controlsWhere(f, [](const ui::Control& c) {
           auto* box = dynamic_cast<const ui::CheckBox*>(&c);
           return box != nullptr && box->checked();
         });
       },
       ""},
      {"radio groups",
       [](const TForm1& f) {
         return each(f, {"rgSearchresult", "rgSearch", "rgSearchtype"}, [](const ui::Component& c) {
           const auto& g = static_cast<const ui::RadioGroup&>(c);
           std::string out = g.caption() + " [" + std::to_string(g.itemIndex()) + "]";
           for (const auto& item : g.items()) out += " / " + item;
           return out;
         });
       },
       "rgSearchresult=Результат поиска [-1] / показывать следующую найденную / выделить все "
       "найденные цветом / выбрать все найденные (для печати); rgSearch=Искать [-1] / Снизу "
       "вверх / Сверху вниз; rgSearchtype=Тип поиска [1] / Свое / Быстро / По всем / Автомат"},
      {"settings tree in walk order",
       [](const TForm1& f) {
         std::string out = f.TreeView.readOnly() ? "read-only:" : "editable:";
         for (const auto& node : f.TreeView.nodes())
           out += " " + std::to_string(node.level) + " " + node.text + ";";
         return out;
       },
       "read-only: 0 Общие; 0 Интерфейс; 1 Цвет; 1 Шрифт; 0 База данных; 1 Поиск; "
       "1 Сортировка;"},
      {"open pages",
       [](const TForm1& f) {
         return f.PageControl1.activePage()->name() + " " + f.pgctrlSetup.activePage()->name();
       },
       "tabBook pmMain"},
      {"settings page places",
       [](const TForm1& f) {
         return each(
             f, {"TreeView", "pgctrlSetup", "edFilepath", "chSavedata", "rgSearchtype"},
             [](const ui::Component& c) { return place(static_cast<const ui::Control&>(c)); });
       },
       "TreeView=0,0,113x332; pgctrlSetup=112,-22,251x357; edFilepath=8,224,201x21; "
       "chSavedata=8,176,233x17; rgSearchtype=136,104,105x113"},
      {"book page places",
       [](const TForm1& f) {
         return each(
             f,
             {"edNick", "cbGroup", "ListBox1", "edSearch", "GroupBox2", "GroupBox3", "GroupBox1",
              "Image1", "edName", "cbSex", "memoAdres", "edPhonedesc", "cbTelephone",
              "btnAddphone"},
             [](const ui::Component& c) { return place(static_cast<const ui::Control&>(c)); });
       },
       "edNick=32,3,145x17; cbGroup=32,24,145x21; ListBox1=32,48,145x257; edSearch=32,310,145x21; "
       "GroupBox2=184,0,177x145; GroupBox3=184,144,177x65; GroupBox1=184,208,177x126; "
       "Image1=8,16,25x25; edName=32,16,137x21; cbSex=32,88,137x21; memoAdres=32,64,137x57; "
       "edPhonedesc=32,16,137x13; cbTelephone=32,32,137x21; btnAddphone=5,36,22x22"},
      {"looks",
       [](const TForm1& f) {
         return each(
             f,
             {"edNick", "edPhonedesc", "Button4", "Button5", "lbAbout", "lbHomepage", "lbMailto",
              "richAbout", "edName"},
             [](const ui::Component& c) { return lookOf(static_cast<const ui::Control&>(c)); });
       },
       "edNick=13px bold on-highlight borderless; edPhonedesc=11px on-buttonface borderless; "
       "Button4=19px bold; Button5=19px bold; lbAbout=19px bold; lbHomepage=11px blue hand; "
       "lbMailto=11px blue hand; richAbout=11px on-buttonface; edName=11px"},
      {"tool bar buttons",
       [](const TForm1& f) {
         std::string out;
         for (ui::Component* c : f.ToolBar1.children()) {
           const auto& b = static_cast<const ui::ToolButton&>(*c);
           out += b.name() + "=" +
                  (b.style() == ui::ToolButtonStyle::Separator ? std::string("gap")
                                                               : std::to_string(b.imageIndex())) +
                  " ";
         }
         return out;
       },
       "tbCreate=0 tbDelete=1 ToolButton8=gap tbEdit=7 tbApply=2 tbCancel=3 ToolButton9=gap "},
      {"tool bar images",
       [](const TForm1& f) {
         std::string out;
         for (const auto& key : f.ImageList1.images) out += key + " ";
         return out;
       },
       "blank-page waste-bin tick cross search print save notepad-pencil open-folder arrow-up "
       "arrow-down star gear info help mail phone-small "},
      {"pictures",
       [](const TForm1& f) {
         return each(f,
                     {"Image1", "Image2", "Image3", "Image4", "Image9", "Image5", "Image6",
                      "Image7", "Image8", "imgAbout"},
                     [](const ui::Component& c) {
                       const auto& image = static_cast<const ui::Image&>(c);
                       return image.picture() + (image.stretch() ? " stretched" : "");
                     }) +
                " " + place(f.imgAbout);
       },
       "Image1=; Image2=people; Image3=; Image4=; Image9=party-cake; Image5=flower stretched; "
       "Image6=envelope stretched; Image7=house stretched; Image8=mobile-phone; imgAbout=book "
       "0,0,63x100"},
      {"status bar panels",
       [](const TForm1& f) {
         std::string out;
         for (const auto& p : f.StatusBar1.panels())
           out += p.text + "/" + std::to_string(p.width) + "|";
         return out;
       },
       "Автор: Kruv/60|Версия: 1.0 b7/80|/50|"},
      {"change history", [](const TForm1& f) { return historyOutline(f.richAbout.text()); },
       "1.0 b7|1.0 b6|1.0 b5|1.0 b4|1.0 b3|1.0 b2|1.0 b1|26 lines"},
      {"inert controls",
       [](const TForm1& f) {
         std::string out;
         for (const auto& b : f.DBNavigator1.buttons) out += b + " ";
         return out + "grid " + std::to_string(f.StringGrid1.colCount) + " cols, fixed " +
                std::to_string(f.StringGrid1.fixedRows) + "/" +
                std::to_string(f.StringGrid1.fixedCols) +
                (f.ListBox1.multiSelect() ? ", multi" : "") +
                (f.editOldpass.masked() && f.editNewpass.masked() ? ", masked" : "");
       },
       "insert delete post cancel grid 3 cols, fixed 0/0, multi, masked"},
  };
  ui::RecordingDialogs dialogs;
  const TForm1 form(dialogs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual(form), c.expected);
  }
  EXPECT_TRUE(dialogs.errors.empty());
}

}  // namespace
