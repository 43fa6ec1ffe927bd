/*
 * Drives the window through finding, opening, creating and saving its book file. A test first puts
 * bytes on disk, since start() writes config.ini and runs FormCreate, which loads the book at
 * once; it then acts through simulated clicks and typing. Results are read from three sides: the
 * recorded boxes, the controls with the book state, and the files themselves. BookTest makes one
 * temporary folder both the program folder and the working folder, so base.xml and base2.xml land
 * there beside the test's own book.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "book_fixture.h"

namespace booktest {
namespace {

using Items = std::vector<std::string>;

class OpeningTheBook : public BookTest {
 protected:
  // The window w has dir as its program folder, which makes this the path it switches to when the
  // configured book does not load.
  std::string fallback() const { return dir.file("base2.xml"); }
};

TEST_F(OpeningTheBook, BrokenFileIsReportedAfterThePathSwitches) {
  writeFile(bookPath, "<?xml version=\"1.0\"?>\n<parent>\n<use <nick/></user>\n</parent>\n");
  w.start(bookPath);

  EXPECT_EQ(w.boxes.messages,
            (Items{"Файл    : " + bookPath +
                   " Код : 68 Ошибка : error parsing attribute name Текст   : <use <nick/></user>"
                   " Строка : 3 Позиция: 6"}));
  EXPECT_EQ(w.boxes.events, (Items{"message"}));
  // The assertion must stop the test here, because the next check indexes the first snapshot of
  // config.ini taken when a box was shown.
  ASSERT_EQ(w.boxes.configAtMessage.size(), 1u);
  EXPECT_NE(w.boxes.configAtMessage[0].find("edFilepath=" + fallback() + "\n"), std::string::npos)
      << "the path reaches config.ini before the box: " << w.boxes.configAtMessage[0];
}

TEST_F(OpeningTheBook, AFileThatDoesNotLoadFallsBackToBase2) {
  const std::string bookWithRecord = bookXml({rec("A", "from base2")});
  const std::string broken = "<parent><user></parent>";
  struct Case {
    std::string_view name;
    std::string loaded;  // what the book path holds; empty: no file there
    std::string base2;   // what base2.xml holds beforehand; empty: no file
    std::size_t messages;
    bool open;
    Items listed;
  };
  // Each file that fails to load costs one report box. A missing book followed by a broken
  // base2.xml gives 2, while an absent base2.xml is created without a box of its own, so the count
  // stays 1.
  const Case cases[] = {
      {"missing file, no base2.xml: an empty book is made there", "", "", 1, true, {}},
      {"broken file, no base2.xml: an empty book is made there", broken, "", 1, true, {}},
      {"base2.xml that loads is opened, not replaced", "", bookWithRecord, 1, true, {"from base2"}},
      {"base2.xml that does not load: its report too, no book", "", broken, 2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder and window for each case keep a base2.xml made by one case from being found
    // by the next.
    TempDir d;
    TestWindow win(d.path().string());
    const std::string path = d.file("book.xml");
    const std::string base2 = d.file("base2.xml");
    if (!c.loaded.empty()) writeFile(path, c.loaded);
    if (!c.base2.empty()) writeFile(base2, c.base2);
    win.start(path);

    EXPECT_EQ(win.boxes.messages.size(), c.messages);
    EXPECT_EQ(win->edFilepath.text(), base2);
    EXPECT_EQ(win->phoneBook().isOpen(), c.open);
    EXPECT_EQ(win->cbGroup.items()[0], "Все группы");
    EXPECT_EQ(win->ListBox1.items(), c.listed);
    EXPECT_EQ(win->bookState().CurrentRecord, c.listed.empty() ? -1 : 0);
    // recordsInFile returns a "<does not load>" entry for a file with a parse error, so an empty
    // result also shows that the new base2.xml parses. A base2.xml that was there beforehand must
    // keep its exact bytes, whether or not it loaded.
    if (c.base2.empty())
      EXPECT_TRUE(recordsInFile(base2).empty());
    else
      EXPECT_EQ(readFile(base2), c.base2);
    EXPECT_TRUE(win.boxes.errors.empty());
  }
}

TEST_F(OpeningTheBook, WithoutABookTheCommandsDoNothing) {
  const std::string broken = "<parent><user></parent>";
  writeFile(fallback(), broken);
  w.start(dir.file("missing.xml"));
  ASSERT_FALSE(w->phoneBook().isOpen());
  ASSERT_EQ(w.boxes.messages.size(), 2u);

  // Both the toolbar commands and their panel buttons are tried with no book open. Comparing
  // base2.xml byte for byte at the end shows that none of them saved over the broken file.
  w->tbCreate.userClick();
  w->Button4.userClick();
  w->tbDelete.userClick();
  w->Button5.userClick();
  w->tbEdit.userClick();
  w->tbApply.userClick();
  w->Button6.userClick();
  w->tbCancel.userClick();
  w->Button1.userClick();
  w->cbGroup.userPick(0);

  EXPECT_TRUE(w.boxes.errors.empty());
  EXPECT_EQ(w->cbGroup.items(), (Items{"Все группы"}));
  EXPECT_TRUE(w->ListBox1.items().empty());
  EXPECT_EQ(readFile(fallback()), broken);
}

// When the configured path is already the fallback, there is no second file to try, hence one box
// instead of the two that a missing book and a broken base2.xml produce.
TEST_F(OpeningTheBook, BrokenBase2ItselfIsReportedOnce) {
  writeFile(fallback(), "<parent>");
  w.start(fallback());
  EXPECT_EQ(w.boxes.messages.size(), 1u);
  EXPECT_FALSE(w->phoneBook().isOpen());
}

TEST_F(OpeningTheBook, CreatingNeverReplacesAFileAndNamesTheBookByItsFullPath) {
  const std::string existing = bookXml({rec("A", "kept")});
  struct Case {
    std::string_view name;
    std::string before;  // empty: no base.xml yet
    Items listed;
  };
  const Case cases[] = {
      {"no file: an empty book is written and opened", "", {}},
      {"existing file: opened as it is", existing, {"kept"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The path is built from current_path() and not from dir, because the system may report the
    // working folder with symbolic links resolved, and the text in edFilepath is compared exactly.
    const std::string base = (fs::current_path() / "base.xml").string();
    // The cases share one working folder, so a base.xml left by an earlier case has to go before
    // this one sets up its own.
    fs::remove(base);
    if (!c.before.empty()) writeFile(base, c.before);
    TestWindow win(dir.path().string());
    win.start("");
    EXPECT_EQ(win->edFilepath.text(), base);
    EXPECT_TRUE(win.boxes.events.empty());
    EXPECT_NE(win.config().find("edFilepath=" + base + "\n"), std::string::npos) << win.config();
    EXPECT_TRUE(win->phoneBook().isOpen());
    EXPECT_EQ(win->ListBox1.items(), c.listed);
    if (c.before.empty())
      EXPECT_TRUE(recordsInFile(base).empty());
    else
      EXPECT_EQ(readFile(base), c.before);
  }
}

TEST_F(OpeningTheBook, ABookThatCannotBeCreatedLeavesTheOpenOneWorking) {
  open(bookXml({rec("A", "a1"), rec("B", "b1")}));
  ASSERT_EQ(w->bookState().CurrentRecord, 0);
  // The parent folder "missing" does not exist, so creating the file fails; boundary() turns that
  // failure into the error box checked below.
  const std::string target = dir.file("missing/new.xml");
  w->boundary([&] { w->bookPage().CreateBase(target); });
  EXPECT_EQ(w.boxes.errors,
            (Items{"Unable to write to " + target + ": No such file or directory"}));
  EXPECT_EQ(w->edFilepath.text(), bookPath);
  EXPECT_EQ(w->bookState().CurrentRecord, 0);

  // An edit and apply after the failure show that the first book is still the one being saved. The
  // error count stays at 1, which is the box from CreateBase.
  w->tbEdit.userClick();
  w->edNick.userSetText("a1x");
  w->tbApply.userClick();
  EXPECT_EQ(w.boxes.errors.size(), 1u);
  const Items saved = recordsInFile(bookPath);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_NE(saved[0].find("nick=a1x"), std::string::npos) << saved[0];
}

// A book as a person writes it by hand: Windows-1251, tabs, CRLF line ends, a comment.
TEST_F(OpeningTheBook, AHandMadeWindows1251BookIsEditedAndEverySaveReopensTheSame) {
  const std::string friends = "\xC4\xF0\xF3\xE7\xFC\xFF";  // Друзья
  // Builds one record as raw file bytes, so that the same call can later be searched for in the
  // saved file. The CRLF inside adress is read back as a single "\n", as XML parsing normalises
  // line ends.
  const auto user = [&](std::string_view nick, std::string_view phone) {
    return "\t<user>\r\n\t\t" + el("groupname", friends) + "\r\n\t\t" + el("nick", nick) +
           "\r\n\t\t" + el("family", "\xCF\xE5\xF2\xF0\xEE\xE2") +
           "\r\n\t\t<adress>a\r\nb</adress>" + "\r\n\t\t<emails>\r\n\t\t\t" + el("mail0", "x@y") +
           "\r\n\t\t</emails>" + "\r\n\t\t<phonenumbers>\r\n\t\t\t" + el("phone0", phone) +
           "\r\n\t\t\t" + el("disc0", "\xE4\xEE\xEC") + "\r\n\t\t</phonenumbers>\r\n\t</user>\r\n";
  };
  open("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<!-- by hand -->\r\n<parent>\r\n" +
       user("\xC0\xED\xFF", "1") + user("\xC1\xEE\xF0\xFF", "2") + user("\xC2\xE5\xF0\xE0", "3") +
       "</parent>\r\n");
  ASSERT_TRUE(w.boxes.messages.empty()) << w.boxes.messages[0];
  EXPECT_EQ(w->ListBox1.items(), (Items{"Аня", "Боря", "Вера"}));
  EXPECT_EQ(recordsInFile(bookPath)[1],
            "user(groupname=Друзья,nick=Боря,family=Петров,adress=a\nb,emails(mail0=x@y),"
            "phonenumbers(phone0=2,disc0=дом))");
  EXPECT_EQ(records(w->phoneBook())[1], "6|Друзья|Боря|Петров|a\nb|x@y|2дом") << "by position";

  const auto expectSavedAsInMemory = [&] {
    const std::string file = readFile(bookPath);
    // What the user wrote is kept as written: the declaration, the comment, and the records
    // that did not change, tabs and CRLF line ends and all.
    EXPECT_EQ(
        file.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<!-- by hand -->\r\n", 0),
        0u)
        << file;
    // The second record is the one to look for because neither step touches it: the edit changes
    // the first and the deletion removes the third.
    EXPECT_NE(file.find(user("\xC1\xEE\xF0\xFF", "2")), std::string::npos) << file;
    EXPECT_EQ(recordLinesInFile(bookPath), records(w->phoneBook()));
  };
  w->tbEdit.userClick();
  w->edNick.userSetText("Анна");
  w->tbApply.userClick();
  EXPECT_TRUE(w.boxes.errors.empty());
  expectSavedAsInMemory();
  // The nick was typed as UTF-8 but must be stored in the book's declared encoding, where "Анна"
  // is the four bytes C0 ED ED E0.
  EXPECT_NE(readFile(bookPath).find("<nick>\xC0\xED\xED\xE0</nick>"), std::string::npos);

  w->ListBox1.userClick(2);
  ASSERT_EQ(w->edNick.text(), "Вера");
  w->tbDelete.userClick();
  EXPECT_TRUE(w.boxes.errors.empty());
  expectSavedAsInMemory();
  EXPECT_EQ(w->ListBox1.items(), (Items{"Анна", "Боря"}));
}

TEST_F(OpeningTheBook, SaveWritesTheWholeBookToTheTypedPath) {
  open(bookXml({rec("A", "a1"), rec("B", "b1")}));
  const std::string before = readFile(bookPath);
  const std::string typed = dir.file("copy.xml");
  // The path changes only after the book is loaded, so the records come from book.xml while the
  // apply writes to copy.xml. Finding the unedited b1 in the copy shows that the whole book was
  // written, not just the changed record.
  typePath(*w, typed);
  w->tbEdit.userClick();
  w->edNick.userSetText("a1x");
  w->tbApply.userClick();
  EXPECT_EQ(readFile(bookPath), before);
  const Items copy = recordsInFile(typed);
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_NE(copy[0].find("nick=a1x"), std::string::npos);
  EXPECT_EQ(copy[1], "user(groupname=B,nick=b1)");
}

}  // namespace
}  // namespace booktest
