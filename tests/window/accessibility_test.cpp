#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "tests/support/shown_program.h"
#include "ui/dialogs.h"
#include "ui/qt/control_view.h"
#include "ui/qt/window.h"

// What a screen reader learns of the program's window: the accessible tree walked
// in-process, as the AT-SPI bridge walks it.
namespace fs = std::filesystem;

namespace {

using test_support::readFile;
using test_support::writeFile;

const char* kBook =
    "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n"
    "<parent>\n"
    "  <user><groupname>work</groupname><nick>boss</nick><family>Smith</family><name>John</name>"
    "<lastname/><sex/><birthday/><icq/><adress/><emails><mail0>b@example.com</mail0></emails>"
    "<phonenumbers><phone0>111</phone0><disc0>home</disc0></phonenumbers></user>\n"
    "  <user><groupname>home</groupname><nick>anna</nick><family/><name/><lastname/>"
    "<sex>\xC6\xE5\xED\xF1\xEA\xE8\xE9</sex><birthday/><icq/><adress/><emails/>"
    "<phonenumbers><phone0>333</phone0><disc0>home</disc0></phonenumbers></user>\n"
    "</parent>\n";

// The role a control of each kind must have; kinds missing here take no input.
QAccessible::Role roleOf(ui::Kind kind) {
  switch (kind) {
    case ui::Kind::Edit:
    case ui::Kind::Memo:
    case ui::Kind::RichEdit:
    case ui::Kind::HotKey:
      return QAccessible::EditableText;
    case ui::Kind::ComboBox:
      return QAccessible::ComboBox;
    case ui::Kind::ListBox:
      return QAccessible::List;
    case ui::Kind::TreeView:
      return QAccessible::Tree;
    case ui::Kind::Button:
    case ui::Kind::ToolButton:
      return QAccessible::Button;
    case ui::Kind::CheckBox:
      return QAccessible::CheckBox;
    case ui::Kind::TrackBar:
      return QAccessible::Slider;
    case ui::Kind::StringGrid:
    case ui::Kind::DBGrid:
      return QAccessible::Table;
    case ui::Kind::PageControl:
      return QAccessible::PageTabList;
    default:
      return QAccessible::NoRole;
  }
}

// The names of the labels that the relations of `i` give it.
QString labelsOf(QAccessibleInterface* i) {
  QStringList out;
  for (const auto& [label, relation] : i->relations(QAccessible::Label))
    out.push_back(label->text(QAccessible::Name));
  return out.join(QStringLiteral("+"));
}

bool hasLetter(const QString& s) {
  for (const QChar ch : s)
    if (ch.isLetter()) return true;
  return false;
}

class Accessibility : public test_support::ShownProgram {
 protected:
  void SetUp() override {
    writeFile(programDir / "lang.ini", readFile(PHONEBOOK_SHIPPED_LANG_INI));
    writeFile(tmp.path() / "book.xml", kBook);
    writeFile(programDir / "config.ini",
              "[SETTING]\nedFilepath=" + (tmp.path() / "book.xml").string() + "\n");
    start();
  }

  // Every interface under the window, parents before children.
  std::vector<QAccessibleInterface*> tree() const {
    std::vector<QAccessibleInterface*> all;
    std::vector<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(window.get())};
    while (!todo.empty()) {
      QAccessibleInterface* i = todo.back();
      todo.pop_back();
      if (i == nullptr || !i->isValid()) continue;
      all.push_back(i);
      for (int c = i->childCount() - 1; c >= 0; --c) todo.push_back(i->child(c));
    }
    return all;
  }
  QAccessibleInterface* of(const ui::Component& c) const {
    return QAccessible::queryAccessibleInterface(window->viewFor(c)->focusTarget());
  }
  QString nameOf(const ui::Component& c) const { return of(c)->text(QAccessible::Name); }

  // Every focusable control, and every tool button, has a name that says something (not
  // a bare "+" or ">>", not an internal name, not the title of the group box it sits in)
  // and the role of its kind. A combo box is named by its value; its label says it.
  void checkTree() {
    std::set<QString> internal;
    for (const ui::Component* c : form->components())
      internal.insert(QString::fromStdString(c->name()));
    int checked = 0;
    for (QAccessibleInterface* i : tree()) {
      const QString name = i->text(QAccessible::Name);
      EXPECT_FALSE(internal.contains(name)) << "internal name shown: " << name.toStdString();
      auto* widget = qobject_cast<QWidget*>(i->object());
      if (widget == nullptr) continue;
      ui::qt::ControlView* view = window->viewOfWidget(widget);
      if (view == nullptr) continue;
      const ui::Control& control = view->control();
      // Buttons that only the mouse reaches count as well.
      const bool tool =
          qobject_cast<QToolButton*>(widget) != nullptr &&
          (control.kind() == ui::Kind::ToolButton || control.kind() == ui::Kind::DBNavigator);
      if (!i->state().focusable && !tool) continue;
      ++checked;
      SCOPED_TRACE(control.name() + " " + widget->metaObject()->className());
      const QString says = i->role() == QAccessible::ComboBox ? labelsOf(i) : name;
      EXPECT_TRUE(hasLetter(says)) << "says: '" << says.toStdString() << "'";
      if (auto* box = qobject_cast<QGroupBox*>(widget->parentWidget());
          box && !qobject_cast<QRadioButton*>(widget)) {
        EXPECT_NE(says, box->title());
      }

      QAccessible::Role expected = QAccessible::NoRole;
      if (widget == view->focusTarget() || widget == view->widget())
        expected = roleOf(control.kind());
      else if (qobject_cast<QRadioButton*>(widget))
        expected = QAccessible::RadioButton;
      else if (qobject_cast<QLineEdit*>(widget))
        expected = QAccessible::EditableText;
      if (expected != QAccessible::NoRole) {
        EXPECT_EQ(i->role(), expected);
      }
    }
    EXPECT_GT(checked, 60);
  }
};

}  // namespace

TEST_F(Accessibility, EveryControlAUserReachesHasANameAndTheRightRole) {
  checkTree();
  // In edit mode, with a number being added, the phone buttons change their commands.
  QTest::mouseClick(window->widgetFor(form->tbEdit), Qt::LeftButton);
  settle();
  QTest::mouseClick(window->widgetFor(form->btnAddphone), Qt::LeftButton);
  settle();
  ASSERT_TRUE(form->edTelephone.visible());
  checkTree();
  EXPECT_EQ(nameOf(form->btnAddphone).toStdString(), "Записать новый номер");
  EXPECT_EQ(nameOf(form->btnDeletephone).toStdString(), "Отменить новый номер");
}

TEST_F(Accessibility, FieldsAreNamedByTheirOwnRowsAndLabels) {
  // The fields of a group box are named by their rows, not by the box's title.
  EXPECT_EQ(nameOf(form->edName).toStdString(), "Имя");
  EXPECT_EQ(nameOf(form->edFamily).toStdString(), "Фамилия");
  EXPECT_EQ(labelsOf(of(form->cbMail)).toStdString(), "Электронная почта");
  EXPECT_EQ(nameOf(form->tbCreate).toStdString(), "Создать запись");

  // A label that stands before a field names it, in the language the window shows.
  QAccessibleInterface* path = of(form->edFilepath);
  EXPECT_EQ(path->text(QAccessible::Name).toStdString(), "Файл базы:");
  const auto labels = path->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels.front().first->object(), window->widgetFor(form->lbFilepath));

  form->PageControl1.userSelectPage(2);
  form->cbLang.userPick(0);
  settle();
  ASSERT_EQ(form->lbFilepath.caption(), "Book file:");
  EXPECT_EQ(path->text(QAccessible::Name).toStdString(), "Book file:");
  EXPECT_EQ(labelsOf(of(form->fontsymbolsComboBox)).toStdString(), "Character set:");
  checkTree();
}

// A combo box is named by its value (the label's words while it is empty) and labelled by
// the label before it or the words of its row, not by the group box around it; its list
// holds the chosen item selected while closed; a value the program writes is announced.
TEST_F(Accessibility, ComboBoxesAreNamedByTheirValueAndLabelledByTheirRow) {
  const struct {
    const ui::ComboBox* box;
    const char* name;
    const char* label;
    int selected;  // the selected row of the list, -1 for none
  } boxes[] = {
      {&form->cbGroup, "Все группы", "Группа", 0},
      {&form->cbSex, "Пол", "Пол", -1},
      {&form->cbMail, "Электронная почта", "Электронная почта", -1},  // listed, none chosen
      {&form->cbTelephone, "111", "Телефоны", 0},
      {&form->cbLang, "Язык:", "Язык:", -1},
      {&form->fontsymbolsComboBox, "Cyrillic", "Набор символов:", -1},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.box->name());
    QAccessibleInterface* box = of(*b.box);
    EXPECT_EQ(box->text(QAccessible::Name).toStdString(), b.name);
    EXPECT_EQ(box->text(QAccessible::Value).toStdString(), b.box->text());
    EXPECT_EQ(labelsOf(box).toStdString(), b.label);
    QAccessibleInterface* list = box->child(0);
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < b.box->itemCount(); ++row) {
      QAccessibleInterface* item = list->child(row);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->state().selected, row == b.selected) << row;
    }
  }

  // Another record shown: the program writes the sex and rebuilds the phone list; the
  // names follow, and the list holds the new number selected. (That the changes are
  // announced is seen over the real bus: offscreen, Qt reports no change at all.)
  auto* records = qobject_cast<QAbstractItemView*>(window->widgetFor(form->ListBox1));
  ASSERT_NE(records, nullptr);
  QTest::mouseClick(records->viewport(), Qt::LeftButton, {},
                    records->visualRect(records->model()->index(1, 0)).center());
  settle();
  ASSERT_EQ(form->edNick.text(), "anna");
  EXPECT_EQ(nameOf(form->cbSex).toStdString(), "Женский");
  EXPECT_EQ(nameOf(form->cbTelephone).toStdString(), "333");
  EXPECT_EQ(nameOf(form->cbMail).toStdString(), "Электронная почта");
  auto* phones = qobject_cast<QComboBox*>(window->widgetFor(form->cbTelephone));
  ASSERT_NE(phones, nullptr);
  EXPECT_TRUE(phones->view()->selectionModel()->isSelected(phones->model()->index(0, 0)));
}

TEST_F(Accessibility, RadioItemsAreRadioButtonsThatFollowTheChoice) {
  auto buttons = window->widgetFor(form->rgSearchtype)->findChildren<QRadioButton*>();
  ASSERT_EQ(buttons.size(), 4);
  for (int i = 0; i < 4; ++i) {
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(buttons[i]);
    EXPECT_EQ(item->role(), QAccessible::RadioButton);
    EXPECT_EQ(item->state().checked, i == form->rgSearchtype.itemIndex()) << i;
  }
  EXPECT_EQ(
      QAccessible::queryAccessibleInterface(buttons[2])->text(QAccessible::Name).toStdString(),
      "По всем");

  // Pressing an item through its accessible action chooses it in the window.
  form->PageControl1.userSelectPage(2);
  form->TreeView.userSelect(5);
  settle();
  QAccessibleInterface* item = QAccessible::queryAccessibleInterface(buttons[3]);
  item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  settle();
  EXPECT_EQ(form->rgSearchtype.itemIndex(), 3);
  EXPECT_TRUE(item->state().checked);
}

TEST_F(Accessibility, TheCutOffTabRowOfTheSettingsPagesIsNotShown) {
  QTabBar* hidden = window->viewFor(form->pgctrlSetup)->widget()->findChild<QTabBar*>();
  ASSERT_NE(hidden, nullptr);
  for (QAccessibleInterface* i : tree()) EXPECT_NE(i->object(), hidden);
  // The book's tab row is there, with the page captions.
  QTabBar* shown = window->viewFor(form->PageControl1)->widget()->findChild<QTabBar*>();
  bool found = false;
  for (QAccessibleInterface* i : tree()) found = found || i->object() == shown;
  EXPECT_TRUE(found);
}
