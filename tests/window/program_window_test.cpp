/*
 * Drives the phone book window through real Qt mouse and key events, then checks three things
 * against each other: the form's controls, the widgets that show them, and the files on disk. The
 * fixture writes a three-record book and two ini files into the program folder before the program
 * starts, so each test begins from a known state. Its helpers turn a control of the form into its
 * widget, send it input and let the window settle before anything is read. The tests cover editing
 * and saving a record, saving to a typed path, the settings tree with a language change, and
 * record lookup after an addition.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "store/phone_book.h"
#include "tests/support/shown_program.h"
#include "tests/ui_qt/type_text.h"
#include "ui/dialogs.h"
#include "ui/qt/window.h"

namespace fs = std::filesystem;

namespace {

using test_support::readFile;

using test::typeText;

// Windows-1251 book of three records in two groups, indented as a person would write it.
const char* kBook =
    "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n"
    "<parent>\n"
    " <user><groupname>\xD0\xE0\xE1\xEE\xF2\xE0</groupname><nick>boss</nick><family/><name/>"
    "<lastname/><sex/><birthday/><icq/><adress/><emails/><phonenumbers/></user>\n"
    " <user><groupname>\xC4\xF0\xF3\xE7\xFC\xFF</groupname><nick>lena</nick><family/><name/>"
    "<lastname/><sex/><birthday/><icq/><adress/><emails/>"
    "<phonenumbers><phone0>111</phone0><disc0>home</disc0></phonenumbers></user>\n"
    " <user><groupname>\xC4\xF0\xF3\xE7\xFC\xFF</groupname><nick>sasha</nick><family/><name/>"
    "<lastname/><sex/><birthday/><icq/><adress/><emails/><phonenumbers/></user>\n"
    "</parent>\n";

class ProgramWindow : public test_support::ShownProgram {
 protected:
  void SetUp() override {
    bookPath = programDir / "book.xml";
    // Binary mode keeps the Windows-1251 bytes and line ends exactly as written. The unnamed
    // stream closes at the end of the statement, so the file is complete before the program reads
    // it.
    std::ofstream(bookPath, std::ios::binary) << kBook;
    // lastgroup "Друзья"; two languages, the first with a few texts.
    std::ofstream(programDir / "config.ini", std::ios::binary)
        << "[SETTING]\nedFilepath=" << bookPath.string()
        << "\nlastgroup=\xC4\xF0\xF3\xE7\xFC\xFF\n";
    // Only English has a section, and it names the first and last tabs but not the middle one; the
    // language test relies on that gap.
    std::ofstream(programDir / "lang.ini", std::ios::binary)
        << "[LANGUAGES]\nLang1=English\nLang2=Deutsch\n"
           "[English]\nForm1=Phone book\nForm1tabBook=Book\nForm1tabSetting=Settings\n"
           "Form1chOntop=always on top\n";
    // Comes last: the remembered group and the book path have to be on disk by the time the
    // program starts.
    start();
  }

  // A widget of another type is reported under the control's name, but null is still returned,
  // because gtest's ASSERT macros work only in functions returning void.
  template <class W>
  W* widget(const ui::Component& c) const {
    auto* w = qobject_cast<W*>(window->widgetFor(c));
    EXPECT_NE(w, nullptr) << c.name();
    return w;
  }
  void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    settle();
  }
  // The ASSERT leaves this helper only; the calling test carries on after a failure here.
  void clickTab(const ui::PageControl& pages, int index) {
    auto* bar = window->widgetFor(pages)->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    settle();
  }
  // Chooses an item of a pick-only list with the keyboard, as a user does without the mouse.
  void pickWithKeys(const ui::ComboBox& box, int index) {
    auto* combo = widget<QComboBox>(box);
    combo->setFocus();
    // Home gives a fixed starting point whatever was chosen before, so index 2 is Home, Down, Down
    // and index 0 is Home alone.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
    settle();
  }
  void replaceText(const ui::Edit& edit, const QString& text) {
    auto* line = widget<QLineEdit>(edit);
    line->setFocus();
    line->selectAll();
    // Clearing by key rather than by setText makes the widget treat the change as the user's own
    // edit.
    QTest::keyClick(line, Qt::Key_Delete);
    typeText(line, text);
    settle();
  }

  // Also written to config.ini as edFilepath, so the program and the tests mean the same file.
  fs::path bookPath;
};

}  // namespace

TEST_F(ProgramWindow, EditingARecordThroughTheWidgetsSavesTheBook) {
  ASSERT_TRUE(dialogs.messages.empty());
  ASSERT_TRUE(dialogs.errors.empty());
  // The lists open on the remembered group.
  ASSERT_EQ(form->cbGroup.text(), "Друзья");
  ASSERT_EQ(form->ListBox1.itemCount(), 2);

  // The user picks "Все группы", clicks "lena" and edits her.
  pickWithKeys(form->cbGroup, 0);
  ASSERT_EQ(form->cbGroup.text(), "Все группы");
  ASSERT_EQ(form->ListBox1.itemCount(), 3);
  auto* list = widget<QListView>(form->ListBox1);
  // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
  // list itself. Row 1 is "lena", after "boss".
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(1, 0)).center());
  settle();
  ASSERT_EQ(form->edNick.text(), "lena");

  click(widget<QToolButton>(form->tbEdit));
  ASSERT_FALSE(form->ListBox1.enabled());
  replaceText(form->edName, QString::fromUtf8("Елена"));
  replaceText(form->edFamily, QString::fromUtf8("Смирнова"));

  // The first press opens the number field, the second adds what was typed: 111 was there, 222
  // makes two.
  click(widget<QPushButton>(form->btnAddphone));
  ASSERT_TRUE(form->edTelephone.visible());
  replaceText(form->edTelephone, "222");
  click(widget<QPushButton>(form->btnAddphone));
  ASSERT_EQ(form->cbTelephone.itemCount(), 2);

  click(widget<QToolButton>(form->tbApply));
  // gtest evaluates the streamed part only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
  EXPECT_TRUE(form->ListBox1.enabled());

  // The file holds the edit, in the book's own encoding.
  const std::string saved = readFile(bookPath);
  EXPECT_NE(saved.find("<name>\xC5\xEB\xE5\xED\xE0</name>"), std::string::npos) << saved;
  // Numbering starts at 0 and phone0 is the old 111, so the new number is phone1. Its description
  // is "home" although the test typed none.
  EXPECT_NE(saved.find("<phone1>222</phone1>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<disc1>home</disc1>"), std::string::npos) << saved;
  store::PhoneBook reread;
  ASSERT_TRUE(reread.load(bookPath.string()));
  // Still three: the edit changed lena's record in place and added no other.
  EXPECT_EQ(reread.recordCount(), 3u);

  // The lists come back on the group picked last, showing its first record.
  EXPECT_EQ(form->cbGroup.text(), "Все группы");
  EXPECT_EQ(form->ListBox1.itemIndex(), 0);
  EXPECT_EQ(form->edNick.text(), "boss");
  EXPECT_EQ(widget<QLineEdit>(form->edNick)->text(), "boss");
}

// The user types the path of another existing book into "Файл базы:" and applies an edit:
// that book is not replaced; typed over with a path where no file is, the apply saves there.
TEST_F(ProgramWindow, ATypedPathOfAnotherFileNeverReplacesIt) {
  const fs::path other = programDir / "other.xml";
  const std::string otherBook = "<?xml version=\"1.0\"?><parent/>\n";
  std::ofstream(other, std::ios::binary) << otherBook;
  const std::string original = readFile(bookPath);

  clickTab(form->PageControl1, 2);
  replaceText(form->edFilepath, QString::fromStdString(other.string()));
  clickTab(form->PageControl1, 0);
  click(widget<QToolButton>(form->tbEdit));
  replaceText(form->edName, "Lena");
  click(widget<QToolButton>(form->tbApply));
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Unable to write to " + other.string() +
                                                     ": it is another existing file, not the "
                                                     "open phone book"});
  EXPECT_EQ(readFile(other), otherBook);
  EXPECT_EQ(readFile(bookPath), original);

  const fs::path fresh = programDir / "fresh.xml";
  clickTab(form->PageControl1, 2);
  replaceText(form->edFilepath, QString::fromStdString(fresh.string()));
  clickTab(form->PageControl1, 0);
  // No second press of tbEdit is needed: the refused apply left the edit open with "Lena" still in
  // it.
  click(widget<QToolButton>(form->tbApply));
  // The one error is the earlier refusal; another failure would make it two.
  EXPECT_EQ(dialogs.errors.size(), 1u);
  EXPECT_NE(readFile(fresh).find("<name>Lena</name>"), std::string::npos) << readFile(fresh);
  EXPECT_EQ(readFile(bookPath), original);
}

TEST_F(ProgramWindow, TreeChoosesTheSettingsPageAndALanguageRetitlesTheWindow) {
  clickTab(form->PageControl1, 2);
  ASSERT_EQ(form->PageControl1.activePageIndex(), 2);

  auto* tree = widget<QTreeWidget>(form->TreeView);
  // Reached by position, so the text check below stops the test if the tree's layout changes.
  QTreeWidgetItem* font = tree->topLevelItem(1)->child(1);
  ASSERT_EQ(font->text(0), QString::fromUtf8("Шрифт"));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(font).center());
  settle();
  EXPECT_EQ(form->pgctrlSetup.activePageIndex(), 3);
  // isVisible is true only when every parent shows too, so this pair proves that the page really
  // switched.
  EXPECT_TRUE(window->widgetFor(form->lbbdFont)->isVisible());
  EXPECT_FALSE(window->widgetFor(form->chOntop)->isVisible());

  QTreeWidgetItem* general = tree->topLevelItem(0);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(general).center());
  settle();
  ASSERT_EQ(form->pgctrlSetup.activePageIndex(), 0);

  pickWithKeys(form->cbLang, 0);
  EXPECT_EQ(form->cbLang.text(), "English");
  EXPECT_EQ(window->windowTitle(), "Phone book");
  auto* tabs = window->widgetFor(form->PageControl1)->findChild<QTabBar*>();
  EXPECT_EQ(tabs->tabText(0), "Book");
  EXPECT_EQ(tabs->tabText(2), "Settings");
  // lang.ini has no text for this tab, so it keeps its Russian caption.
  EXPECT_EQ(tabs->tabText(1), QString::fromUtf8("Таблица"));
  EXPECT_EQ(widget<QAbstractButton>(form->chOntop)->text(), "always on top");
  // Read while the window is still open: the choice is saved at once, not on closing.
  EXPECT_NE(readFile(programDir / "config.ini").find("Lang=English"), std::string::npos);
  EXPECT_TRUE(dialogs.errors.empty());
}

// The lists read what their last rebuild kept of the book until the book changes; a record
// added since (the developer panel's "+") is found all the same, by clicks and picks
// through the widgets.
TEST_F(ProgramWindow, ClicksAndPicksFollowARecordAddedSinceTheListsWereBuilt) {
  auto* list = widget<QListView>(form->ListBox1);
  const auto clickRow = [&](int row) {
    // A row scrolled out of view has its rectangle outside the viewport, where a click would miss
    // it, so the rectangle is taken only after scrolling and settling.
    list->scrollTo(list->model()->index(row, 0));
    settle();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 0)).center());
    settle();
  };
  ASSERT_EQ(form->ListBox1.itemCount(), 2);
  click(widget<QPushButton>(form->Button4));
  clickRow(1);
  EXPECT_EQ(form->edNick.text(), "sasha");
  // CurrentRecord is a position in the whole book, not a row of the list: sasha is row 1 of her
  // group but record 2, after boss 0 and lena 1.
  EXPECT_EQ(form->bookState().CurrentRecord, 2);

  pickWithKeys(form->cbGroup, 0);
  // The added record has an empty nick and stands last, so row 3 is record 3.
  ASSERT_EQ(form->ListBox1.items(), (std::vector<std::string>{"boss", "lena", "sasha", ""}));
  clickRow(3);
  EXPECT_EQ(form->bookState().CurrentRecord, 3);
  EXPECT_EQ(widget<QLineEdit>(form->edNick)->text(), "");
  clickRow(1);
  EXPECT_EQ(form->bookState().CurrentRecord, 1);
  EXPECT_EQ(widget<QLineEdit>(form->edNick)->text(), "lena");
  EXPECT_TRUE(dialogs.errors.empty());
}
