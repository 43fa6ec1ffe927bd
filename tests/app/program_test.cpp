/*
 * Drives the whole main form as a user would and checks both what the controls show and what the
 * book file holds. The tests that run the program write a book and a config.ini naming it, start
 * the program on them, then click and type through the controls. Each step builds on the state
 * left by the one before, so the order of the user calls matters, and recorded errors add up
 * within a test. One further test starts no program and only compares the event handlers of a
 * newly built form with a fixed list.
 */
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/xml.h"
#include "tests/support/temp_folder.h"
#include "ui/controls.h"
#include "ui/dialogs.h"

// Sequences a user runs through the whole program, checked on the window and on disk.
namespace {

namespace fs = std::filesystem;
using test_support::chooseBook;
using test_support::editing;
using test_support::Program;
using test_support::readFile;
using test_support::typePath;
using test_support::writeFile;
using Items = std::vector<std::string>;

// The arguments go into the XML unescaped, so they must hold no markup characters. The element
// order matters too: nicksAndFamilies reads the nick as child 1 and the family as child 2, with
// the group at child 0.
std::string record(const std::string& group, const std::string& nick, const std::string& family) {
  return "<user><groupname>" + group + "</groupname><nick>" + nick + "</nick><family>" + family +
         "</family><name>N</name><lastname>L</lastname><sex>Женский</sex><birthday>B</birthday>"
         "<icq>1</icq><adress>A</adress><emails><mail0>m@x</mail0></emails><phonenumbers>"
         "<phone0>555</phone0><disc0>дом</disc0></phonenumbers></user>";
}

std::string book(const std::string& records) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><parent>" + records + "</parent>";
}

// Each record of the file as "nick family".
Items nicksAndFamilies(const std::string& path) {
  store::Document doc;
  doc.loadFile(path);
  Items out;
  // A file that fails to load gives one marker item instead of an empty list, so a broken file
  // can't pass for a book without records.
  if (doc.parseError().errorCode != 0) return {"(the file does not load)"};
  for (store::Element r : doc.documentElement().children())
    out.push_back(r.child(1).text() + " " + r.child(2).text());
  return out;
}

// Runs each test with its own temporary folder as the current directory. Members are built in
// declaration order, so tmp must stay ahead of bookPath and program, which take their paths from
// it. The destructor body runs before the members are destroyed, so the old directory is current
// again before tmp goes.
class ProgramRun : public ::testing::Test {
 protected:
  ProgramRun() : m_oldCwd(fs::current_path()) { fs::current_path(tmp.path()); }
  ~ProgramRun() override { fs::current_path(m_oldCwd); }

  // Starts the program on `xml` as its book, on the group `lastGroup`.
  app::MainForm& startOn(const std::string& xml, const std::string& lastGroup = "Все группы") {
    // The book and the config must both be on disk before start, since the program finds the book
    // through edFilepath. The default group lists every record; another group name narrows the
    // list to its own records.
    writeFile(bookPath, xml);
    program.putConfig("[SETTING]\nedFilepath=" + bookPath + "\nlastgroup=" + lastGroup + "\n");
    return program.start();
  }

  test_support::TempFolder tmp{"program_test"};
  std::string bookPath = tmp.file("book.xml");
  Program program{tmp.path()};

 private:
  fs::path m_oldCwd;
};

// The events the program's window handles, as "control.Event", in creation order: the 53
// wired events and no other.
std::vector<std::string> wiredEvents(const app::MainForm& f) {
  std::vector<std::string> out;
  // Adds a name only when a handler is set, so an unwired event leaves no trace in the result.
  auto note = [&](const ui::Component& c, const char* event, bool set) {
    if (set) out.push_back(c.name() + "." + event);
  };
  // The checks are independent rather than an else chain, so a control contributes every event of
  // each type it matches. The result follows the order of components(), and within one control the
  // order of the notes below.
  for (const ui::Component* c : f.components()) {
    if (auto* t = dynamic_cast<const ui::TextControl*>(c)) {
      note(*c, "OnChange", bool(t->OnChange));
      note(*c, "OnKeyPress", bool(t->OnKeyPress));
      note(*c, "OnKeyDown", bool(t->OnKeyDown));
    }
    if (auto* x = dynamic_cast<const ui::ComboBox*>(c)) {
      note(*c, "OnChange", bool(x->OnChange));
      note(*c, "OnKeyDown", bool(x->OnKeyDown));
    }
    if (auto* x = dynamic_cast<const ui::ListBox*>(c)) note(*c, "OnClick", bool(x->OnClick));
    if (auto* x = dynamic_cast<const ui::Button*>(c)) note(*c, "OnClick", bool(x->OnClick));
    if (auto* x = dynamic_cast<const ui::ToolButton*>(c)) note(*c, "OnClick", bool(x->OnClick));
    if (auto* x = dynamic_cast<const ui::CheckBox*>(c)) note(*c, "OnClick", bool(x->OnClick));
    if (auto* x = dynamic_cast<const ui::RadioGroup*>(c)) note(*c, "OnClick", bool(x->OnClick));
    if (auto* x = dynamic_cast<const ui::Label*>(c)) note(*c, "OnClick", bool(x->OnClick));
    if (auto* x = dynamic_cast<const ui::PageControl*>(c)) note(*c, "OnChange", bool(x->OnChange));
    if (auto* x = dynamic_cast<const ui::TreeView*>(c)) note(*c, "OnChange", bool(x->OnChange));
  }
  return out;
}

TEST(Wiring, TheWindowHandlesExactlyItsFiftyThreeEvents) {
  test_support::TempFolder dir{"wiring_test"};
  ui::RecordingDialogs dialogs;
  // FormCreate is not called here, so the handlers must already be wired once the constructor
  // returns.
  const app::MainForm f(dialogs, dir.path().string());
  Items expected = {"tbCreate.OnClick",     "tbDelete.OnClick",       "tbEdit.OnClick",
                    "tbApply.OnClick",      "tbCancel.OnClick",       "ListBox1.OnClick",
                    "cbGroup.OnChange",     "cbTelephone.OnChange",   "cbTelephone.OnKeyDown",
                    "edPhonedesc.OnChange", "edPhonedesc.OnKeyPress", "btnDeletephone.OnClick",
                    "btnAddphone.OnClick",  "TreeView.OnChange"};
  for (const char* box :
       {"chAutorun", "chLogon", "chMinimizetray", "chClosetray", "chStartminimize", "chHidepanel",
        "chOntop", "chSticwindow", "chSaveposition"})
    expected.push_back(std::string(box) + ".OnClick");
  for (const char* e :
       {"cbLang.OnChange", "edFilepath.OnChange", "Button3.OnClick", "chSavedata.OnClick"})
    expected.push_back(e);
  for (const char* box :
       {"chPopupdelete", "chPopupdeleteall", "chPopupexit", "chPopupchange", "chPopupadd",
        "chPopupbirthday", "chSearchnick", "chSearchname", "chSearchfamily", "chSearchlastname",
        "chSearchphone", "chSearchmail", "chSearchicq", "chSearchadress", "chSearchurl",
        "chSearchbirthday", "rgSearchresult", "rgSearch", "rgSearchtype"})
    expected.push_back(std::string(box) + ".OnClick");
  for (const char* b :
       {"Button1", "Button2", "Button4", "Button5", "Button6", "Button7", "Button8"})
    expected.push_back(std::string(b) + ".OnClick");
  // Checks the list itself first: 14 + 9 + 4 + 19 + 7 = 53. The comparison after it is ordered, so
  // a handler that is missing, added or out of creation order fails it.
  EXPECT_EQ(expected.size(), 53u);
  EXPECT_EQ(wiredEvents(f), expected);
}

// A delete whose save fails puts the record back where it was: it stays listed and shown,
// and the next Apply and Delete act on it, once the book can be written again.
TEST_F(ProgramRun, AfterADeleteWhoseSaveFailedTheCommandsActOnTheRecordStillShown) {
  const std::string original =
      book(record("G", "a", "Fa") + record("G", "b", "Fb") + record("G", "c", "Fc"));
  app::MainForm& f = startOn(original);
  // The middle record is used so that putting it back at either end would show up in the list
  // order.
  f.ListBox1.userClick(1);
  ASSERT_EQ(f.edNick.text(), "b");

  // The folder "missing" is never created, so a save to this path can't succeed.
  typePath(f, tmp.file("missing/book.xml"));
  f.tbDelete.userClick();
  ASSERT_EQ(program.dialogs.errors.size(), 1u) << "the save fails";
  EXPECT_EQ(f.ListBox1.items(), (Items{"a", "b", "c"}));
  EXPECT_EQ(f.edNick.text(), "b");
  EXPECT_EQ(f.bookState().CurrentRecord, 1);
  EXPECT_EQ(readFile(bookPath), original);

  typePath(f, bookPath);  // the book can be written again
  f.tbEdit.userClick();
  f.edFamily.userSetText("Fb2");
  f.tbApply.userClick();
  EXPECT_EQ(nicksAndFamilies(bookPath), (Items{"a Fa", "b Fb2", "c Fc"}));

  // Deletes the same record again, now with a writable path, to show that the failed attempt left
  // nothing behind that blocks or misdirects a second one.
  f.ListBox1.userClick(1);
  ASSERT_EQ(f.edNick.text(), "b");
  f.tbDelete.userClick();
  // Still the one error from the failed delete: the recorder is not reset, so a count of 1 means
  // that the later apply and delete added none.
  EXPECT_EQ(program.dialogs.errors.size(), 1u);
  EXPECT_EQ(nicksAndFamilies(bookPath), (Items{"a Fa", "c Fc"}));
  EXPECT_EQ(f.ListBox1.items(), (Items{"a", "c"}));
}

// A chosen book that lists nothing under the remembered group shows nothing of the book
// before it, and a later Edit and Apply changes neither book.
TEST_F(ProgramRun, ChoosingABookThatListsNothingClearsTheRecordFields) {
  // "Work" is remembered as the group, while the second book has only "Home", so the filter
  // matches nothing there.
  app::MainForm& f = startOn(book(record("Work", "Ann", "Smith")), "Work");
  ASSERT_EQ(f.edFamily.text(), "Smith");
  const std::string firstBook = readFile(bookPath);
  const std::string second = tmp.file("second.xml");
  const std::string secondBook = book(record("Home", "Bob", "Brown"));
  writeFile(second, secondBook);

  chooseBook(program, second);
  EXPECT_TRUE(program.dialogs.errors.empty());
  // The groups come from the new book even though no record is listed: "Work" is gone and "Home"
  // can be picked.
  EXPECT_EQ(f.cbGroup.items(), (Items{"Все группы", "Home"}));
  EXPECT_TRUE(f.ListBox1.items().empty());
  for (const ui::Edit* e : {&f.edNick, &f.edName, &f.edFamily, &f.edLastname, &f.edBirthday,
                            &f.edPhonedesc, &f.edICQ}) {
    SCOPED_TRACE(e->name());
    EXPECT_EQ(e->text(), "");
  }
  EXPECT_EQ(f.memoAdres.text(), "");
  EXPECT_EQ(f.cbSex.text(), "Не указан");
  EXPECT_TRUE(f.cbTelephone.items().empty());
  EXPECT_TRUE(f.cbMail.items().empty());

  // With no record shown, Edit and Apply have nothing to act on. Comparing the full text of both
  // files also catches a save that would merely reformat them.
  f.tbEdit.userClick();
  f.tbApply.userClick();
  EXPECT_TRUE(program.dialogs.errors.empty());
  EXPECT_EQ(readFile(bookPath), firstBook);
  EXPECT_EQ(readFile(second), secondBook);

  // Picking the group that the new book has shows its record as usual.
  f.tbCancel.userClick();
  // Index 1 is "Home", as index 0 is the entry for all groups.
  f.cbGroup.userPick(1);
  EXPECT_EQ(f.edNick.text(), "Bob");
  EXPECT_EQ(f.edFamily.text(), "Brown");
}

}  // namespace
