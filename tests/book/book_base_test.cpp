/*
 * Starts the window on book paths that are missing, broken, empty or good, and checks which file
 * ends up open, what the user is told and what is left on disk. A test prepares files in a
 * temporary folder, starts a window on a path, then compares the controls, the recorded boxes and
 * the files. A path that does not load sends the program to base2.xml, and an empty path to
 * base.xml in the working folder; a file already there is opened or reported, not overwritten. The
 * last test follows a save to a path typed after the start.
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
  std::string fallback() const { return dir.file("base2.xml"); }
};

TEST_F(OpeningTheBook, BrokenFileIsReportedAfterThePathSwitches) {
  writeFile(bookPath, "<?xml version=\"1.0\"?>\n<parent>\n<use <nick/></user>\n</parent>\n");
  w.start(bookPath);

  EXPECT_EQ(w.boxes.messages,
            (Items{"Файл    : " + bookPath +
                   " Код : 68 Ошибка : error parsing attribute name Текст   : <use <nick/></user>"
                   " Строка : 3 Позиция: 6"}));
  // Comparing the whole list fixes the order: the path field already shows base2.xml when the box
  // comes up, and there is one path change and one box.
  EXPECT_EQ(w.boxes.events, (Items{"path:" + fallback(), "message"}));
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
  const Case cases[] = {
      {"missing file, no base2.xml: an empty book is made there", "", "", 1, true, {}},
      {"broken file, no base2.xml: an empty book is made there", broken, "", 1, true, {}},
      {"base2.xml that loads is opened, not replaced", "", bookWithRecord, 1, true, {"from base2"}},
      {"base2.xml that does not load: its report too, no book", "", broken, 2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    TestWindow win(d.path().string());
    const std::string path = d.file("book.xml");
    const std::string base2 = d.file("base2.xml");
    if (!c.loaded.empty()) writeFile(path, c.loaded);
    if (!c.base2.empty()) writeFile(base2, c.base2);
    win.start(path);

    EXPECT_EQ(win.boxes.messages.size(), c.messages);
    EXPECT_EQ(win.edFilepath.text(), base2);
    EXPECT_EQ(win.book.hasDocument(), c.open);
    EXPECT_EQ(win.cbGroup.items()[0], "Все группы");
    EXPECT_EQ(win.ListBox1.items(), c.listed);
    EXPECT_EQ(win.state.CurrentRecord, c.listed.empty() ? -1 : 0);
    // A base2.xml made by the program must parse as a book without records; one that was there
    // beforehand must keep its bytes, even when it is broken.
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
  ASSERT_FALSE(w.book.hasDocument());
  ASSERT_EQ(w.boxes.messages.size(), 2u);

  w.tbCreate.userClick();
  w.Button4.userClick();
  w.tbDelete.userClick();
  w.Button5.userClick();
  w.tbEdit.userClick();
  w.tbApply.userClick();
  w.Button6.userClick();
  w.tbCancel.userClick();
  w.Button1.userClick();
  w.cbGroup.userPick(0);

  EXPECT_TRUE(w.boxes.errors.empty());
  EXPECT_EQ(w.cbGroup.items(), (Items{"Все группы"}));
  EXPECT_TRUE(w.ListBox1.items().empty());
  EXPECT_EQ(readFile(fallback()), broken);
}

TEST_F(OpeningTheBook, BrokenBase2ItselfIsReportedOnce) {
  // The start path is the fallback itself, so falling back must not load the same broken file
  // again and report it twice.
  writeFile(fallback(), "<parent>");
  w.start(fallback());
  EXPECT_EQ(w.boxes.messages.size(), 1u);
  EXPECT_FALSE(w.book.hasDocument());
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
    const std::string base = (fs::current_path() / "base.xml").string();
    fs::remove(base);
    if (!c.before.empty()) writeFile(base, c.before);
    TestWindow win(dir.path().string());
    win.start("");
    EXPECT_EQ(win.edFilepath.text(), base);
    EXPECT_EQ(win.boxes.events, (Items{"path:" + base}));
    EXPECT_TRUE(win.book.hasDocument());
    EXPECT_EQ(win.ListBox1.items(), c.listed);
    if (c.before.empty())
      EXPECT_TRUE(recordsInFile(base).empty());
    else
      EXPECT_EQ(readFile(base), c.before);
  }
}

TEST_F(OpeningTheBook, SaveWritesTheWholeBookToTheTypedPath) {
  open(bookXml({rec("A", "a1"), rec("B", "b1")}));
  const std::string before = readFile(bookPath);
  const std::string typed = dir.file("copy.xml");
  w.edFilepath.setText(typed);
  w.tbEdit.userClick();
  w.edNick.userSetText("a1x");
  w.tbApply.userClick();
  EXPECT_EQ(readFile(bookPath), before);
  const Items copy = recordsInFile(typed);
  ASSERT_EQ(copy.size(), 2u);
  // Apply writes the edited record with more fields than it had, so the test looks for the nick
  // alone; the untouched b1 must come out exactly as it went in.
  EXPECT_NE(copy[0].find("nick=a1x"), std::string::npos);
  EXPECT_EQ(copy[1], "user(groupname=B,nick=b1)");
}

}  // namespace
}  // namespace booktest
