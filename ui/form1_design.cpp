#include <initializer_list>
#include <string_view>

#include "ui/form1.h"

// The window as designed: every component's texts, states, places and looks, and the
// keyboard order. This runs before the handlers are wired, so none of these writes raises
// a handler. Places are relative to the parent (the page, or the group box that holds the
// control); the pages themselves are laid out by their page control.
namespace ui {

namespace {

constexpr int kEditHeight = 21;

// Gives the controls, in this order, the tab orders 0, 1, 2, ... among their siblings.
void tabOrder(std::initializer_list<Control*> siblings) {
  int order = 0;
  for (Control* c : siblings) c->setTabOrder(order++);
}

Look bold(int fontPx) {
  Look look;
  look.fontPx = fontPx;
  look.bold = true;
  return look;
}

// The title line that opens each page of the settings: a blank, then the topic's name,
// on the highlight colour, not sized to its text.
void pageTitle(Label& label, std::string_view caption) {
  label.setCaption(caption);
  label.setBounds({3, 0, 238, 24});
  Look look;
  look.fontPx = 19;
  look.background = ColorRole::Highlight;
  label.setLook(look);
}

void link(Label& label, std::string_view address, Bounds place) {
  label.setCaption(address);
  label.setBounds(place);
  Look look;
  look.fontColor = ColorRole::LinkBlue;
  look.handCursor = true;
  label.setLook(look);
}

// The change history of the about page: one paragraph per build, newest first.
constexpr std::string_view kHistory =
    "1.0 b7 - добавлена страница настроек с деревом разделов;\n"
    "настройки сохраняются в файле config.ini;\n"
    "язык окна выбирается из файла lang.ini;\n"
    "исправлено сохранение описаний телефонов.\n"
    "\n"
    "1.0 b6 - у записи может быть несколько телефонов;\n"
    "у каждого номера появилось своё описание;\n"
    "список адресов почты можно пополнять.\n"
    "\n"
    "1.0 b5 - записи разбиты на группы;\n"
    "над списком записей появился выбор группы;\n"
    "книга помнит последнюю выбранную группу.\n"
    "\n"
    "1.0 b4 - добавлен режим редактирования записи;\n"
    "на панели появились кнопки применения и отмены;\n"
    "исправлена ошибка при удалении последней записи.\n"
    "\n"
    "1.0 b3 - добавлены поля ICQ, адреса и дня рождения;\n"
    "у полей записи появились значки;\n"
    "ускорена загрузка больших книг.\n"
    "\n"
    "1.0 b2 - книга хранится в файле XML;\n"
    "записи можно создавать и удалять.\n"
    "\n"
    "1.0 b1 - первая версия: просмотр списка записей\n"
    "и личных данных выбранной записи.";

}  // namespace

void TForm1::design() {
  setCaption("Телефонная Книга");
  setClientBounds({191, 112, 368, 378});

  // The page control and its pages.
  PageControl1.setBounds({0, 0, 369, 361});
  const Bounds bookPage{4, 24, 361, 333};
  tabBook.setCaption("Книга");
  tabBook.setBounds(bookPage);
  tabTable.setCaption("Таблица");
  tabTable.setBounds(bookPage);
  tabSetting.setCaption("Настройки");
  tabSetting.setBounds(bookPage);
  tabAbout.setCaption("О программе");
  tabAbout.setBounds(bookPage);

  // The book page's tool bar, aligned to the left edge of the page; the buttons show their
  // image only.
  ToolBar1.setBounds({0, 0, 31, 333});
  const struct {
    ToolButton* button;
    int image;
  } tools[] = {{&tbCreate, 0}, {&tbDelete, 1}, {&ToolButton8, -1}, {&tbEdit, 7},
               {&tbApply, 2},  {&tbCancel, 3}, {&ToolButton9, -1}};
  int top = 0;
  for (const auto& t : tools) {
    const bool separator = t.image < 0;
    if (separator)
      t.button->setStyle(ToolButtonStyle::Separator);
    else
      t.button->setImageIndex(t.image);
    const int height = separator ? 8 : 30;
    t.button->setBounds({0, top, 31, height});
    top += height;
  }
  tbApply.setEnabled(false);
  tbCancel.setEnabled(false);
  // The record commands' keys; each presses its button as a click does, so only while the
  // button is enabled and its page is open.
  constexpr ShiftState ctrl{.ctrl = true};
  tbCreate.setKeys({{'N', ctrl}});
  tbDelete.setKeys({{kKeyDelete, ctrl}});
  tbEdit.setKeys({{kKeyF2, {}}, {'E', ctrl}});
  tbApply.setKeys({{kKeyReturn, ctrl}, {'S', ctrl}});
  tbCancel.setKeys({{kKeyEscape, {}}});

  // The book page's middle column.
  edNick.setText("Kruv");
  edNick.setReadOnly(true);
  edNick.setBounds({32, 3, 145, 17});
  {
    Look look = bold(13);
    look.background = ColorRole::Highlight;
    look.border = false;
    edNick.setLook(look);
  }
  cbGroup.setStyle(ComboStyle::DropDownList);
  cbGroup.setBounds({32, 24, 145, kEditHeight});
  ListBox1.setMultiSelect(true);
  ListBox1.setBounds({32, 48, 145, 257});
  edSearch.setText("Поиск");
  edSearch.setBounds({32, 310, 145, kEditHeight});

  // The book page's personal data.
  GroupBox2.setCaption("Личные данные");
  GroupBox2.setBounds({184, 0, 177, 145});
  Image1.setBounds({8, 16, 25, 25});
  Image4.setBounds({8, 40, 25, 25});
  Image3.setBounds({8, 64, 25, 25});
  Image2.setPicture("people");
  Image2.setBounds({8, 88, 25, 25});
  Image9.setPicture("party-cake");
  Image9.setBounds({8, 112, 25, 25});
  const struct {
    Edit* edit;
    std::string_view text;
    int top;
  } personal[] = {{&edName, "Имя", 16},
                  {&edFamily, "Фамилия", 40},
                  {&edLastname, "Отчество", 64},
                  {&edBirthday, "День рождения", 113}};
  for (const auto& p : personal) {
    p.edit->setText(p.text);
    p.edit->setReadOnly(true);
    p.edit->setBounds({32, p.top, 137, kEditHeight});
  }
  cbSex.addItem("Мужской");
  cbSex.addItem("Женский");
  cbSex.addItem("Не указан");
  cbSex.setText("Не указан");
  cbSex.setBounds({32, 88, 137, kEditHeight});

  // The book page's addresses.
  GroupBox1.setCaption("Адреса");
  GroupBox1.setBounds({184, 208, 177, 126});
  const struct {
    Image* image;
    std::string_view picture;
    int top;
  } addressIcons[] = {{&Image5, "flower", 16}, {&Image6, "envelope", 40}, {&Image7, "house", 64}};
  for (const auto& a : addressIcons) {
    a.image->setPicture(std::string(a.picture));
    a.image->setStretch(true);
    a.image->setBounds({8, a.top, 25, 25});
  }
  edICQ.setText("ICQ");
  edICQ.setReadOnly(true);
  edICQ.setBounds({32, 16, 137, kEditHeight});
  cbMail.setText("cbMail");
  cbMail.setBounds({32, 40, 137, kEditHeight});
  memoAdres.setText("Адрес");
  memoAdres.setReadOnly(true);
  memoAdres.setBounds({32, 64, 137, 57});

  // The book page's phone numbers.
  GroupBox3.setCaption("Телефон");
  GroupBox3.setBounds({184, 144, 177, 65});
  Image8.setPicture("mobile-phone");
  Image8.setBounds({8, 16, 25, 25});
  cbTelephone.setStyle(ComboStyle::DropDownList);
  cbTelephone.setBounds({32, 32, 137, kEditHeight});
  // A caption line above the phone list: no border, the page's colour, fixed height.
  edPhonedesc.setText("edPhonedesc");
  edPhonedesc.setReadOnly(true);
  edPhonedesc.setBounds({32, 16, 137, 13});
  {
    Look look;
    look.background = ColorRole::ButtonFace;
    look.border = false;
    edPhonedesc.setLook(look);
  }
  btnDeletephone.setCaption("-");
  btnDeletephone.setVisible(false);
  btnDeletephone.setBounds({5, 14, 22, 22});
  btnAddphone.setCaption("+");
  btnAddphone.setVisible(false);
  btnAddphone.setBounds({5, 36, 22, 22});
  // Lies over the phone list; start-up gives it the list's width.
  edTelephone.setText("edTelephone");
  edTelephone.setVisible(false);
  edTelephone.setBounds({32, 32, 121, kEditHeight});

  tabOrder(
      {&ToolBar1, &ListBox1, &cbGroup, &GroupBox2, &GroupBox1, &edSearch, &GroupBox3, &edNick});
  tabOrder({&edName, &edFamily, &edLastname, &edBirthday, &cbSex});
  tabOrder({&edICQ, &memoAdres, &cbMail});
  tabOrder({&cbTelephone, &edPhonedesc, &btnDeletephone, &btnAddphone, &edTelephone});

  // The table page, inert.
  DBNavigator1.buttons = {"insert", "delete", "post", "cancel"};
  DBNavigator1.setBounds({0, 0, 136, 25});
  DBGrid1.setBounds({0, 32, 360, 297});
  tabOrder({&DBNavigator1, &DBGrid1});

  // The settings page.
  TreeView.setReadOnly(true);
  TreeView.setBounds({0, 0, 113, 332});
  TreeView.addNode("Общие", 0);
  TreeView.addNode("Интерфейс", 0);
  TreeView.addNode("Цвет", 1);
  TreeView.addNode("Шрифт", 1);
  TreeView.addNode("База данных", 0);
  TreeView.addNode("Поиск", 1);
  TreeView.addNode("Сортировка", 1);
  // Placed above the page's top edge so that its own tab row is cut off: only the tree
  // switches its pages. Each page's tab caption is its name and never shows.
  pgctrlSetup.setBounds({112, -22, 251, 357});
  for (TabSheet* page : pgctrlSetup.pages()) {
    page->setCaption(page->name());
    page->setBounds({4, 24, 243, 329});
  }
  tabOrder({&TreeView, &pgctrlSetup});

  // pmMain
  pageTitle(lbpmMain, " Общие");
  const struct {
    CheckBox* box;
    std::string_view caption;
    int top;
  } general[] = {{&chAutorun, "запускать при старте Windows", 32},
                 {&chLogon, "показать логотип при запуске", 48},
                 {&chMinimizetray, "сворачивать в трей", 64},
                 {&chClosetray, "закрывать в трей", 80},
                 {&chStartminimize, "запускать свернутым", 96},
                 {&chHidepanel, "убрать из панели задач", 112},
                 {&chOntop, "поверх всех окон", 128},
                 {&chSticwindow, "липкое окно", 144},
                 {&chSaveposition, "помнить положение окна", 160},
                 {&chSavedata, "помнить последнюю запись", 176}};
  for (const auto& g : general) {
    g.box->setCaption(g.caption);
    g.box->setBounds({8, g.top, 233, 17});
  }
  Bevel1.setBounds({8, 200, 233, 2});
  lbFilepath.setCaption("Файл базы:");
  lbFilepath.setBounds({8, 208, 201, 13});
  edFilepath.setText("C:\\Programm Files\\Vevidavo\\phone book\\base.xml");
  edFilepath.setBounds({8, 224, 201, 21});
  Button3.setCaption(">>");
  Button3.setBounds({216, 223, 25, 23});
  lbLang.setCaption("Язык:");
  lbLang.setBounds({8, 248, 129, 13});
  cbLang.setStyle(ComboStyle::DropDownList);
  cbLang.setBounds({8, 262, 131, 21});
  lbHotkey.setCaption("Горячая клавиша:");
  lbHotkey.setBounds({8, 288, 129, 13});
  HotKey1.setShortcut("Alt+A");
  HotKey1.setBounds({8, 304, 129, 19});
  tabOrder({&chAutorun, &chLogon, &chMinimizetray, &chClosetray, &chStartminimize, &chHidepanel,
            &chOntop, &chSticwindow, &chSaveposition, &HotKey1, &cbLang, &edFilepath, &Button3,
            &chSavedata, &lbpmMain, &Bevel1, &lbHotkey, &lbLang, &lbFilepath});

  // pmInterface
  pageTitle(lbpmInterface, " Интерфейс");
  gbPopupwindow.setCaption("Всплывающие окна");
  gbPopupwindow.setBounds({8, 32, 225, 121});
  const struct {
    CheckBox* box;
    std::string_view caption;
    Bounds place;
  } popups[] = {{&chPopupdelete, "при удалении записи", {8, 16, 209, 17}},
                {&chPopupdeleteall, "только при удалении нескольких", {24, 32, 193, 17}},
                {&chPopupchange, "при изменении данных", {8, 48, 209, 17}},
                {&chPopupadd, "при добавлении записи", {8, 64, 209, 17}},
                {&chPopupbirthday, "напоминание о дне рождения", {8, 80, 209, 17}},
                {&chPopupexit, "при выходе из программы", {8, 96, 209, 17}}};
  for (const auto& p : popups) {
    p.box->setCaption(p.caption);
    p.box->setBounds(p.place);
  }
  lbTransparency.setCaption("Прозрачность:");
  lbTransparency.setBounds({8, 160, 225, 13});
  TrackBar1.setBounds({8, 176, 225, 33});
  tabOrder({&TrackBar1, &gbPopupwindow, &lbpmInterface, &lbTransparency});
  tabOrder({&chPopupdelete, &chPopupdeleteall, &chPopupexit, &chPopupchange, &chPopupadd,
            &chPopupbirthday});

  // pmColor
  pageTitle(lbpmColor, " Цвет");
  StringGrid1.colCount = 3;
  StringGrid1.fixedCols = 0;
  StringGrid1.fixedRows = 0;
  StringGrid1.setBounds({4, 32, 237, 281});
  tabOrder({&StringGrid1, &lbpmColor});

  // bdFont
  pageTitle(lbbdFont, " Шрифт");
  lbFont.setCaption("Шрифт:");
  lbFont.setBounds({8, 32, 161, 13});
  fontEdit.setBounds({8, 48, 161, 21});
  fontListBox.setBounds({8, 72, 161, 97});
  lbFontsize.setCaption("Размер:");
  lbFontsize.setBounds({176, 32, 57, 13});
  fontsizeEdit.setBounds({176, 48, 65, 21});
  fontsizeListBox.setBounds({176, 72, 65, 97});
  gbFontpreview.setCaption("Образец");
  gbFontpreview.setBounds({8, 184, 129, 73});
  fontpreviewStaticText.setCaption("АаБбВвГг");
  fontpreviewStaticText.setBounds({8, 21, 113, 41});
  {
    Look look;
    look.centered = true;
    fontpreviewStaticText.setLook(look);
  }
  lbFontstyle.setCaption("Начертание:");
  lbFontstyle.setBounds({144, 184, 97, 13});
  fontstyleLixtBox.setBounds({144, 200, 97, 57});
  lbFontsymbols.setCaption("Набор символов:");
  lbFontsymbols.setBounds({112, 272, 129, 13});
  fontsymbolsComboBox.setText("Cyrillic");
  fontsymbolsComboBox.setBounds({112, 288, 129, 21});
  tabOrder({&fontEdit, &fontListBox, &fontsizeEdit, &fontsizeListBox, &fontstyleLixtBox,
            &gbFontpreview, &fontsymbolsComboBox, &lbbdFont, &lbFont, &lbFontsize, &lbFontstyle,
            &lbFontsymbols});

  // bdDatabase
  pageTitle(lbbdDatabase, " База данных");
  gbPassword.setCaption("Пароль");
  gbPassword.setBounds({8, 32, 137, 129});
  lbOldpass.setCaption("Старый пароль:");
  lbOldpass.setBounds({8, 16, 121, 13});
  editOldpass.setMasked(true);
  editOldpass.setBounds({8, 32, 121, 21});
  lbNewpass.setCaption("Новый пароль:");
  lbNewpass.setBounds({8, 56, 121, 13});
  editNewpass.setMasked(true);
  editNewpass.setBounds({8, 72, 121, 21});
  btnApplypass.setCaption("Установить");
  btnApplypass.setBounds({56, 97, 75, 25});
  tabOrder({&gbPassword, &lbbdDatabase});
  tabOrder({&editOldpass, &editNewpass, &btnApplypass, &lbOldpass, &lbNewpass});

  // bdSearch
  pageTitle(lbbdSearch, " Поиск");
  gbSearchfields.setCaption("Поля поиска");
  gbSearchfields.setBounds({8, 32, 121, 185});
  const struct {
    CheckBox* box;
    std::string_view caption;
    int top;
  } fields[] = {{&chSearchnick, "Ник", 16},       {&chSearchname, "Имя", 32},
                {&chSearchfamily, "Фамилия", 48}, {&chSearchlastname, "Отчество", 64},
                {&chSearchphone, "Телефон", 80},  {&chSearchadress, "Адрес", 96},
                {&chSearchmail, "Почта", 112},    {&chSearchicq, "ICQ", 128},
                {&chSearchurl, "URL", 144},       {&chSearchbirthday, "День рождения", 160}};
  for (const auto& f : fields) {
    f.box->setCaption(f.caption);
    f.box->setBounds({8, f.top, 105, 17});
  }
  // The rows top to bottom, except that the address comes after the ICQ number.
  tabOrder({&chSearchnick, &chSearchname, &chSearchfamily, &chSearchlastname, &chSearchphone,
            &chSearchmail, &chSearchicq, &chSearchadress, &chSearchurl, &chSearchbirthday});
  rgSearch.setCaption("Искать");
  rgSearch.addItem("Снизу вверх");
  rgSearch.addItem("Сверху вниз");
  rgSearch.setBounds({136, 32, 105, 65});
  rgSearchtype.setCaption("Тип поиска");
  for (std::string_view item : {"Свое", "Быстро", "По всем", "Автомат"}) rgSearchtype.addItem(item);
  rgSearchtype.setItemIndex(1);
  rgSearchtype.setBounds({136, 104, 105, 113});
  rgSearchresult.setCaption("Результат поиска");
  for (std::string_view item : {"показывать следующую найденную", "выделить все найденные цветом",
                                "выбрать все найденные (для печати)"})
    rgSearchresult.addItem(item);
  rgSearchresult.setBounds({8, 224, 233, 81});
  // The field group first, then the radio groups as they stand on the page: the two
  // beside the group from the top, then the one below it.
  tabOrder({&gbSearchfields, &rgSearch, &rgSearchtype, &rgSearchresult, &lbbdSearch});

  // bdSort
  pageTitle(lbbdSort, " Сортировка");

  // The about page.
  imgAbout.setPicture("book");
  imgAbout.setBounds({0, 0, 63, 100});
  lbAbout.setCaption("Телефонная книга");
  lbAbout.setBounds({72, 8, 170, 24});
  lbAbout.setLook(bold(19));
  lbVersion.setCaption("1.0 b7");
  lbVersion.setBounds({72, 36, 60, 13});
  link(lbHomepage, "https://phonebook.invalid/", {72, 60, 200, 13});
  link(lbMailto, "phonebook@phonebook.invalid", {72, 80, 200, 13});
  richAbout.setText(kHistory);
  richAbout.setBounds({8, 108, 345, 217});
  {
    Look look;
    look.background = ColorRole::ButtonFace;
    richAbout.setLook(look);
  }

  // The status bar.
  StatusBar1.addPanel("Автор: Kruv", 60);
  StatusBar1.addPanel("Версия: 1.0 b7", 80);
  StatusBar1.addPanel("", 50);
  StatusBar1.setBounds({0, 378 - 19, 368, 19});

  // The developer panel, beyond the right edge of the client area.
  Edit1.setText("Edit1");
  Edit1.setBounds({400, 16, 121, 21});
  Button1.setCaption("русский");
  Button1.setBounds({384, 56, 75, 25});
  Button2.setCaption("english");
  Button2.setBounds({384, 88, 75, 25});
  Button4.setCaption("+");
  Button4.setBounds({392, 232, 25, 25});
  Button4.setLook(bold(19));
  Button5.setCaption("-");
  Button5.setBounds({416, 232, 25, 25});
  Button5.setLook(bold(19));
  Button6.setCaption("Ок");
  Button6.setBounds({440, 232, 49, 25});
  Button6.setEnabled(false);
  Button7.setCaption("Отмена");
  Button7.setBounds({488, 232, 49, 25});
  Button7.setEnabled(false);
  Button8.setCaption("Edit");
  Button8.setBounds({392, 256, 145, 25});

  // After the page control and its open page, the Tab key reaches the developer panel.
  tabOrder({&PageControl1, &Button1, &Button2, &Edit1, &Button4, &Button5, &Button6, &Button7,
            &Button8, &StatusBar1});

  // The non-visual components.
  ImageList1.images = {"blank-page", "waste-bin",  "tick",           "cross",       "search",
                       "print",      "save",       "notepad-pencil", "open-folder", "arrow-up",
                       "arrow-down", "star",       "gear",           "info",        "help",
                       "mail",       "phone-small"};
}

}  // namespace ui
