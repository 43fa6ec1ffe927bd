// What a user does every day, done in the real window over the program's own form: the
// program folder is a temporary one, the window is driven by real mouse clicks, key
// presses and typed text (Cyrillic included), and afterwards the book file and config.ini
// are read back from disk.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_form.h"
#include "ini/ini_file.h"
#include "store/phone_book.h"
#include "tests/support/record_lines.h"
#include "tests/support/shown_program.h"
#include "tests/support/temp_folder.h"
#include "tests/ui_qt/type_text.h"
#include "text/windows1251.h"
#include "ui/dialogs.h"
#include "ui/qt/control_view.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/window.h"

namespace fs = std::filesystem;
namespace windows1251 = text::windows1251;

namespace {

using test_support::readFile;
using test_support::writeFile;

QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A book as a person would write it, in the book's own encoding.
std::string bookFile(std::string_view records) {
  return windows1251::fromUtf8(
      std::string("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n") +
      std::string(records) + "</parent>\n");
}

const std::string kRecords =
    " <user><groupname>Работа</groupname><nick>boss</nick><family>Иванов</family>"
    "<name>Пётр</name><lastname>Ильич</lastname><sex>Мужской</sex><birthday>01.02.1970</birthday>"
    "<icq>12345</icq><adress>Москва</adress><emails><mail0>boss@firm.ru</mail0></emails>"
    "<phonenumbers><phone0>100</phone0><disc0>работа</disc0></phonenumbers></user>\n"
    " <user><groupname>Друзья</groupname><nick>lena</nick><family>Смирнова</family>"
    "<name>Елена</name><lastname/><sex>Женский</sex><birthday/><icq/>"
    "<adress>Тверская,\u00a0д.\u00a01\nкв. 5</adress>"
    "<emails><mail0>lena@mail.ru</mail0></emails>"
    "<phonenumbers><phone0>111</phone0><disc0>дом</disc0></phonenumbers></user>\n"
    " <user><groupname>Друзья</groupname><nick>sasha</nick><family/><name>Саша</name>"
    "<lastname/><sex/><birthday/><icq/><adress>ул. Мира,&#13;\nд. "
    "2</adress><emails/><phonenumbers/>"
    "</user>\n";

// Non-breaking spaces and a line break, as an address is often written.
const std::string kLenaAddress = "Тверская,\u00a0д.\u00a01\nкв. 5";

// A record as bookOnDisk renders it.
struct Rec {
  std::string group{}, nick{}, family{}, name{}, lastname{}, sex{}, birthday{}, icq{}, adress{},
      mails{}, phones{};
  operator std::string() const {  // NOLINT: the tables list records as lines
    std::string line;
    for (const std::string* f : {&group, &nick, &family, &name, &lastname, &sex, &birthday, &icq,
                                 &adress, &mails, &phones}) {
      if (!line.empty() || f != &group) line += '|';
      line += *f;
    }
    return line;
  }
};

// The three records above.
const std::string kBoss = Rec{.group = "Работа",
                              .nick = "boss",
                              .family = "Иванов",
                              .name = "Пётр",
                              .lastname = "Ильич",
                              .sex = "Мужской",
                              .birthday = "01.02.1970",
                              .icq = "12345",
                              .adress = "Москва",
                              .mails = "boss@firm.ru",
                              .phones = "100,работа"};
const Rec kLenaRec{.group = "Друзья",
                   .nick = "lena",
                   .family = "Смирнова",
                   .name = "Елена",
                   .sex = "Женский",
                   .adress = kLenaAddress,
                   .mails = "lena@mail.ru",
                   .phones = "111,дом"};
const std::string kLena = kLenaRec;
// A line break as Windows writes it, kept by a character reference.
const Rec kSashaRec{
    .group = "Друзья", .nick = "sasha", .name = "Саша", .adress = "ул. Мира,\r\nд. 2"};
const std::string kSasha = kSashaRec;

// The records of the book file, one line each: the fields by position joined by "|", the
// e-mail addresses and the numbers with their descriptions joined by ",".
std::vector<std::string> bookOnDisk(const fs::path& path) {
  store::PhoneBook book;
  if (!book.load(path.string())) return {"(the file does not load)"};
  std::vector<std::string> lines;
  for (std::size_t r = 0; r < book.recordCount(); ++r)
    lines.push_back(test_support::fields(book.record(r)));
  return lines;
}

// The boxes of the program: messages and errors are noted (the user would close them),
// the file chooser is the real Qt dialog.
class UserDialogs final : public ui::Dialogs {
 public:
  void showMessage(const std::string& text) override { messages.push_back(text); }
  void showError(const std::string& text) override { errors.push_back(text); }
  std::optional<std::string> openFile(const std::string& initialDir,
                                      const std::string& fileName) override {
    return real.openFile(initialDir, fileName);
  }

  ui::qt::QtDialogs real;
  std::vector<std::string> messages;
  std::vector<std::string> errors;
};

// One step of the user's hands: a key as a keyboard sends it, text typed letter by letter,
// or something done with the mouse or the clipboard.
struct Key {
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  QString text;                           // typed text when key is Key_unknown
  std::function<void(QWidget*)> other{};  // given the widget that has the focus
};
Key press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { return {key, mods, {}}; }
Key type(const char* utf8) { return {Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(utf8)}; }
const Key kSelectAll = press(Qt::Key_A, Qt::ControlModifier);

// The line edit that takes the typing of a focused field (a combo box's own, or the field).
QLineEdit* lineEditOf(QWidget* focus) {
  if (auto* combo = qobject_cast<QComboBox*>(focus)) return combo->lineEdit();
  return qobject_cast<QLineEdit*>(focus);
}
// A click into the field just left of its first letter.
Key clickAtStart() {
  return {Qt::Key_unknown, Qt::NoModifier, {}, [](QWidget* focus) {
            QLineEdit* line = lineEditOf(focus);
            ASSERT_NE(line, nullptr);
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(3, line->height() / 2));
          }};
}
// Text copied elsewhere, then pasted with Ctrl+V.
Key paste(const char* utf8) {
  return {Qt::Key_unknown, Qt::NoModifier, {}, [text = QString::fromUtf8(utf8)](QWidget* focus) {
            QApplication::clipboard()->setText(text);
            QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
          }};
}

// Public, so that the tables' steps can use it.
class UserPaths : public ::testing::Test {
 public:
  void SetUp() override {
    bookPath = programDir / "book.xml";
    writeFile(bookPath, bookFile(kRecords));
    writeConfig("edFilepath=" + bookPath.string() + "\nlastgroup=Друзья\n");
    writeFile(programDir / "lang.ini",
              windows1251::fromUtf8("[LANGUAGES]\nLang1=English\nLang2=Русский\n"
                                    "[English]\nForm1=Phone book\nForm1tabBook=Book\n"
                                    "Form1lbFilepath=Book file:\n"));
  }
  void TearDown() override {
    window.reset();
    form.reset();
  }

  void writeConfig(const std::string& setting) {
    writeFile(programDir / "config.ini", windows1251::fromUtf8("[SETTING]\n" + setting));
  }

  // The program's start: the form and its creation handler, then the window shown and
  // made active.
  void start() { test_support::startShown(dialogs, programDir, form, window, true); }
  // The user closes the window: the event loop ends and the close handler runs.
  void stop() {
    window->close();
    settle();
    form->boundary([&] { form->FormClose(); });
    window.reset();
    form.reset();
  }

  std::string setting(std::string_view key) const {
    return ini::IniFile((programDir / "config.ini").string()).readString("SETTING", key, "(none)");
  }

  template <class W>
  W* widget(const ui::Component& c) const {
    auto* w = qobject_cast<W*>(window->widgetFor(c));
    EXPECT_NE(w, nullptr) << c.name();
    return w;
  }
  void settle() {
    if (window) window->syncPending();
    QApplication::processEvents();
  }
  void click(const ui::Component& c) {
    QTest::mouseClick(window->widgetFor(c), Qt::LeftButton);
    settle();
  }
  void clickTab(int index) {
    auto* bar = window->widgetFor(form->PageControl1)->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    settle();
  }
  void clickRow(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    auto* list = widget<QListView>(form->ListBox1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods,
                      list->visualRect(list->model()->index(row, 0)).center());
    settle();
  }
  void clickTreeNode(QTreeWidgetItem* item) {
    auto* tree = widget<QTreeWidget>(form->TreeView);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    settle();
  }
  // Opens the drop-down list with the mouse and clicks one of its items.
  void pickWithMouse(const ui::ComboBox& box, int index) {
    auto* combo = widget<QComboBox>(box);
    QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(combo->width() - 6, combo->height() / 2));
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
    // A release that comes quicker than a double click would belong to the opening press.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(index, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }));
    settle();
  }
  // Keys go where the keyboard sends them: to the widget that has the focus.
  void keys(const std::vector<Key>& sequence) {
    for (const Key& k : sequence) {
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr);
      if (k.other)
        k.other(target);
      else if (k.key == Qt::Key_unknown)
        test::typeText(target, k.text);
      else
        QTest::keyClick(target, k.key, k.mods);
    }
    settle();
  }
  // Clicks into a field, selects all it holds and types over it.
  void retype(const ui::Component& field, const char* text) {
    click(field);
    keys({kSelectAll, type(text)});
  }

  test_support::TempFolder tmp{"user_paths"};
  fs::path programDir = tmp.path();
  fs::path bookPath;
  UserDialogs dialogs;
  std::unique_ptr<app::MainForm> form;
  std::unique_ptr<ui::qt::Window> window;
};

// The everyday paths share a shape: start on the book, act through the widgets, close the
// window, then compare the book file and config.ini with what the user expects.
TEST_F(UserPaths, EverydayPathsEndInTheFiles) {
  struct Path {
    std::string name;
    std::function<void(UserPaths&)> act;
    std::vector<std::string> book;              // the records on disk afterwards
    bool untouched;                             // the book file is byte for byte the same
    std::map<std::string, std::string> config;  // keys of config.ini afterwards
  };
  const std::vector<Path> paths = {
      {"edit and apply",
       [](UserPaths& t) {
         t.clickRow(0);  // lena
         t.click(t.form->tbEdit);
         t.retype(t.form->edName, "Алёна");
         t.retype(t.form->edBirthday, "8 марта");
         t.click(t.form->tbApply);
       },
       {kBoss,
        [] {
          Rec r = kLenaRec;
          r.name = "Алёна";
          r.birthday = "8 марта";
          return std::string(r);
        }(),
        kSasha},
       false,
       {{"lastgroup", "Друзья"}, {"lastrecord", "lena"}}},
      {"create, type, apply",
       [](UserPaths& t) {
         t.click(t.form->tbCreate);
         t.retype(t.form->edNick, "Вова");
         t.retype(t.form->edName, "Владимир");
         t.retype(t.form->edFamily, "Петров");
         t.click(t.form->tbApply);
       },
       {kBoss, kLena, kSasha,
        Rec{.group = "Друзья",
            .nick = "Вова",
            .family = "Петров",
            .name = "Владимир",
            .sex = "Не указан"}},
       false,
       {{"lastgroup", "Друзья"}, {"lastrecord", "lena"}}},
      {"delete",
       [](UserPaths& t) {
         t.clickRow(1);  // sasha
         t.click(t.form->tbDelete);
       },
       {kBoss, kLena},
       false,
       {{"lastrecord", "lena"}}},
      {"cancel leaves the book as it was",
       [](UserPaths& t) {
         t.clickRow(0);
         t.click(t.form->tbEdit);
         t.retype(t.form->edName, "Никто");
         t.retype(t.form->edNick, "nobody");
         t.click(t.form->tbCancel);
       },
       {kBoss, kLena, kSasha},
       true,
       {{"lastrecord", "lena"}}},
      {"typing at the end of the address keeps the rest as it was",
       [](UserPaths& t) {
         t.clickRow(0);
         t.click(t.form->tbEdit);
         t.click(t.form->memoAdres);
         t.keys({press(Qt::Key_End, Qt::ControlModifier), type("0")});
         t.click(t.form->tbApply);
       },
       {kBoss,
        [] {
          Rec r = kLenaRec;
          r.adress += "0";
          return std::string(r);
        }(),
        kSasha},
       false,
       {{"lastrecord", "lena"}}},
      {"typing at the end of an address with Windows line breaks",
       [](UserPaths& t) {
         t.clickRow(1);  // sasha
         t.click(t.form->tbEdit);
         t.click(t.form->memoAdres);
         t.keys({press(Qt::Key_End, Qt::ControlModifier), type("а")});
         t.click(t.form->tbApply);
       },
       {kBoss, kLena,
        [] {
          Rec r = kSashaRec;
          r.adress = "ул. Мира,\nд. 2а";  // the field keeps line breaks as "\n"
          return std::string(r);
        }()},
       false,
       {{"lastrecord", "lena"}}},
      {"two numbers with descriptions added, one deleted",
       [](UserPaths& t) {
         t.clickRow(1);  // sasha, no numbers yet
         t.click(t.form->tbEdit);
         t.click(t.form->btnAddphone);
         t.retype(t.form->edTelephone, "222-33");
         t.retype(t.form->edPhonedesc, "мобильный");
         t.click(t.form->btnAddphone);
         t.click(t.form->btnAddphone);
         t.retype(t.form->edTelephone, "333");
         t.retype(t.form->edPhonedesc, "рабочий");
         t.click(t.form->btnAddphone);
         // The first number is picked from the list and deleted.
         t.pickWithMouse(t.form->cbTelephone, 0);
         EXPECT_EQ(t.form->edPhonedesc.text(), "мобильный");
         t.click(t.form->btnDeletephone);
         t.click(t.form->tbApply);
       },
       {kBoss, kLena,
        [] {
          Rec r = kSashaRec;
          r.phones = "333,рабочий";
          return std::string(r);
        }()},
       false,
       {{"lastrecord", "lena"}}},
      {"a language chosen",
       [](UserPaths& t) {
         t.clickTab(2);
         t.pickWithMouse(t.form->cbLang, 0);
         EXPECT_EQ(t.window->windowTitle(), "Phone book");
         EXPECT_EQ(t.window->widgetFor(t.form->PageControl1)->findChild<QTabBar*>()->tabText(0),
                   "Book");
       },
       {kBoss, kLena, kSasha},
       true,
       {{"Lang", "English"}, {"lastgroup", "Друзья"}}},
  };

  const std::string original = readFile(bookPath);
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    writeFile(bookPath, original);
    writeConfig("edFilepath=" + bookPath.string() + "\nlastgroup=Друзья\n");
    dialogs.errors.clear();
    start();
    path.act(*this);
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
    stop();

    EXPECT_EQ(bookOnDisk(bookPath), path.book);
    if (path.untouched) {
      EXPECT_TRUE(readFile(bookPath) == original) << "the book file was written";
    }
    EXPECT_EQ(setting("edFilepath"), bookPath.string());
    for (const auto& [key, value] : path.config) EXPECT_EQ(setting(key), value) << key;
  }
}

// The group picked last comes back after a restart in the same process, with its first
// record shown.
TEST_F(UserPaths, ChosenGroupSurvivesARestart) {
  start();
  ASSERT_EQ(form->cbGroup.text(), "Друзья");
  pickWithMouse(form->cbGroup, 1);  // "Работа"
  ASSERT_EQ(form->cbGroup.text(), "Работа");
  EXPECT_EQ(form->edNick.text(), "boss");
  stop();
  EXPECT_EQ(setting("lastgroup"), "Работа");
  EXPECT_EQ(setting("lastrecord"), "boss");

  start();
  EXPECT_EQ(widget<QComboBox>(form->cbGroup)->currentText(), "Работа");
  EXPECT_EQ(form->ListBox1.items(), std::vector<std::string>{"boss"});
  EXPECT_EQ(widget<QLineEdit>(form->edNick)->text(), "boss");
  EXPECT_EQ(widget<QLineEdit>(form->edFamily)->text(), "Иванов");
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(dialogs.errors.empty());
}

// Editing inside an editable combo box is editing at the caret, as in any field, also once
// the text matches none of its items; what is saved is what the field shows.
TEST_F(UserPaths, EditableComboBoxesEditAtTheCaret) {
  struct Case {
    std::string name;
    std::vector<Key> hands;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"Home, then typing inserts at the start",
       {kSelectAll, type("Nova"), press(Qt::Key_Home), type("XY")},
       "XYNova"},
      {"Ctrl+A, then a letter replaces everything",
       {kSelectAll, type("abc"), kSelectAll, type("Z")},
       "Z"},
      {"BackSpace deletes before the caret",
       {kSelectAll, type("abc"), press(Qt::Key_Left), press(Qt::Key_Left),
        press(Qt::Key_Backspace)},
       "bc"},
      {"Delete deletes after the caret",
       {kSelectAll, type("abc"), press(Qt::Key_Home), press(Qt::Key_Delete)},
       "bc"},
      {"Shift+arrows select what typing replaces",
       {kSelectAll, type("Друг"), press(Qt::Key_Home), press(Qt::Key_Right, Qt::ShiftModifier),
        press(Qt::Key_Right, Qt::ShiftModifier), type("Вр")},
       "Вруг"},
      {"End goes back to the end",
       {kSelectAll, type("abc"), press(Qt::Key_Home), press(Qt::Key_End), type("d")},
       "abcd"},
      {"paste goes in at the caret",
       {kSelectAll, type("abc"), press(Qt::Key_Home), press(Qt::Key_Right), paste("Юг")},
       "aЮгbc"},
      {"a mouse click places the caret",
       {kSelectAll, type("abc"), clickAtStart(), type("Z")},
       "Zabc"},
      {"a word mended at its start becomes an item",
       {kSelectAll, type("ужской"), press(Qt::Key_Home), type("М")},
       "Мужской"},
  };

  struct Box {
    std::string name;
    std::function<ui::ComboBox&(app::MainForm&)> box;
    std::function<void(UserPaths&)> open;  // brings the box into view, ready for typing
    std::function<std::optional<std::string>(const std::string& text)>
        lena;  // her record on disk after apply
  };
  auto inEditMode = [](UserPaths& t) {
    t.clickRow(0);  // lena
    t.click(t.form->tbEdit);
  };
  const std::vector<Box> boxes = {
      {"cbGroup in edit mode", [](app::MainForm& f) -> ui::ComboBox& { return f.cbGroup; },
       inEditMode,
       [](const std::string& text) -> std::optional<std::string> {
         Rec r = kLenaRec;
         r.group = text;
         return std::string(r);
       }},
      {"cbSex", [](app::MainForm& f) -> ui::ComboBox& { return f.cbSex; }, inEditMode,
       [](const std::string& text) -> std::optional<std::string> {
         Rec r = kLenaRec;
         r.sex = text == "Мужской" ? text : "";  // the item chosen, not a typed text
         return std::string(r);
       }},
      {"cbMail", [](app::MainForm& f) -> ui::ComboBox& { return f.cbMail; }, inEditMode,
       [](const std::string& text) -> std::optional<std::string> {
         Rec r = kLenaRec;
         r.mails += "," + text;
         return std::string(r);
       }},
      {"fontsymbolsComboBox",
       [](app::MainForm& f) -> ui::ComboBox& { return f.fontsymbolsComboBox; },
       [](UserPaths& t) {
         t.clickTab(2);
         t.clickTreeNode(t.widget<QTreeWidget>(t.form->TreeView)->topLevelItem(1)->child(1));
       },
       [](const std::string&) -> std::optional<std::string> { return std::nullopt; }},
  };

  const std::string original = readFile(bookPath);
  for (const Box& b : boxes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(b.name + ": " + c.name);
      writeFile(bookPath, original);
      start();
      b.open(*this);
      ui::ComboBox& box = b.box(*form);
      auto* combo = widget<QComboBox>(box);
      ASSERT_TRUE(combo->isEditable());
      QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
      ASSERT_EQ(QApplication::focusWidget(), combo);
      keys(c.hands);
      EXPECT_EQ(box.text(), c.text);
      EXPECT_EQ(combo->lineEdit()->text(), qs(c.text));

      if (const auto lena = b.lena(c.text)) {
        click(form->tbApply);
        EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
        EXPECT_EQ(bookOnDisk(bookPath), (std::vector<std::string>{kBoss, *lena, kSasha}));
      }
      stop();
    }
  }
}

// The group box gives up its line edit when edit mode ends, and Qt deletes it; the box is
// then focused again in every way a user reaches it, and once more made editable. Each way
// ends with the box focused, showing the group, and taking typing in the next edit mode.
TEST_F(UserPaths, GroupBoxTakesTheFocusAfterEditMode) {
  struct Case {
    std::string name;
    std::function<void(UserPaths&)> leave;  // from the record list, into and out of editing
    std::function<void(UserPaths&)> focus;  // the group box focused again
    std::string group;                      // cbGroup afterwards: the group being shown
    std::vector<std::string> book;
  };
  auto editThen = [](const ui::Component& (*button)(app::MainForm&)) {
    return [button](UserPaths& t) {
      t.click(t.form->tbEdit);
      t.click(button(*t.form));
    };
  };
  auto clickBox = [](UserPaths& t) {
    auto* combo = t.widget<QComboBox>(t.form->cbGroup);
    QTest::mouseClick(combo, Qt::LeftButton);
    t.settle();
    combo->hidePopup();
    t.settle();
  };
  auto tabFromList = [](UserPaths& t) {
    t.clickRow(0);
    t.keys({press(Qt::Key_Tab)});
  };
  // Another window takes the focus, then the user comes back.
  auto awayAndBack = [](UserPaths& t) {
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    t.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.window.get()));
    t.settle();
  };
  const std::vector<Case> cases = {
      {"Edit, Apply, a click on the box",
       editThen([](app::MainForm& f) -> const ui::Component& { return f.tbApply; }),
       clickBox,
       "Друзья",
       {kBoss, kLena, kSasha}},
      {"Edit, Cancel, a click on the box",
       editThen([](app::MainForm& f) -> const ui::Component& { return f.tbCancel; }),
       clickBox,
       "Друзья",
       {kBoss, kLena, kSasha}},
      {"Edit, Cancel, Tab from the record list",
       editThen([](app::MainForm& f) -> const ui::Component& { return f.tbCancel; }),
       tabFromList,
       "Друзья",
       {kBoss, kLena, kSasha}},
      {"Create, a group typed, Apply, another window and back",
       [](UserPaths& t) {
         t.click(t.form->tbCreate);
         t.retype(t.form->edNick, "Вова");
         auto* combo = t.widget<QComboBox>(t.form->cbGroup);
         QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
         t.keys({kSelectAll, type("Соседи")});
         t.click(t.form->tbApply);
         ASSERT_EQ(QApplication::focusWidget(), combo);
       },
       awayAndBack,
       "Друзья",
       {kBoss, kLena, kSasha, Rec{.group = "Соседи", .nick = "Вова", .sex = "Не указан"}}},
  };

  const std::string original = readFile(bookPath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(bookPath, original);
    dialogs.errors.clear();
    start();
    clickRow(0);  // lena
    c.leave(*this);
    ASSERT_FALSE(widget<QComboBox>(form->cbGroup)->isEditable());
    c.focus(*this);
    auto* combo = widget<QComboBox>(form->cbGroup);
    EXPECT_EQ(QApplication::focusWidget(), combo);
    EXPECT_EQ(form->cbGroup.text(), c.group);
    EXPECT_EQ(combo->currentText(), qs(c.group));

    // The next edit mode makes a new line edit, which takes typing as the first one did.
    click(form->tbEdit);
    ASSERT_TRUE(combo->isEditable());
    QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
    keys({press(Qt::Key_End), type("!")});
    EXPECT_EQ(form->cbGroup.text(), c.group + "!");
    click(form->tbCancel);
    clickBox(*this);
    EXPECT_EQ(QApplication::focusWidget(), combo);
    stop();
    EXPECT_EQ(bookOnDisk(bookPath), c.book);
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
  }
}

// What the record list shows highlighted is what the window holds selected, whatever keys
// the user tries on it; Shift and Ctrl extend the selection by mouse and keyboard.
TEST_F(UserPaths, RecordListShowsExactlyTheSelectionItHolds) {
  struct Case {
    std::string name;
    std::function<void(UserPaths&)> hands;  // after a click on the first row
    std::vector<int> selected;
  };
  auto keysOnList = [](std::vector<Key> k) { return [k](UserPaths& t) { t.keys(k); }; };
  const std::vector<Case> cases = {
      {"Ctrl+A", keysOnList({kSelectAll}), {0}},
      {"Ctrl+Space on another row",
       keysOnList(
           {press(Qt::Key_Down, Qt::ControlModifier), press(Qt::Key_Space, Qt::ControlModifier)}),
       {1}},
      {"Space", keysOnList({press(Qt::Key_Space)}), {0}},
      {"Shift+Down twice",
       keysOnList({press(Qt::Key_Down, Qt::ShiftModifier), press(Qt::Key_Down, Qt::ShiftModifier)}),
       {0, 1, 2}},
      {"Shift+click, then Ctrl+click",
       [](UserPaths& t) {
         t.clickRow(2, Qt::ShiftModifier);
         t.clickRow(1, Qt::ControlModifier);
       },
       {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeConfig("edFilepath=" + bookPath.string() + "\nlastgroup=Все группы\n");
    start();
    ASSERT_EQ(form->ListBox1.itemCount(), 3);
    clickRow(0);
    c.hands(*this);

    std::vector<int> held;
    for (int i = 0; i < form->ListBox1.itemCount(); ++i)
      if (form->ListBox1.selected(i)) held.push_back(i);
    std::vector<int> shown;
    auto* list = widget<QListView>(form->ListBox1);
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
      shown.push_back(index.row());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(held, c.selected);
    EXPECT_EQ(shown, held);
    EXPECT_EQ(list->currentIndex().row(), form->ListBox1.itemIndex());
    stop();
  }
}

// The file chooser is the real dialog: the user types the other book's name into it and
// presses Enter. The lists, the fields and later commands then belong to the other book.
TEST_F(UserPaths, FileChooserOpensAnotherBook) {
  struct Case {
    std::string name;
    std::string records;                 // of the other book
    std::vector<std::string> listed;     // ListBox1 afterwards
    std::string nick;                    // edNick afterwards
    std::vector<std::string> afterEdit;  // the other book after Edit, a new name and Apply
  };
  const Rec kolya{.group = "Друзья", .nick = "kolya", .name = "Коля"};
  const Rec mama{.group = "Семья", .nick = "mama", .name = "Мама"};
  const std::string kolyaXml =
      " <user><groupname>Друзья</groupname><nick>kolya</nick><family/><name>Коля</name><lastname/>"
      "<sex/><birthday/><icq/><adress/><emails/><phonenumbers/></user>\n";
  const std::string mamaXml =
      " <user><groupname>Семья</groupname><nick>mama</nick><family/><name>Мама</name><lastname/>"
      "<sex/><birthday/><icq/><adress/><emails/><phonenumbers/></user>\n";
  Rec kolyaRenamed = kolya;
  kolyaRenamed.name = "Николай";
  const std::vector<Case> cases = {
      {"the remembered group is there",
       kolyaXml + mamaXml,
       {"kolya"},
       "kolya",
       {kolyaRenamed, mama}},
      // Nothing of the book left behind stays in the fields, and no command reaches it.
      {"the remembered group is not there", mamaXml, {}, "", {mama}},
  };

  const std::string original = readFile(bookPath);
  const fs::path other = programDir / "другая книга.xml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(other, bookFile(c.records));
    writeConfig("edFilepath=" + bookPath.string() + "\nlastgroup=Друзья\n");
    start();
    ASSERT_EQ(form->edNick.text(), "lena");
    clickTab(2);
    QString typedInto;
    QTimer::singleShot(0, [&] {
      if (!QTest::qWaitFor(
              [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }))
        return;
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
      if (name == nullptr) {
        chooser->reject();
        return;
      }
      // It opens in the folder of the book shown at start, where the other one lies too.
      name->setFocus();
      test::typeText(name, QString::fromStdString(other.filename().string()));
      typedInto = name->text();
      QTest::keyClick(name, Qt::Key_Return);
      if (chooser->isVisible()) {
        ADD_FAILURE() << "the chooser is still open after Enter";
        chooser->reject();
      }
    });
    click(form->Button3);
    ASSERT_EQ(typedInto, QString::fromStdString(other.filename().string()));
    EXPECT_EQ(form->edFilepath.text(), other.string());
    EXPECT_EQ(setting("edFilepath"), other.string());
    EXPECT_EQ(form->ListBox1.items(), c.listed);
    EXPECT_EQ(widget<QLineEdit>(form->edNick)->text(), qs(c.nick));
    if (c.listed.empty()) {
      EXPECT_EQ(widget<QLineEdit>(form->edName)->text(), "");
    }

    clickTab(0);
    click(form->tbEdit);
    retype(form->edName, "Николай");
    click(form->tbApply);
    stop();
    EXPECT_EQ(bookOnDisk(other), c.afterEdit);
    EXPECT_TRUE(readFile(bookPath) == original) << "the book file was written";
    EXPECT_EQ(setting("edFilepath"), other.string());
    dialogs.errors.clear();
  }
}

// A stored book that is gone: the report is shown, the path moves to base2.xml in the
// program folder, and the book found there is opened and saved to.
TEST_F(UserPaths, StartFallsBackToAnExistingBase2) {
  const fs::path gone = programDir / "gone.xml";
  const fs::path base2 = programDir / "base2.xml";
  writeFile(base2, bookFile(kRecords));
  writeConfig("edFilepath=" + gone.string() + "\nlastgroup=Друзья\n");
  start();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages.front().find("gone.xml"), std::string::npos)
      << dialogs.messages.front();
  EXPECT_EQ(form->edFilepath.text(), base2.string());
  EXPECT_EQ(setting("edFilepath"), base2.string());
  EXPECT_EQ(form->ListBox1.items(), (std::vector<std::string>{"lena", "sasha"}));
  EXPECT_EQ(widget<QLineEdit>(form->edNick)->text(), "lena");

  clickRow(1);
  click(form->tbEdit);
  retype(form->edFamily, "Белов");
  click(form->tbApply);
  stop();
  Rec sasha = kSashaRec;
  sasha.family = "Белов";
  EXPECT_EQ(bookOnDisk(base2), (std::vector<std::string>{kBoss, kLena, sasha}));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
}

// A delete or an apply whose save fails (the path names a folder that does not exist)
// changes nothing: the record stays listed and shown, an apply stays open with the typed
// text, and the same button, pressed again once the path is right, does the command.
TEST_F(UserPaths, ACommandWhoseSaveFailedWorksWhenPressedAgain) {
  struct Case {
    std::string name;
    std::function<void(UserPaths&)> prepare;  // with lena shown
    std::function<const ui::Component&(const app::MainForm&)> button;
    bool editing;           // after the failure
    std::string nameShown;  // in edName after the failure
    std::vector<std::string> book;
  };
  Rec renamed = kLenaRec;
  renamed.name = "Чужой";
  const std::vector<Case> cases = {
      {"Delete",
       [](UserPaths&) {},
       [](const app::MainForm& f) -> const ui::Component& { return f.tbDelete; },
       false,
       "Елена",
       {kBoss, kSasha}},
      {"Edit and Apply",
       [](UserPaths& t) {
         t.click(t.form->tbEdit);
         t.retype(t.form->edName, "Чужой");
       },
       [](const app::MainForm& f) -> const ui::Component& { return f.tbApply; },
       true,
       "Чужой",
       {kBoss, renamed, kSasha}},
  };
  const std::string original = readFile(bookPath);
  const fs::path missing = programDir / "нет такой папки" / "book.xml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(bookPath, original);
    dialogs.errors.clear();
    start();
    clickTab(2);
    retype(form->edFilepath, missing.string().c_str());
    clickTab(0);
    clickRow(0);  // lena
    c.prepare(*this);
    click(c.button(*form));
    ASSERT_EQ(dialogs.errors.size(), 1u);
    const std::string unwritable = "Unable to write to " + missing.string();
    EXPECT_EQ(dialogs.errors.front().substr(0, unwritable.size()), unwritable);
    EXPECT_TRUE(readFile(bookPath) == original) << "the book file was written";
    auto* list = widget<QListView>(form->ListBox1);
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "lena");
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(widget<QLineEdit>(form->edNick)->text(), "lena");
    EXPECT_EQ(widget<QLineEdit>(form->edName)->text(), qs(c.nameShown));
    EXPECT_EQ(widget<QToolButton>(form->tbApply)->isEnabled(), c.editing);

    clickTab(2);
    retype(form->edFilepath, bookPath.string().c_str());
    clickTab(0);
    click(c.button(*form));
    EXPECT_EQ(dialogs.errors.size(), 1u) << dialogs.errors.back();
    stop();
    EXPECT_EQ(bookOnDisk(bookPath), c.book);
    EXPECT_EQ(setting("edFilepath"), bookPath.string());
  }
}

// Every start opens on "Все группы" unless another group was picked last. Editing a record
// there keeps its own group, a record made there has none unless the user types one, and
// the lists come back on "Все группы".
TEST_F(UserPaths, EditingFromEveryGroupKeepsTheRecordsOwnGroup) {
  struct Case {
    std::string name;
    std::function<void(UserPaths&)> open;  // Edit or Create, as the user reaches it
    std::string groupShown;                // in cbGroup once editing
    std::function<void(UserPaths&)> type;
    std::vector<std::string> book;
  };
  Rec boss2{.group = "Работа",
            .nick = "boss",
            .family = "Иванов",
            .name = "Павел",
            .lastname = "Ильич",
            .sex = "Мужской",
            .birthday = "01.02.1970",
            .icq = "12345",
            .adress = "Москва",
            .mails = "boss@firm.ru",
            .phones = "100,работа"};
  Rec lenaFamily = kLenaRec;
  lenaFamily.group = "Семья";
  const auto editRow = [](int row) {
    return [row](UserPaths& t) {
      t.clickRow(row);
      t.click(t.form->tbEdit);
    };
  };
  const auto create = [](UserPaths& t) { t.click(t.form->tbCreate); };
  const auto nick = [](UserPaths& t) { t.retype(t.form->edNick, "Вова"); };
  const std::vector<Case> cases = {
      {"edit",
       editRow(0),
       "Работа",
       [](UserPaths& t) { t.retype(t.form->edName, "Павел"); },
       {boss2, kLena, kSasha}},
      {"edit and type another group",
       editRow(1),
       "Друзья",
       [](UserPaths& t) { t.retype(t.form->cbGroup, "Семья"); },
       {kBoss, lenaFamily, kSasha}},
      {"create", create, "", nick, {kBoss, kLena, kSasha, Rec{.nick = "Вова", .sex = "Не указан"}}},
      {"create and type a group",
       create,
       "",
       [nick](UserPaths& t) {
         nick(t);
         t.retype(t.form->cbGroup, "Соседи");
       },
       {kBoss, kLena, kSasha, Rec{.group = "Соседи", .nick = "Вова", .sex = "Не указан"}}},
  };
  const std::string original = readFile(bookPath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(bookPath, original);
    writeConfig("edFilepath=" + bookPath.string() + "\n");
    start();
    auto* groups = widget<QComboBox>(form->cbGroup);
    ASSERT_EQ(groups->currentText(), "Все группы");
    c.open(*this);
    EXPECT_EQ(groups->currentText(), qs(c.groupShown));
    c.type(*this);
    click(form->tbApply);
    EXPECT_EQ(groups->currentText(), "Все группы");
    EXPECT_EQ(groups->currentIndex(), 0);
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
    stop();
    EXPECT_EQ(bookOnDisk(bookPath), c.book);
  }
}

// An empty book shows no record: the fields are empty, not the design's texts, and Edit is
// not offered. An Apply with no record (the developer panel's Edit still opens the fields)
// says so and keeps the mode and what was typed; Create makes the record.
TEST_F(UserPaths, AnEmptyBookShowsNoRecordAndDropsNothingTyped) {
  writeFile(bookPath, bookFile(""));
  start();
  for (const ui::Component* field : std::initializer_list<const ui::Component*>{
           &form->edNick, &form->edName, &form->edFamily, &form->edLastname, &form->edBirthday,
           &form->edICQ, &form->edPhonedesc})
    EXPECT_EQ(widget<QLineEdit>(*field)->text(), "") << field->name();
  EXPECT_EQ(widget<QComboBox>(form->cbMail)->currentText(), "");
  EXPECT_FALSE(widget<QToolButton>(form->tbEdit)->isEnabled());
  click(form->tbEdit);
  EXPECT_TRUE(form->ListBox1.enabled()) << "no edit mode";

  // The developer panel lies beyond the window's right edge; maximised, Tab reaches it.
  window->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->width() > 537; }));
  QWidget* edit = window->widgetFor(form->Button8);
  for (int i = 0; i < 200 && QApplication::focusWidget() != edit; ++i) keys({press(Qt::Key_Tab)});
  ASSERT_EQ(QApplication::focusWidget(), edit);
  keys({press(Qt::Key_Space)});
  ASSERT_FALSE(form->ListBox1.enabled()) << "edit mode";
  window->showNormal();
  retype(form->edName, "Иван");
  click(form->tbApply);
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{
                "Нет записи для сохранения. Создайте запись кнопкой «Создать запись»."});
  EXPECT_FALSE(form->ListBox1.enabled()) << "still in edit mode";
  EXPECT_TRUE(widget<QToolButton>(form->tbApply)->isEnabled());
  EXPECT_EQ(widget<QLineEdit>(form->edName)->text(), "Иван");
  EXPECT_EQ(bookOnDisk(bookPath), std::vector<std::string>{});

  click(form->tbCancel);
  click(form->tbCreate);
  retype(form->edNick, "Ваня");
  retype(form->edName, "Иван");
  click(form->tbApply);
  EXPECT_TRUE(widget<QToolButton>(form->tbEdit)->isEnabled());
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
  stop();
  const std::string vanya = Rec{.nick = "Ваня", .name = "Иван", .sex = "Не указан"};
  EXPECT_EQ(bookOnDisk(bookPath), std::vector<std::string>{vanya});
}

// A record written by hand with only a group, a nick and a family shows nothing in the
// fields it lacks, over the design's texts at start and over the record shown before, and
// "+" opens an empty number field: applying it as shown writes none of those texts.
TEST_F(UserPaths, AShortRecordShowsAndSavesOnlyWhatItHolds) {
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "the first record shown" : "shown after a full record");
    writeFile(bookPath, bookFile(std::string(first ? "" : kRecords) +
                                 " <user><groupname>Друзья</groupname><nick>kid</nick>"
                                 "<family>Малыш</family></user>\n"));
    start();
    if (!first) clickRow(2);  // lena, sasha, kid
    ASSERT_EQ(form->edNick.text(), "kid");
    for (const ui::Component* field : std::initializer_list<const ui::Component*>{
             &form->edName, &form->edLastname, &form->edBirthday, &form->edICQ, &form->edPhonedesc})
      EXPECT_EQ(widget<QLineEdit>(*field)->text(), "") << field->name();
    EXPECT_EQ(widget<QPlainTextEdit>(form->memoAdres)->toPlainText(), "");
    EXPECT_EQ(widget<QComboBox>(form->cbSex)->currentText(), "");
    EXPECT_EQ(widget<QComboBox>(form->cbMail)->currentText(), "");
    EXPECT_EQ(widget<QComboBox>(form->cbMail)->count(), 0);
    EXPECT_EQ(widget<QComboBox>(form->cbTelephone)->count(), 0);

    click(form->tbEdit);
    click(form->btnAddphone);
    EXPECT_EQ(widget<QLineEdit>(form->edTelephone)->text(), "");
    click(form->btnAddphone);  // Ok with nothing typed
    click(form->tbApply);
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
    stop();
    const std::string kid = Rec{.group = "Друзья", .nick = "kid", .family = "Малыш"};
    EXPECT_EQ(bookOnDisk(bookPath).back(), kid);
  }
}

// Once the typed text matches no item, no item is chosen: the arrow keys and the wheel
// move from there (Down to the first item, Up nowhere), and the opened list marks none.
TEST_F(UserPaths, ComboBoxWithTypedTextMovesFromNoItem) {
  struct Case {
    std::string name;
    std::function<void(UserPaths&, QComboBox*)> hands;
    std::string text;
  };
  auto wheel = [](QComboBox* combo, int dy) {
    const QPointF at(combo->width() / 2.0, combo->height() / 2.0);
    QWheelEvent e(at, combo->mapToGlobal(at), {}, {0, dy}, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &e);
  };
  const std::vector<Case> cases = {
      {"Down", [](UserPaths& t, QComboBox*) { t.keys({press(Qt::Key_Down)}); }, "Мужской"},
      {"Up", [](UserPaths& t, QComboBox*) { t.keys({press(Qt::Key_Up)}); }, "Xy"},
      {"wheel towards the user", [wheel](UserPaths&, QComboBox* c) { wheel(c, -120); }, "Мужской"},
      {"wheel away", [wheel](UserPaths&, QComboBox* c) { wheel(c, 120); }, "Xy"},
      {"the list opened",
       [](UserPaths&, QComboBox* c) {
         c->showPopup();
         EXPECT_FALSE(c->view()->currentIndex().isValid());
         EXPECT_TRUE(c->view()->selectionModel()->selectedIndexes().isEmpty());
         c->hidePopup();
       },
       "Xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    auto* sex = widget<QComboBox>(form->cbSex);
    ASSERT_EQ(form->cbSex.text(), "Женский");  // lena's, the second item
    QTest::mouseClick(sex->lineEdit(), Qt::LeftButton);
    keys({kSelectAll, type("Xy")});
    ASSERT_EQ(form->cbSex.itemIndex(), -1);
    c.hands(*this, sex);
    settle();
    EXPECT_EQ(form->cbSex.text(), c.text);
    EXPECT_EQ(sex->lineEdit()->text(), qs(c.text));
    stop();
  }
}

// No field limits the length of its text: a field longer than Qt's default limit for a
// line edit is shown, edited at its end and saved whole.
TEST_F(UserPaths, LongFieldsKeepEveryCharacter) {
  const std::string longName(40000, 'n');
  const std::string longMail = std::string(40000, 'm') + "@mail.ru";
  writeFile(
      bookPath,
      bookFile(" <user><groupname>Друзья</groupname><nick>long</nick><family/><name>" + longName +
               "</name><lastname/><sex/><birthday/><icq/><adress/><emails/><phonenumbers/>"
               "</user>\n"));
  start();
  ASSERT_EQ(form->edName.text(), longName);
  EXPECT_EQ(widget<QLineEdit>(form->edName)->text().size(), 40000);
  click(form->tbEdit);
  click(form->edName);
  keys({press(Qt::Key_End), type("ы")});
  QApplication::clipboard()->setText(QString::fromStdString(longMail));
  click(form->cbMail);
  keys({press(Qt::Key_V, Qt::ControlModifier)});
  click(form->tbApply);
  stop();
  const std::string saved =
      Rec{.group = "Друзья", .nick = "long", .name = longName + "ы", .mails = longMail};
  EXPECT_EQ(bookOnDisk(bookPath), std::vector<std::string>{saved});
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
}

// A record command's key followed at once by typing: the typing goes into the nick, over
// its text, from wherever the focus was (the page tabs, where a window manager puts it at
// start; the record list that edit mode locks; nowhere; a field that edit mode opens), and
// stays in a field the user was typing into. "+" followed at once by a number types the
// number.
TEST_F(UserPaths, TypingRightAfterACommandKeyLandsInTheRecord) {
  struct From {
    std::string name;
    std::function<void(UserPaths&)> focus;
    const ui::Control& typedInto;
  };
  start();
  const std::vector<From> froms = {
      {"the page tabs",
       [](UserPaths& t) {
         t.window->widgetFor(t.form->PageControl1)->findChild<QTabBar*>()->setFocus();
       },
       form->edNick},
      {"the record list", [](UserPaths& t) { t.widget<QWidget>(t.form->ListBox1)->setFocus(); },
       form->edNick},
      {"nowhere",
       [](UserPaths&) {
         if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
       },
       form->edNick},
      {"the nick", [](UserPaths& t) { t.click(t.form->edNick); }, form->edNick},
      {"the family name", [](UserPaths& t) { t.click(t.form->edFamily); }, form->edNick},
      {"the e-mail box",
       [](UserPaths& t) {
         QTest::mouseClick(t.widget<QComboBox>(t.form->cbMail)->lineEdit(), Qt::LeftButton);
       },
       form->cbMail},
  };
  for (const From& from : froms) {
    for (const Key& command : {press(Qt::Key_N, Qt::ControlModifier), press(Qt::Key_F2)}) {
      SCOPED_TRACE(from.name + (command.key == Qt::Key_N ? ", Ctrl+N" : ", F2"));
      from.focus(*this);
      settle();
      // With no focus the window itself receives the key.
      QWidget* target = QApplication::focusWidget();
      QTest::keyClick(target != nullptr ? target : window.get(), command.key, command.mods);
      settle();
      ASSERT_FALSE(form->ListBox1.enabled()) << "edit mode";
      EXPECT_EQ(QApplication::focusWidget(), window->viewFor(from.typedInto)->focusTarget());
      EXPECT_EQ(form->focused(), &from.typedInto);
      keys({type("Тест1")});
      if (&from.typedInto == &form->cbMail)
        EXPECT_EQ(form->cbMail.text(), "Тест1");  // lena's address is in the list only
      else
        EXPECT_EQ(form->edNick.text(), "Тест1");
      keys({press(Qt::Key_Escape)});
    }
  }

  // Created and applied by keys alone, and a number added with "+" and typed at once.
  widget<QWidget>(form->ListBox1)->setFocus();
  keys({press(Qt::Key_N, Qt::ControlModifier), type("Тест1")});
  click(form->btnAddphone);
  EXPECT_EQ(QApplication::focusWidget(), window->widgetFor(form->edTelephone));
  EXPECT_EQ(form->focused(), &form->edTelephone);
  keys({type("555")});
  click(form->btnAddphone);
  keys({press(Qt::Key_S, Qt::ControlModifier)});
  stop();
  const std::string added =
      Rec{.group = "Друзья", .nick = "Тест1", .sex = "Не указан", .phones = "555,"};
  EXPECT_EQ(bookOnDisk(bookPath), (std::vector<std::string>{kBoss, kLena, kSasha, added}));
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
}

// A field as long as the book's reader reads (10,000,000 bytes of UTF-8: a Cyrillic letter
// counts two, although the Windows-1251 file holds it in one): typed up to it, Apply saves
// and the book opens again; one letter more and Apply is refused, the file as it was and the
// edit still open to shorten it.
TEST_F(UserPaths, AFieldAtTheReadersLimitIsSavedAndOneLetterMoreIsRefused) {
  constexpr std::size_t kLimit = 10'000'000;
  std::string address;
  address.reserve(kLimit);
  for (std::size_t i = 0; address.size() < kLimit - 81; ++i) address += i % 80 == 79 ? "\n" : "ы";
  address.append(kLimit - 1 - address.size(), 'x');
  writeFile(bookPath, bookFile(" <user><groupname>Друзья</groupname><nick>long</nick><family/>"
                               "<name/><lastname/><sex/><birthday/><icq/><adress>" +
                               address + "</adress><emails/><phonenumbers/></user>\n"));
  start();
  ASSERT_EQ(dialogs.errors, std::vector<std::string>{});
  const auto typeAtTheEnd = [&](const char* letter) {
    click(form->tbEdit);
    click(form->memoAdres);
    keys({press(Qt::Key_End, Qt::ControlModifier), type(letter)});
    click(form->tbApply);
  };
  typeAtTheEnd("x");
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
  const std::string saved = readFile(bookPath);
  const std::vector<std::string> onDisk = bookOnDisk(bookPath);
  ASSERT_EQ(onDisk.size(), 1u);
  EXPECT_TRUE(onDisk[0] ==
              std::string(Rec{.group = "Друзья", .nick = "long", .adress = address + "x"}));

  typeAtTheEnd("ы");
  EXPECT_EQ(dialogs.errors,
            std::vector<std::string>{"Unable to write the record: its address holds 10000002 "
                                     "bytes of UTF-8, more than the 10000000 one text of a phone "
                                     "book may hold"});
  EXPECT_TRUE(readFile(bookPath) == saved) << "the file is as it was";
  EXPECT_FALSE(form->ListBox1.enabled()) << "the edit stays open";
  click(form->tbCancel);
  stop();

  dialogs.errors.clear();
  start();
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{}) << "the book opens again";
  EXPECT_EQ(form->memoAdres.text().size(), kLimit);
}

// A user who has only the keyboard: Tab moves between the fields (and never onto the
// developer panel that lies beyond the window's edge), the record commands have keys that
// work wherever the focus is, and each acts exactly as a click on its button: only while
// that button is enabled, and once per press however long the key is held.
TEST_F(UserPaths, KeyboardAloneCreatesEditsAppliesCancelsAndDeletes) {
  start();
  std::vector<std::string> visited;
  // Tab, noting every control that takes the focus.
  auto tab = [&] {
    keys({press(Qt::Key_Tab)});
    if (form->focused() != nullptr) visited.push_back(form->focused()->name());
  };
  auto tabTo = [&](const ui::Control& c) {
    for (int i = 0; i < 60 && form->focused() != &c; ++i) tab();
    ASSERT_EQ(form->focused(), &c) << c.name();
    ASSERT_EQ(QApplication::focusWidget(), window->viewFor(c)->focusTarget()) << c.name();
  };
  auto fileUnchangedBy = [&](const std::vector<Key>& sequence) {
    const std::string before = readFile(bookPath);
    keys(sequence);
    EXPECT_EQ(readFile(bookPath), before);
  };

  // Edit sasha, the second record of the group, and apply with Ctrl+Return while the
  // address memo has the focus: the key applies and types no line break.
  tabTo(form->ListBox1);
  keys({press(Qt::Key_Down)});
  ASSERT_EQ(form->edNick.text(), "sasha");
  keys({press(Qt::Key_F2)});
  ASSERT_TRUE(!form->ListBox1.enabled());
  tabTo(form->edName);
  keys({kSelectAll, type("Александр")});
  tabTo(form->memoAdres);
  keys({press(Qt::Key_End, Qt::ControlModifier), type(" кв. 3"),
        press(Qt::Key_Return, Qt::ControlModifier)});
  EXPECT_TRUE(form->ListBox1.enabled());
  Rec sasha = kSashaRec;
  sasha.name = "Александр";
  sasha.adress = "ул. Мира,\nд. 2 кв. 3";  // the memo gives its lines back joined by "\n"
  EXPECT_EQ(bookOnDisk(bookPath), (std::vector<std::string>{kBoss, kLena, sasha}));

  // Outside edit mode the keys of apply and cancel do nothing; inside it, those of create,
  // edit and delete do nothing.
  fileUnchangedBy({press(Qt::Key_S, Qt::ControlModifier), press(Qt::Key_Escape)});
  EXPECT_TRUE(form->ListBox1.enabled());

  // Create with Ctrl+N, type the nick, apply with Ctrl+S.
  keys({press(Qt::Key_N, Qt::ControlModifier)});
  ASSERT_FALSE(form->ListBox1.enabled());
  fileUnchangedBy({press(Qt::Key_N, Qt::ControlModifier), press(Qt::Key_F2),
                   press(Qt::Key_Delete, Qt::ControlModifier)});
  tabTo(form->edNick);
  keys({kSelectAll, type("Вова"), press(Qt::Key_S, Qt::ControlModifier)});
  EXPECT_TRUE(form->ListBox1.enabled());
  const std::string vova = Rec{.group = "Друзья", .nick = "Вова", .sex = "Не указан"};
  EXPECT_EQ(bookOnDisk(bookPath), (std::vector<std::string>{kBoss, kLena, sasha, vova}));

  // Edit with Ctrl+E, type, cancel with Escape: the typing is gone and nothing is written.
  fileUnchangedBy({press(Qt::Key_E, Qt::ControlModifier)});
  ASSERT_FALSE(form->ListBox1.enabled());
  tabTo(form->edFamily);
  fileUnchangedBy({kSelectAll, type("Опечатка"), press(Qt::Key_Escape)});
  EXPECT_TRUE(form->ListBox1.enabled());
  EXPECT_EQ(form->edFamily.text(), "Смирнова");
  EXPECT_EQ(widget<QLineEdit>(form->edFamily)->text(), qs("Смирнова"));

  // Cancelled while typing a group: the group box stops being editable and keeps the
  // focus, also once its line edit is gone.
  keys({press(Qt::Key_F2)});
  tabTo(form->cbGroup);
  fileUnchangedBy({kSelectAll, type("Другие"), press(Qt::Key_Escape)});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form->ListBox1.enabled());
  EXPECT_EQ(form->focused(), &form->cbGroup);
  EXPECT_EQ(QApplication::focusWidget(), window->widgetFor(form->cbGroup));

  // Delete lena with Ctrl+Delete while the search field has the focus: the record goes,
  // the field keeps its text. The key held down deletes no further record.
  tabTo(form->edSearch);
  const QString search = widget<QLineEdit>(form->edSearch)->text();
  ASSERT_EQ(form->edNick.text(), "lena");
  keys({press(Qt::Key_Delete, Qt::ControlModifier)});
  for (int i = 0; i < 3; ++i) {
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier, QString(), true);
    QApplication::sendEvent(QApplication::focusWidget(), &repeat);
  }
  settle();
  EXPECT_EQ(widget<QLineEdit>(form->edSearch)->text(), search);
  EXPECT_EQ(bookOnDisk(bookPath), (std::vector<std::string>{kBoss, sasha, vova}));

  // The whole cycle, outside edit mode and in it, stays on the window's visible part.
  tabTo(form->edNick);
  keys({press(Qt::Key_Tab)});
  EXPECT_EQ(form->focused(), &form->PageControl1);
  keys({press(Qt::Key_F2)});
  for (int i = 0; i < 40; ++i) tab();
  keys({press(Qt::Key_Escape)});
  for (const std::string& name : visited) {
    const ui::Component* top = form->findComponent(name);
    while (top->parent() != nullptr) top = top->parent();
    EXPECT_EQ(top, &form->PageControl1) << name;
  }
  EXPECT_EQ(bookOnDisk(bookPath), (std::vector<std::string>{kBoss, sasha, vova}));

  // Maximised, Tab from the nick reaches the developer panel again.
  window->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->width() > 537; }));
  tabTo(form->edNick);
  keys({press(Qt::Key_Tab)});
  EXPECT_EQ(form->focused(), &form->Button1);
  EXPECT_EQ(QApplication::focusWidget(), window->widgetFor(form->Button1));
  stop();
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
}

}  // namespace
