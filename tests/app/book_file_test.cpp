// The book's file among the other files on disk, through the program's own window: a save
// replaces only the file the open book came from, one program at a time writes a book, a
// change made on disk by another program is not overwritten, and the temporary files of a
// save never take a user's file with them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/xml.h"
#include "tests/support/child_process.h"
#include "tests/support/nick_books.h"
#include "tests/support/one_second_folder.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::chooseBook;
using test_support::LiveChild;
using test_support::nickBook;
using test_support::nicksInFile;
using test_support::Program;
using test_support::readFile;
using test_support::readOnlyMessage;
using test_support::runInChild;
using test_support::typePath;
using test_support::writeFile;
using Items = std::vector<std::string>;

std::string anotherFileText(const std::string& path) {
  return "Unable to write to " + path + ": it is another existing file, not the open phone book";
}
std::string changedText(const std::string& path) {
  return "Unable to write to " + path +
         ": another program has changed the file since the phone book was opened or last "
         "saved; open it again to see the changes";
}
std::string readOnlyRefusal(const std::string& path) {
  return "Unable to write to " + path +
         ": the phone book is open in another window of the program, so this window shows it "
         "read-only";
}

std::string unwritableMessage(const std::string& path, const std::string& reason) {
  return "The phone book " + path + " cannot be saved: " + reason +
         ". This window shows it read-only: its changes cannot be saved.";
}
std::string unwritableRefusal(const std::string& path, const std::string& reason) {
  return "Unable to write to " + path + ": " + reason + ", so this window shows it read-only";
}

// The user edits the nick of the record shown and applies the edit.
void renameShown(app::MainForm& f, const std::string& nick) {
  f.tbEdit.userClick();
  f.edNick.userSetText(nick);
  f.tbApply.userClick();
}

class BookFile : public ::testing::Test {
 protected:
  BookFile() : m_oldCwd(fs::current_path()) { fs::current_path(tmp.path()); }
  ~BookFile() override { fs::current_path(m_oldCwd); }

  // A window started on the book at `path` as the program starts.
  static app::MainForm& startOn(Program& p, const std::string& path) {
    p.putConfig("[SETTING]\nedFilepath=" + path + "\n");
    return p.start();
  }

  test_support::TempFolder tmp{"book_file_test"};
  std::string bookPath = tmp.file("book.xml");
  Program program{tmp.path()};

 private:
  fs::path m_oldCwd;
};

// What a window started in a child process saw and did, as lines the parent compares: the
// boxes it showed and the nicks it listed.
std::string report(const Program& p) {
  std::string s;
  for (const std::string& m : p.dialogs.messages) s += "message: " + m + "\n";
  for (const std::string& e : p.dialogs.errors) s += "error: " + e + "\n";
  s += "listed:";
  for (const std::string& n : p.form->ListBox1.items()) s += " " + n;
  return s + "\n";
}

TEST_F(BookFile, ASaveNeverReplacesAnotherExistingFile) {
  struct Case {
    std::string name;
    std::function<std::string(const test_support::TempFolder&)> typed;  // the path typed
    bool refused;
  };
  const std::string other = nickBook({"o1", "o2"});
  const std::vector<Case> cases = {
      {"another book",
       [&](auto& d) {
         writeFile(d.file("other.xml"), other);
         return d.file("other.xml");
       },
       true},
      {"a file that is no book",
       [](auto& d) {
         writeFile(d.file("notes.txt"), "notes\n");
         return d.file("notes.txt");
       },
       true},
      {"a link to another book",
       [&](auto& d) {
         writeFile(d.file("other.xml"), other);
         fs::create_symlink(d.file("other.xml"), d.file("link.xml"));
         return d.file("link.xml");
       },
       true},
      {"a path where no file is", [](auto& d) { return d.file("new.xml"); }, false},
      {"the book by another spelling", [](auto& d) { return d.file("./sub/../book.xml"); }, false},
      {"a link to the book",
       [](auto& d) {
         fs::create_symlink(d.file("book.xml"), d.file("link.xml"));
         return d.file("link.xml");
       },
       false},
      {"a hard link to the book",
       [](auto& d) {
         fs::create_hard_link(d.file("book.xml"), d.file("hard.xml"));
         return d.file("hard.xml");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder d{"book_file_case"};
    fs::create_directory(d.path() / "sub");
    Program p{d.path()};
    const std::string path = d.file("book.xml");
    const std::string original = nickBook({"a1", "b1"});
    writeFile(path, original);
    app::MainForm& f = startOn(p, path);
    const std::string typed = c.typed(d);
    const std::string typedBefore = fs::exists(typed) ? readFile(typed) : "";
    const bool linkToOther = fs::is_symlink(typed) && c.refused;
    typePath(f, typed);
    renameShown(f, "a2");

    if (c.refused) {
      EXPECT_EQ(p.dialogs.errors, Items{anotherFileText(typed)});
      EXPECT_EQ(readFile(typed), typedBefore) << "the other file is replaced";
      EXPECT_EQ(readFile(path), original);
      EXPECT_EQ(fs::is_symlink(typed), linkToOther);
    } else {
      EXPECT_EQ(p.dialogs.errors, Items{});
      EXPECT_EQ(nicksInFile(typed), (Items{"a2", "b1"}));
      // The next save goes to the same file without a word.
      f.ListBox1.userClick(1);
      renameShown(f, "b2");
      EXPECT_EQ(p.dialogs.errors, Items{});
      EXPECT_EQ(nicksInFile(typed), (Items{"a2", "b2"}));
    }
    const std::vector<std::string> names = [&] {
      std::vector<std::string> n;
      for (const auto& e : fs::directory_iterator(d.path()))
        if (e.path().filename().string().find(".phonebook-") != std::string::npos &&
            e.path().filename().string().find("-lock") == std::string::npos)
          n.push_back(e.path().filename().string());
      return n;
    }();
    EXPECT_EQ(names, Items{}) << "a temporary file is left";
  }
}

// The second start on a book (the menu entry clicked twice) says so and shows the book
// read-only: every command that would save it is refused and the file stays as the first
// program writes it.
TEST_F(BookFile, ASecondProgramOnTheBookShowsItReadOnly) {
  writeFile(bookPath, nickBook({"a1", "b1"}));
  app::MainForm& first = startOn(program, bookPath);
  ASSERT_EQ(program.dialogs.messages, Items{});

  const std::string out = tmp.file("second.txt");
  const auto second = runInChild(false, [&] {
    Program p{tmp.path()};
    app::MainForm& f = p.start();  // config.ini names the same book
    std::string s = report(p);
    p.dialogs.reset();
    renameShown(f, "x1");
    f.tbCancel.userClick();
    f.tbDelete.userClick();
    writeFile(out, s + report(p));
    return 0;
  });
  ASSERT_EQ(second.exitCode, 0);
  EXPECT_EQ(readFile(out), "message: " + readOnlyMessage(bookPath) + "\nlisted: a1 b1\n" +
                               "error: " + readOnlyRefusal(bookPath) +
                               "\nerror: " + readOnlyRefusal(bookPath) + "\nlisted: a1 b1\n");
  EXPECT_EQ(nicksInFile(bookPath), (Items{"a1", "b1"}));

  renameShown(first, "a2");
  EXPECT_EQ(program.dialogs.errors, Items{});
  EXPECT_EQ(nicksInFile(bookPath), (Items{"a2", "b1"}));
}

// The lock belongs to the file, not to its name: a second start on another name of the
// open book (a hard link, a symbolic link) shows it read-only as on the same name. The
// first program's save gives its name a new file; the other name keeps the old one, which
// is no longer the book, and a program started on it has it to itself.
TEST_F(BookFile, AnotherNameOfTheOpenBookIsTheSameBook) {
  writeFile(bookPath, nickBook({"a1", "b1"}));
  const std::string hard = tmp.file("hard.xml");
  const std::string link = tmp.file("link.xml");
  fs::create_hard_link(bookPath, hard);
  fs::create_symlink(hard, link);
  app::MainForm& first = startOn(program, bookPath);
  ASSERT_EQ(program.dialogs.messages, Items{});
  test_support::TempFolder elsewhere{"book_file_other"};
  // What a program started now in a process of its own on `path` says and does when its
  // user edits the first record.
  const auto secondOn = [&](const std::string& path) {
    const std::string out = elsewhere.file("second.txt");
    const auto r = runInChild(false, [&] {
      Program p{elsewhere.path()};
      app::MainForm& f = startOn(p, path);
      renameShown(f, "x1");
      writeFile(out, report(p));
      return 0;
    });
    return r.exitCode == 0 ? readFile(out) : "exit " + std::to_string(r.exitCode);
  };
  for (const std::string& name : {hard, link}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(secondOn(name), "message: " + readOnlyMessage(name) +
                                  "\nerror: " + readOnlyRefusal(name) + "\nlisted: a1 b1\n");
    EXPECT_EQ(nicksInFile(bookPath), (Items{"a1", "b1"}));
  }

  renameShown(first, "a2");
  EXPECT_EQ(program.dialogs.errors, Items{});
  EXPECT_EQ(nicksInFile(bookPath), (Items{"a2", "b1"}));
  EXPECT_EQ(nicksInFile(hard), (Items{"a1", "b1"})) << "the other name keeps the old file";
  EXPECT_EQ(secondOn(hard), "listed: x1 b1\n");
  EXPECT_EQ(nicksInFile(hard), (Items{"x1", "b1"}));
  EXPECT_EQ(nicksInFile(bookPath), (Items{"a2", "b1"}));
  EXPECT_EQ(secondOn(bookPath), "message: " + readOnlyMessage(bookPath) +
                                    "\nerror: " + readOnlyRefusal(bookPath) + "\nlisted: a2 b1\n")
      << "the first still holds its book after its save";
}

// A book in a folder the user may not write (the file itself writable) cannot be saved: the
// window says so as it opens it, naming the reason, and shows it read-only. Every command
// that saves, the developer panel's too, is refused for that reason and writes nothing. The
// window holds the book's lock all the same, so a second window learns that the first has
// it. Once the user may write the folder, the next save goes ahead. As an ordinary user:
// root may write any folder.
TEST_F(BookFile, ABookInAFolderThatMayNotBeWrittenOpensReadOnly) {
  test_support::TempFolder folder{"book_file_folder"};
  const std::string path = folder.file("book.xml");
  writeFile(path, nickBook({"a1", "b1"}));
  ::chmod(path.c_str(), 0666);
  if (::geteuid() == 0 && ::chown(folder.path().c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "the folder cannot be given to the user nobody";
  ::chmod(folder.path().c_str(), 0555);
  test_support::TempFolder first{"book_file_first"}, second{"book_file_second"};
  ::chmod(first.path().c_str(), 0777);
  ::chmod(second.path().c_str(), 0777);
  const std::string reason =
      "the folder " + folder.path().string() + " may not be written (Permission denied)";
  const std::string out = first.file("report.txt");
  const auto child = test_support::runUnprivileged([&] {
    Program p{first.path()};
    app::MainForm& f = startOn(p, path);
    std::string s = report(p);
    p.dialogs.reset();
    renameShown(f, "x1");
    f.tbCancel.userClick();
    f.tbDelete.userClick();
    f.Button8.userClick();  // the developer panel's edit, apply and delete
    f.edNick.userSetText("x2");
    f.Button6.userClick();
    f.Button7.userClick();
    f.Button5.userClick();
    s += report(p);
    // A second window on the book meanwhile.
    const auto other = runInChild(false, [&] {
      Program q{second.path()};
      startOn(q, path);
      writeFile(second.file("report.txt"), report(q));
      return 0;
    });
    s += other.exitCode == 0 ? "second " + readFile(second.file("report.txt")) : "no second\n";
    s += "file: " + readFile(path) + "\n";
    // The user gets the right to write the folder.
    p.dialogs.reset();
    ::chmod(folder.path().c_str(), 0755);
    renameShown(f, "a2");
    writeFile(out, s + report(p));
    return 0;
  });
  ::chmod(folder.path().c_str(), 0755);
  if (child.skipped) GTEST_SKIP() << "privileges could not be dropped";
  ASSERT_EQ(child.exitCode, 0);
  const std::string refused = "error: " + unwritableRefusal(path, reason) + "\n";
  EXPECT_EQ(readFile(out), "message: " + unwritableMessage(path, reason) + "\nlisted: a1 b1\n" +
                               refused + refused + refused + refused + "listed: a1 b1\n" +
                               "second message: " + readOnlyMessage(path) +
                               "\nlisted: a1 b1\nfile: " + nickBook({"a1", "b1"}) +
                               "\nlisted: a2 b1\n");
  EXPECT_EQ(nicksInFile(path), (Items{"a2", "b1"}));
}

// A window that opened the book read-only, because another held it, saves once that one
// has ended: its next command that saves takes the lock and saves. When the file has been
// changed meanwhile, the save says that instead; while the other still holds the book, it
// says that.
TEST_F(BookFile, AReadOnlyWindowSavesOnceTheHolderHasEnded) {
  for (const bool changedMeanwhile : {false, true}) {
    SCOPED_TRACE(changedMeanwhile ? "the file changed meanwhile" : "the file as it was");
    program.form.reset();  // the window of the round before lets its book go
    writeFile(bookPath, nickBook({"a1", "b1"}));
    test_support::TempFolder elsewhere{"book_file_other"};
    LiveChild holder([&] {
      Program p{elsewhere.path()};
      startOn(p, bookPath);
      p.form.release();
      return p.dialogs.messages.empty();
    });
    ASSERT_TRUE(holder.ok());
    program.dialogs.reset();
    app::MainForm& f = startOn(program, bookPath);
    EXPECT_EQ(program.dialogs.messages, Items{readOnlyMessage(bookPath)});
    renameShown(f, "a2");
    EXPECT_EQ(program.dialogs.errors, Items{readOnlyRefusal(bookPath)});
    f.tbCancel.userClick();

    if (changedMeanwhile) writeFile(bookPath, nickBook({"c1"}));
    holder.kill();
    program.dialogs.reset();
    renameShown(f, "a2");
    if (changedMeanwhile) {
      EXPECT_EQ(program.dialogs.errors, Items{changedText(bookPath)});
      EXPECT_EQ(nicksInFile(bookPath), Items{"c1"});
      continue;
    }
    EXPECT_EQ(program.dialogs.errors, Items{});
    EXPECT_EQ(nicksInFile(bookPath), (Items{"a2", "b1"}));
    const auto r = runInChild(false, [&] {
      Program p{elsewhere.path()};
      startOn(p, bookPath);
      return p.dialogs.messages == Items{readOnlyMessage(bookPath)} ? 0 : 1;
    });
    EXPECT_EQ(r.exitCode, 0) << "this window holds the book now";
    f.ListBox1.userClick(1);
    renameShown(f, "b2");
    EXPECT_EQ(program.dialogs.errors, Items{});
    EXPECT_EQ(nicksInFile(bookPath), (Items{"a2", "b2"}));
  }
}

// A program that dies holding the book (killed, crashed) takes its lock with it: the next
// start has the book to itself.
TEST_F(BookFile, TheLockGoesWithTheProcessThatHeldIt) {
  writeFile(bookPath, nickBook({"a1"}));
  program.putConfig("[SETTING]\nedFilepath=" + bookPath + "\n");
  LiveChild holder([&] {
    Program p{tmp.path()};
    p.start();
    p.form.release();  // kept open, without its clean-up, until the process is killed
    return p.dialogs.messages.empty() && p.dialogs.errors.empty();
  });
  ASSERT_TRUE(holder.ok());
  program.start();
  EXPECT_EQ(program.dialogs.messages, Items{readOnlyMessage(bookPath)});

  holder.kill();
  program.dialogs.reset();
  app::MainForm& f = program.start();
  EXPECT_EQ(program.dialogs.messages, Items{});
  renameShown(f, "a2");
  EXPECT_EQ(program.dialogs.errors, Items{});
  EXPECT_EQ(nicksInFile(bookPath), (Items{"a2"}));
}

// Opening another book with ">>" lets the old one go and takes the new one; so does a save
// that makes a typed path the book.
TEST_F(BookFile, SwitchingBooksMovesTheLock) {
  const std::string a = tmp.file("a.xml");
  const std::string b = tmp.file("b.xml");
  const std::string c = tmp.file("c.xml");
  const std::string typed = tmp.file("typed.xml");
  writeFile(a, nickBook({"a1"}));
  writeFile(b, nickBook({"b1"}));
  writeFile(c, nickBook({"c1"}));
  test_support::TempFolder elsewhere{"book_file_other"};
  LiveChild holdsB([&] {
    Program p{elsewhere.path()};
    startOn(p, b);
    p.form.release();
    return p.dialogs.messages.empty();
  });
  ASSERT_TRUE(holdsB.ok());
  // Whether a program started now in a process of its own may write `path`.
  const auto writableElsewhere = [&](const std::string& path) {
    const auto r = runInChild(false, [&] {
      Program p{elsewhere.path()};
      startOn(p, path);
      return p.dialogs.messages.empty()                           ? 0
             : p.dialogs.messages == Items{readOnlyMessage(path)} ? 1
                                                                  : 2;
    });
    return r.exitCode == 0 ? "writable" : r.exitCode == 1 ? "read-only" : "other boxes";
  };

  app::MainForm& f = startOn(program, a);
  EXPECT_EQ(writableElsewhere(a), std::string("read-only"));

  chooseBook(program, b);
  EXPECT_EQ(program.dialogs.messages, Items{readOnlyMessage(b)});
  renameShown(f, "b2");
  EXPECT_EQ(program.dialogs.errors, Items{readOnlyRefusal(b)});
  f.tbCancel.userClick();
  EXPECT_EQ(writableElsewhere(a), std::string("writable")) << "a is still held";

  program.dialogs.reset();
  chooseBook(program, c);
  EXPECT_EQ(program.dialogs.messages, Items{});
  EXPECT_EQ(writableElsewhere(c), std::string("read-only"));
  renameShown(f, "c2");
  EXPECT_EQ(program.dialogs.errors, Items{});

  typePath(f, typed);
  renameShown(f, "c3");
  EXPECT_EQ(program.dialogs.errors, Items{});
  EXPECT_EQ(nicksInFile(typed), Items{"c3"});
  EXPECT_EQ(nicksInFile(c), Items{"c2"});
  EXPECT_EQ(writableElsewhere(typed), std::string("read-only"));
  EXPECT_EQ(writableElsewhere(c), std::string("writable")) << "c is still held";

  // Closing the window lets the book go.
  program.close();
  EXPECT_EQ(writableElsewhere(typed), std::string("writable"));
}

// Waits until the clock that stamps files has moved past the stamp of `path`, so that a
// write now gives the file a new modification time.
void waitForNewFileTime(const std::string& path) {
  struct stat before {};
  ::stat(path.c_str(), &before);
  const std::string probe = path + ".probe";
  for (int i = 0; i < 1000; ++i) {
    writeFile(probe, "");
    struct stat now {};
    ::stat(probe.c_str(), &now);
    if (now.st_ctim.tv_sec != before.st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
      break;
    ::usleep(1000);
  }
  fs::remove(probe);
}

// Another program's change to the open book since it was opened or last saved is not lost
// to the next save: the save says so and changes nothing; opening the book again shows the
// change, and saves go on from there.
TEST_F(BookFile, ABookChangedByAnotherProgramIsNotOverwritten) {
  struct Case {
    std::string name;
    std::function<void(const std::string&)> change;  // what the other program does
    bool refused;
    Items after;  // the file after the save
  };
  const std::vector<Case> cases = {
      {"rewritten in place",
       [](const std::string& p) {
         writeFile(p, nickBook({"x1", "x2"}));
       },
       true,
       {"x1", "x2"}},
      {"rewritten in place to the same size",
       [](const std::string& p) {
         writeFile(p, nickBook({"a9", "b9"}));
       },
       true,
       {"a9", "b9"}},
      {"replaced by a new file",
       [](const std::string& p) {
         writeFile(p + ".new", nickBook({"y1"}));
         fs::rename(p + ".new", p);
       },
       true,
       {"y1"}},
      {"rewritten to the same size, its time put back",
       [](const std::string& p) {
         struct stat before {};
         ::stat(p.c_str(), &before);
         std::string bytes = readFile(p);  // the same size, other nicks
         bytes.replace(bytes.find("<nick>a2<"), 9, "<nick>a9<");
         bytes.replace(bytes.find("<nick>b2<"), 9, "<nick>b9<");
         writeFile(p, bytes);
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, p.c_str(), times, 0);
       },
       true,
       {"a9", "b9"}},
      {"its rights changed",
       [](const std::string& p) { ::chmod(p.c_str(), 0600); },
       false,
       {"a3", "b2"}},
      {"removed", [](const std::string& p) { fs::remove(p); }, false, {"a3", "b2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program.dialogs.reset();
    writeFile(bookPath, nickBook({"a1", "b1"}));
    app::MainForm& f = startOn(program, bookPath);
    renameShown(f, "a2");  // a save of its own first: the check starts from the last save
    f.ListBox1.userClick(1);
    renameShown(f, "b2");
    ASSERT_EQ(program.dialogs.errors, Items{});
    ASSERT_EQ(nicksInFile(bookPath), (Items{"a2", "b2"}));

    waitForNewFileTime(bookPath);
    c.change(bookPath);
    f.ListBox1.userClick(0);
    renameShown(f, "a3");
    EXPECT_EQ(program.dialogs.errors, c.refused ? Items{changedText(bookPath)} : Items{});
    EXPECT_EQ(nicksInFile(bookPath), c.after);
    if (!c.refused) continue;

    f.tbCancel.userClick();
    chooseBook(program, bookPath);
    EXPECT_EQ(f.ListBox1.items(), c.after);
    renameShown(f, "z");
    EXPECT_EQ(program.dialogs.errors, Items{changedText(bookPath)}) << "no further error";
    Items expected = c.after;
    expected[0] = "z";
    EXPECT_EQ(nicksInFile(bookPath), expected);
  }
}

// On a file system that keeps times in whole seconds (ext3, FAT, ext4 made with 128-byte
// inodes), another program's change of the same size within the second the book was opened
// or saved in leaves the file's stamp as it was; the save finds it by the content.
TEST_F(BookFile, AChangeWithinTheSecondOfTheStampIsNotOverwritten) {
  const test_support::OneSecondFolder fs;
  if (!fs.skipReason().empty()) GTEST_SKIP() << fs.skipReason();
  const std::string path = fs.file("book.xml");
  for (const bool afterASave : {false, true}) {
    SCOPED_TRACE(afterASave ? "within the second of a save" : "within the second of the start");
    bool sameStamp = false;
    for (int attempt = 0; attempt < 5 && !sameStamp; ++attempt) {
      program.dialogs.reset();
      test_support::waitForANewSecond();
      writeFile(path, nickBook({"a1", "b1"}));
      app::MainForm& f = startOn(program, path);
      if (afterASave) renameShown(f, "a2");
      ASSERT_EQ(program.dialogs.errors, Items{});
      const std::vector<long long> seen = test_support::stampInSeconds(path);
      std::string changed = readFile(path);  // b1 becomes x1, the size stays
      changed.replace(changed.find("<nick>b1<"), 9, "<nick>x1<");
      writeFile(path, changed);
      sameStamp = test_support::stampInSeconds(path) == seen;
      if (!sameStamp) continue;  // a new second began in between: try again
      f.ListBox1.userClick(1);
      renameShown(f, "b3");
      EXPECT_EQ(program.dialogs.errors, Items{changedText(path)});
      EXPECT_EQ(readFile(path), changed);
    }
    EXPECT_TRUE(sameStamp) << "no change fell within the second of its stamp";
  }
  program.form.reset();  // the book is let go before its file system is taken away
}

// The hidden files beside the book and beside config.ini that are no leftovers of this
// program's saves stay through a start and a save: a user's backups with six-letter
// suffixes and another running program's save in progress. Leftovers of programs that
// have ended go, the book's as the book is opened: also when the window is closed without
// a save.
TEST_F(BookFile, OnlyTheLeftoversOfEndedProgramsAreSwept) {
  const std::string base2 = tmp.file("base2.xml");
  LiveChild running([] { return true; });
  ASSERT_TRUE(running.ok());
  const pid_t gone = test_support::endedProcess();
  const auto temp = [](const std::string& base, pid_t pid) {
    return "." + base + ".phonebook-" + std::to_string(pid) + "-Qw3rT9";
  };
  Items kept;
  for (const std::string base : {"base2.xml", "config.ini"}) {
    for (const std::string suffix : {"backup", "before", "2024v1"})
      kept.push_back("." + base + "." + suffix);
    kept.push_back(temp(base, running.pid()));
  }
  Items expected = kept;
  for (const std::string name : {"base2.xml", "config.ini"}) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  for (const bool saved : {true, false}) {
    SCOPED_TRACE(saved ? "a save" : "no save");
    writeFile(base2, nickBook({"a1"}));
    for (const std::string& name : kept) writeFile(tmp.file(name), "keep");
    for (const std::string base : {"base2.xml", "config.ini"})
      writeFile(tmp.file(temp(base, gone)), "old copy");

    app::MainForm& f = startOn(program, base2);
    EXPECT_FALSE(fs::exists(tmp.file(temp("base2.xml", gone)))) << "kept through the start";
    if (saved) {
      renameShown(f, "a2");
      ASSERT_EQ(program.dialogs.errors, Items{});
      ASSERT_EQ(nicksInFile(base2), Items{"a2"});
    }
    program.close();
    EXPECT_EQ(tmp.entries(), expected);
    for (const std::string& name : kept) EXPECT_EQ(readFile(tmp.file(name)), "keep") << name;
  }
}

// Two programs started together on one program folder both write config.ini at start; the
// one never takes the other's save in progress for a leftover, so both open with the book
// and without an error.
TEST_F(BookFile, TwoProgramsStartedTogetherBothStart) {
  writeFile(bookPath, nickBook({"a1"}));
  program.putConfig("[SETTING]\nedFilepath=" + bookPath + "\n");
  int failed = 0;
  std::string firstFailure;
  for (int round = 0; round < 40; ++round) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
      pids[i] = ::fork();
      ASSERT_GE(pids[i], 0);
      if (pids[i] == 0) {
        ::close(go[1]);
        char byte = 0;
        if (::read(go[0], &byte, 1) != 0) ::_exit(3);
        Program p{tmp.path()};
        p.start();
        writeFile(tmp.file("start" + std::to_string(i) + ".txt"),
                  "errors: " + std::to_string(p.dialogs.errors.size()) +
                      (p.dialogs.errors.empty() ? "" : " " + p.dialogs.errors[0]) + "\n" +
                      report(p).substr(report(p).rfind("listed:")));
        ::_exit(0);
      }
    }
    ::close(go[0]);
    ::close(go[1]);  // both start at once
    for (const pid_t pid : pids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    for (int i = 0; i < 2; ++i) {
      const std::string got = readFile(tmp.file("start" + std::to_string(i) + ".txt"));
      if (got != "errors: 0\nlisted: a1\n") {
        if (failed++ == 0) firstFailure = got;
      }
    }
  }
  EXPECT_EQ(failed, 0) << "first: " << firstFailure;
}

}  // namespace
