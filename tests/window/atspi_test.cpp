// What a screen reader reads of the combo boxes over the real AT-SPI bus: the program's
// own window on an X display, driven by real key presses, and after each step a pyatspi
// client (another process, as a screen reader is) reads every combo box's label, name,
// selected item and typed text. Run by atspi_test.sh, which provides the display and the
// buses.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "tests/support/shown_program.h"
#include "tests/ui_qt/type_text.h"
#include "text/windows1251.h"
#include "ui/qt/control_view.h"

namespace {

using test_support::readFile;
using test_support::writeFile;

const char* kBook =
    "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n"
    "<parent>\n"
    " <user><groupname>work</groupname><nick>boss</nick><family/><name/><lastname/>"
    "<sex>Мужской</sex><birthday/><icq/><adress/><emails><mail0>b@example.com</mail0></emails>"
    "<phonenumbers><phone0>111</phone0><disc0>home</disc0><phone1>222</phone1>"
    "<disc1>mobile</disc1></phonenumbers></user>\n"
    " <user><groupname>home</groupname><nick>anna</nick><family/><name/><lastname/>"
    "<sex>Женский</sex><birthday/><icq/><adress/><emails><mail0>a@example.com</mail0></emails>"
    "<phonenumbers><phone0>333</phone0><disc0>home</disc0></phonenumbers></user>\n"
    "</parent>\n";

// One combo box as the reader gives it: its name, the selected items of its list and the
// text of its editable part ("-" for a pick-only box).
struct Read {
  std::string name, selected, text;
  bool operator==(const Read&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Read& r) {
  return out << "{" << r.name << " | " << r.selected << " | " << r.text << "}";
}
// By label: the names of the labelled-by targets.
using Reading = std::map<std::string, Read>;

class ScreenReader : public test_support::ShownProgram {
 protected:
  void SetUp() override {
    writeFile(programDir / "lang.ini", readFile(PHONEBOOK_SHIPPED_LANG_INI));
    writeFile(tmp.path() / "book.xml", text::windows1251::fromUtf8(kBook));
    writeFile(programDir / "config.ini",
              "[SETTING]\nedFilepath=" + (tmp.path() / "book.xml").string() + "\n");
    start();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The bridge joins the accessibility bus once the event loop runs.
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 20000))
        << "the window never joined the accessibility bus";
  }

  // Every combo box of the window, as the reader in the other process reads it. The
  // window answers the reader's questions, so its event loop runs meanwhile.
  Reading read() {
    settle();
    QProcess reader;
    QEventLoop loop;
    QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    reader.start("/usr/bin/python3",
                 {PHONEBOOK_ATSPI_READER, QString::number(QCoreApplication::applicationPid())});
    loop.exec();
    EXPECT_EQ(reader.state(), QProcess::NotRunning) << "the reader took more than a minute";
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    Reading out;
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
      const QList<QByteArray> f = line.split('\t');
      if (f.size() != 4) continue;
      out[f[0].toStdString()] = {f[1].toStdString(), f[2].toStdString(), f[3].toStdString()};
    }
    return out;
  }

  // Keys go to the widget that has the focus, as the keyboard sends them.
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), k, mods);
    settle();
  }
  void type(const char* utf8) {
    test::typeText(QApplication::focusWidget(), QString::fromUtf8(utf8));
    settle();
  }
  void tabTo(const ui::Control& c) {
    for (int i = 0; i < 60 && form->focused() != &c; ++i) key(Qt::Key_Tab);
    ASSERT_EQ(form->focused(), &c) << c.name();
  }
};

// Each combo box reads as its value (the chosen item or the typed text; the label's words
// while that is empty) and its label, with the chosen item selected in its list: after a
// pick, in edit mode and after it, after the lists are rebuilt, and with the labels of
// another language.
TEST_F(ScreenReader, ReadsEachComboBoxsLabelAndValue) {
  const Read cyrillic{"Cyrillic", "", "Cyrillic"};
  const Reading start = {
      {"Группа", {"Все группы", "Все группы", "-"}},
      {"Пол", {"Мужской", "Мужской", "Мужской"}},
      // The addresses are listed, none chosen: the field is empty.
      {"Электронная почта", {"Электронная почта", "", ""}},
      {"Телефоны", {"111", "111", "-"}},
      {"Язык:", {"Язык:", "", "-"}},
      {"Набор символов:", cyrillic},
  };
  EXPECT_EQ(read(), start);

  // Picks with the arrow keys: a group, then the second number.
  tabTo(form->cbGroup);
  key(Qt::Key_Down);
  ASSERT_EQ(form->cbGroup.text(), "work");
  EXPECT_EQ(read()["Группа"], (Read{"work", "work", "-"}));
  tabTo(form->cbTelephone);
  key(Qt::Key_Down);
  EXPECT_EQ(read()["Телефоны"], (Read{"222", "222", "-"}));

  // In edit mode the group is typed: the typed text is the value, and no item is chosen.
  key(Qt::Key_F2);
  ASSERT_FALSE(form->ListBox1.enabled());
  EXPECT_EQ(read()["Группа"], (Read{"work", "work", "work"}));
  tabTo(form->cbGroup);
  key(Qt::Key_A, Qt::ControlModifier);
  type("друзья");
  EXPECT_EQ(read()["Группа"], (Read{"друзья", "", "друзья"}));

  // Cancelled, the box is pick-only again and shows the group it showed before; the focus
  // comes back to it.
  key(Qt::Key_Escape);
  ASSERT_TRUE(form->ListBox1.enabled());
  tabTo(form->edNick);
  tabTo(form->cbGroup);
  EXPECT_EQ(read()["Группа"], (Read{"work", "work", "-"}));

  // Another group rebuilds the list and shows its first record.
  key(Qt::Key_Down);
  ASSERT_EQ(form->edNick.text(), "anna");
  Reading r = read();
  EXPECT_EQ(r["Группа"], (Read{"home", "home", "-"}));
  EXPECT_EQ(r["Пол"], (Read{"Женский", "Женский", "Женский"}));
  EXPECT_EQ(r["Телефоны"], (Read{"333", "333", "-"}));

  // Applied, the lists are rebuilt again: the group chosen before, its first record.
  key(Qt::Key_F2);
  tabTo(form->cbTelephone);
  key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(form->ListBox1.enabled());
  r = read();
  EXPECT_EQ(r["Группа"], (Read{"home", "home", "-"}));
  EXPECT_EQ(r["Телефоны"], (Read{"333", "333", "-"}));

  // A language picked on the settings page: the labels that are label widgets speak it.
  auto* tabs = window->widgetFor(form->PageControl1)->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  settle();
  tabTo(form->cbLang);
  key(Qt::Key_Down);
  ASSERT_EQ(form->lbLang.caption(), "Language:");
  r = read();
  EXPECT_EQ(r.count("Язык:"), 0u);
  EXPECT_EQ(r["Language:"], (Read{"English", "English", "-"}));
  EXPECT_EQ(r["Character set:"], cyrillic);
  EXPECT_EQ(r["Группа"], (Read{"home", "home", "-"}));
}

// Each value the program or the user puts into a combo box reaches the bridge as a changed
// value, which it passes on to the screen reader as the box's new name: another record's
// sex and numbers written by the program, a typed group.
TEST_F(ScreenReader, AnnouncesEachNewValueOfAComboBox) {
  static std::vector<std::pair<QObject*, std::string>>* changes = nullptr;
  std::vector<std::pair<QObject*, std::string>> seen;
  changes = &seen;
  const QAccessible::UpdateHandler bridge =
      QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
        if (e->type() == QAccessible::ValueChanged)
          changes->push_back(
              {e->object(),
               static_cast<QAccessibleValueChangeEvent*>(e)->value().toString().toStdString()});
      });
  auto announced = [&](const ui::ComboBox& c) {
    std::vector<std::string> out;
    for (const auto& [object, value] : seen)
      if (object == window->widgetFor(c) && (out.empty() || out.back() != value))
        out.push_back(value);
    seen.clear();
    return out;
  };

  tabTo(form->ListBox1);
  key(Qt::Key_Down);
  ASSERT_EQ(form->edNick.text(), "anna");
  EXPECT_EQ(announced(form->cbSex), (std::vector<std::string>{"Женский"}));
  key(Qt::Key_Up);
  EXPECT_EQ(announced(form->cbTelephone), (std::vector<std::string>{"", "111"}));

  key(Qt::Key_F2);
  tabTo(form->cbGroup);
  type("x");  // over the whole text, which the Tab selected
  // Edit mode from every group starts from the record's own group, then the typed text.
  EXPECT_EQ(announced(form->cbGroup), (std::vector<std::string>{"work", "x"}));
  key(Qt::Key_Escape);
  QAccessible::installUpdateHandler(bridge);
}

}  // namespace
