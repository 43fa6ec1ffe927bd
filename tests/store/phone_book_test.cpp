#include "store/phone_book.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store_fixture.h"
#include "text/failure.h"

namespace {

using store::PhoneBook;
using store::record::Field;

// A Windows-1251 book with one record per nick, written as this program writes books.
std::string bookText(const std::vector<std::string>& nicks) {
  std::string s = "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n";
  for (const std::string& n : nicks) {
    s += "  <user>\n    <groupname>" + cp1251("Друзья") + "</groupname>\n    <nick>" + cp1251(n) +
         "</nick>\n  </user>\n";
  }
  return s + "</parent>\n";
}

std::vector<std::string> nicks(const PhoneBook& book) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < book.recordCount(); ++i)
    out.emplace_back(book.record(i).text(Field::Nick));
  return out;
}

template <class F>
std::string failureText(F&& f) {
  try {
    f();
  } catch (const text::Failure& e) {
    return e.what();
  }
  return "(no failure)";
}

// The lock file beside book.xml while the book is open.
const std::string kLock = ".book.xml.phonebook-lock";

class PhoneBookFile : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(m_path, bookText({"Аня", "Боря", "Вера"}));
    ASSERT_TRUE(m_book.load(m_path)) << m_book.parseError().reason;
  }
  // A record as applying an edit builds it.
  static store::record::Content appliedRecord(const std::string& nick) {
    store::record::Content c;
    c[Field::Group] = "Семья";
    c[Field::Nick] = nick;
    return c;
  }

  TempDir m_dir;
  std::string m_path = m_dir.file("book.xml");
  PhoneBook m_book;
};

TEST(PhoneBookCreate, WritesAnEmptyWindows1251Book) {
  TempDir dir;
  PhoneBook book;
  EXPECT_FALSE(book.hasDocument());
  book.create(dir.file("base.xml"));
  EXPECT_TRUE(book.hasDocument());
  EXPECT_EQ(book.rootName(), "parent");
  EXPECT_EQ(book.recordCount(), 0u);
  EXPECT_EQ(readFile(dir.file("base.xml")),
            "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent/>\n");
}

TEST(PhoneBookCreate, FailureLeavesTheOpenBookAsItWas) {
  TempDir dir;
  writeFile(dir.file("book.xml"), bookText({"Аня"}));
  PhoneBook book;
  ASSERT_TRUE(book.load(dir.file("book.xml")));
  const std::string target = dir.file("no/base.xml");
  EXPECT_EQ(failureText([&] { book.create(target); }),
            "Unable to write to " + target + ": No such file or directory");
  EXPECT_TRUE(book.hasDocument());
  EXPECT_EQ(nicks(book), (std::vector<std::string>{"Аня"}));
}

// A book made new for a path writes nothing until its save, which writes it there as create()
// would with the records appended since; taken back, an appended record leaves nothing.
TEST(PhoneBookCreate, ANewBookForAPathIsWrittenByItsFirstSave) {
  TempDir dir;
  const std::string path = dir.file("base.xml");
  PhoneBook book;
  book.openNew(path);
  EXPECT_TRUE(book.hasDocument());
  EXPECT_FALSE(book.readOnly());
  EXPECT_EQ(book.rootName(), "parent");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{".base.xml.phonebook-lock"});
  store::record::Content c;
  c[Field::Nick] = "Аня";
  c.phones = {{"1", "дом"}};
  book.appendRecord(c);
  c[Field::Nick] = "Отменённый";
  book.appendRecord(c).undo();
  EXPECT_EQ(nicks(book), (std::vector<std::string>{"Аня"}));
  book.save(path);
  EXPECT_EQ(readFile(path), cp1251("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n"
                                   "<parent>\n"
                                   "  <user>\n"
                                   "    <groupname/>\n"
                                   "    <nick>Аня</nick>\n"
                                   "    <family/>\n"
                                   "    <name/>\n"
                                   "    <lastname/>\n"
                                   "    <sex/>\n"
                                   "    <birthday/>\n"
                                   "    <icq/>\n"
                                   "    <adress/>\n"
                                   "    <emails/>\n"
                                   "    <phonenumbers>\n"
                                   "      <phone0>1</phone0>\n"
                                   "      <disc0>дом</disc0>\n"
                                   "    </phonenumbers>\n"
                                   "  </user>\n"
                                   "</parent>\n"));

  // A file that has come to the path since is not written over; a lock held elsewhere
  // shows as read-only.
  const std::string other = dir.file("other.xml");
  PhoneBook late;
  late.openNew(other);
  writeFile(other, "theirs");
  EXPECT_EQ(
      failureText([&] { late.save(other); }),
      "Unable to write to " + other + ": it is another existing file, not the open phone book");
  EXPECT_EQ(readFile(other), "theirs");
  const std::string held = dir.file("held.xml");
  const store::BookLock window(store::bookFileOf(held));
  PhoneBook locked;
  locked.openNew(held);
  EXPECT_TRUE(locked.readOnly());
}

TEST(PhoneBookRecords, BlankRecordHasTwelveChildrenAndReachesTheFileOnlyWithASave) {
  TempDir dir;
  const std::string path = dir.file("base.xml");
  PhoneBook book;
  book.create(path);
  const std::string created = readFile(path);
  book.appendBlankRecord("Друзья\nРабота\n");
  EXPECT_EQ(book.recordCount(), 1u);
  EXPECT_EQ(readFile(path), created);
  book.save(path);
  EXPECT_EQ(readFile(path), cp1251("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n"
                                   "<parent>\n"
                                   "  <user>\n"
                                   "    <groupname>Друзья\nРабота\n</groupname>\n"
                                   "    <nick/>\n"
                                   "    <family/>\n"
                                   "    <name/>\n"
                                   "    <lastname/>\n"
                                   "    <sex/>\n"
                                   "    <birthday/>\n"
                                   "    <icq/>\n"
                                   "    <adress/>\n"
                                   "    <emails>\n"
                                   "      <mail0/>\n"
                                   "    </emails>\n"
                                   "    <phonenumbers>\n"
                                   "      <phone0/>\n"
                                   "      <disc0/>\n"
                                   "    </phonenumbers>\n"
                                   "    <description>Описание отсутствует</description>\n"
                                   "  </user>\n"
                                   "</parent>\n"));
  PhoneBook again;
  ASSERT_TRUE(again.load(path));
  const store::RecordView user = again.record(0);
  EXPECT_EQ(user.fieldCount(), 12u);
  EXPECT_EQ(user.text(Field::Group), "Друзья\nРабота\n");
}

TEST_F(PhoneBookFile, ReplaceAndRemoveRecordsByPosition) {
  m_book.replaceRecord(1, appliedRecord("Борис"));
  EXPECT_EQ(nicks(m_book), (std::vector<std::string>{"Аня", "Борис", "Вера"}));
  EXPECT_EQ(m_book.record(1).text(Field::Group), "Семья");
  m_book.removeRecord(0);
  EXPECT_EQ(nicks(m_book), (std::vector<std::string>{"Борис", "Вера"}));
  m_book.appendBlankRecord("");
  EXPECT_EQ(m_book.recordCount(), 3u);
  EXPECT_EQ(m_book.record(2).fieldCount(), 12u);
  m_book.save(m_path);
  PhoneBook again;
  ASSERT_TRUE(again.load(m_path));
  EXPECT_EQ(nicks(again), (std::vector<std::string>{"Борис", "Вера", ""}));
}

TEST_F(PhoneBookFile, RemovingTheOnlyRecordWritesAnEmptyRoot) {
  writeFile(m_path, bookText({"Аня"}));
  ASSERT_TRUE(m_book.load(m_path));
  m_book.removeRecord(0);
  m_book.save(m_path);
  EXPECT_EQ(readFile(m_path), "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent/>\n");
}

TEST_F(PhoneBookFile, NoRecordAtThePositionChangesNeitherMemoryNorFile) {
  struct Case {
    std::string_view name;
    std::function<void()> op;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"replace just past the end", [&] { m_book.replaceRecord(3, appliedRecord("x")); },
       "There is no record at position 3"},
      {"replace far past the end", [&] { m_book.replaceRecord(1000000, appliedRecord("x")); },
       "There is no record at position 1000000"},
      {"remove just past the end", [&] { m_book.removeRecord(3); },
       "There is no record at position 3"},
      {"replace by a text XML cannot hold",
       [&] { m_book.replaceRecord(0, appliedRecord("a\x01")); },
       "The text contains a character that XML cannot hold (U+0001)"},
  };
  const std::string file = readFile(m_path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureText(c.op), c.message);
    EXPECT_EQ(nicks(m_book), (std::vector<std::string>{"Аня", "Боря", "Вера"}));
    EXPECT_EQ(m_book.record(0).fieldCount(), 2u);
    EXPECT_EQ(readFile(m_path), file);
  }
}

TEST_F(PhoneBookFile, FailedLoadReleasesTheBook) {
  writeFile(m_dir.file("broken.xml"), "<parent><user>");
  EXPECT_FALSE(m_book.load(m_dir.file("broken.xml")));
  EXPECT_NE(m_book.parseError().errorCode, 0);
  EXPECT_EQ(m_book.parseError().url, m_dir.file("broken.xml"));
  EXPECT_FALSE(m_book.hasDocument());
  EXPECT_EQ(m_book.recordCount(), 0u);
  EXPECT_EQ(failureText([&] { m_book.record(0); }), "There is no record at position 0");

  struct Case {
    std::string_view name;
    std::function<void()> op;
  };
  const std::vector<Case> cases = {
      {"save", [&] { m_book.save(m_path); }},
      {"append", [&] { m_book.appendBlankRecord("x"); }},
      {"replace", [&] { m_book.replaceRecord(0, appliedRecord("x")); }},
      {"remove", [&] { m_book.removeRecord(0); }},
  };
  const std::string file = readFile(m_path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureText(c.op), "No phone book is open");
    EXPECT_EQ(m_book.recordCount(), 0u);
  }
  EXPECT_EQ(readFile(m_path), file);

  ASSERT_TRUE(m_book.load(m_path));
  EXPECT_EQ(m_book.parseError().errorCode, 0);
  EXPECT_EQ(m_book.recordCount(), 3u);
}

TEST_F(PhoneBookFile, SaveThatCannotWriteKeepsTheFileAndTheChange) {
  struct Case {
    std::string_view name;
    std::string path;
    std::string message;
  };
  const std::string missing = m_dir.file("missing/book.xml");
  const std::vector<Case> cases = {
      {"missing folder", missing, "Unable to write to " + missing + ": No such file or directory"},
      {"folder", m_dir.path().string(),
       "Unable to write to " + m_dir.path().string() + ": Is a directory"},
      {"empty path", "", "Unable to write the phone book: no file name is given"},
  };
  m_book.removeRecord(0);
  const std::string file = readFile(m_path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureText([&] { m_book.save(c.path); }), c.message);
    EXPECT_EQ(nicks(m_book), (std::vector<std::string>{"Боря", "Вера"}));
    EXPECT_EQ(readFile(m_path), file);
    EXPECT_EQ(m_dir.entries(), (std::vector<std::string>{kLock, "book.xml"}));
  }
}

// Root may write any file, so these run as an unprivileged user in a child process.
TEST_F(PhoneBookFile, SaveRespectsReadOnlyFilesAndFolders) {
  struct Case {
    std::string_view name;
    mode_t fileMode;
    mode_t folderMode;
  };
  const std::vector<Case> cases = {
      {"read-only file", 0444, 0777},
      {"read-only folder", 0666, 0555},
  };
  const std::string file = readFile(m_path);
  m_book.release();  // the child's book is the only one open
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::chmod(m_path.c_str(), c.fileMode);
    ::chmod(m_dir.path().c_str(), c.folderMode);
    const ChildResult r = runInChild(true, [&] {
      PhoneBook book;
      if (!book.load(m_path)) return 3;
      book.removeRecord(0);
      const std::string text = failureText([&] { book.save(m_path); });
      if (text != "Unable to write to " + m_path + ": Permission denied") return 4;
      return book.recordCount() == 2 ? 0 : 5;
    });
    ::chmod(m_dir.path().c_str(), 0755);
    if (r.skipped) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readFile(m_path), file);
    EXPECT_EQ(m_dir.entries(), (std::vector<std::string>{"book.xml"}));
  }
}

TEST_F(PhoneBookFile, SaveKeepsPermissionsAndWritesThroughALink) {
  ::chmod(m_path.c_str(), 0640);
  const std::string link = m_dir.file("link.xml");
  ASSERT_EQ(::symlink("book.xml", link.c_str()), 0);
  m_book.removeRecord(0);
  m_book.save(link);
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(readFile(m_path), bookText({"Боря", "Вера"}));
  EXPECT_EQ(m_dir.entries(), (std::vector<std::string>{kLock, "book.xml", "link.xml"}));
}

TEST_F(PhoneBookFile, SaveToANewFileFollowsTheUmask) {
  const std::string fresh = m_dir.file("fresh.xml");
  const mode_t old = ::umask(027);
  m_book.save(fresh);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(readFile(fresh), readFile(m_path));
}

TEST_F(PhoneBookFile, FullDiskLeavesTheOldBookWhole) {
  std::vector<std::string> many;
  for (int i = 0; i < 200; ++i) many.push_back("Запись " + std::to_string(i));
  writeFile(m_path, bookText(many));
  const std::string file = readFile(m_path);
  m_book.release();  // the child's book is the only one open
  const ChildResult r = runInChild(false, [&] {
    PhoneBook book;
    if (!book.load(m_path)) return 3;
    book.appendBlankRecord("Друзья");
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
    const std::string text = failureText([&] { book.save(m_path); });
    return text == "Unable to write to " + m_path + ": File too large" ? 0 : 5;
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(readFile(m_path), file);
  EXPECT_EQ(m_dir.entries(), (std::vector<std::string>{"book.xml"}));
}

// Writes "changed" into `path` in place, or as a new file renamed over it, as often as it
// takes the file's modification time to move (file times tick coarsely).
void changeAsAnotherProgram(const std::string& path, bool replace) {
  struct stat before {};
  ::stat(path.c_str(), &before);
  for (int i = 0; i < 1000; ++i) {
    if (replace) {
      writeFile(path + ".new", "changed");
      std::filesystem::rename(path + ".new", path);
    } else {
      writeFile(path, "changed");
    }
    struct stat now {};
    ::stat(path.c_str(), &now);
    if (now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
      return;
    ::usleep(1000);
  }
}

// A save replaces only the book's own file, as it was read or last written; a path where
// no file is becomes the book's file.
TEST_F(PhoneBookFile, ASaveReplacesOnlyTheBooksOwnUnchangedFile) {
  const std::string other = m_dir.file("other.xml");
  writeFile(other, "other");
  EXPECT_EQ(
      failureText([&] { m_book.save(other); }),
      "Unable to write to " + other + ": it is another existing file, not the open phone book");
  EXPECT_EQ(readFile(other), "other");

  const std::string fresh = m_dir.file("fresh.xml");
  m_book.save(fresh);
  EXPECT_EQ(readFile(fresh), readFile(m_path));
  EXPECT_EQ(
      failureText([&] { m_book.save(m_path); }),
      "Unable to write to " + m_path + ": it is another existing file, not the open phone book")
      << "the book's file is fresh.xml now";

  // Another program rewrites the book's file, then replaces it by a new one.
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "rewritten");
    ASSERT_TRUE(m_book.load(fresh));
    changeAsAnotherProgram(fresh, replace);
    EXPECT_EQ(failureText([&] { m_book.save(fresh); }),
              "Unable to write to " + fresh +
                  ": another program has changed the file since the phone book was opened or "
                  "last saved; open it again to see the changes");
    EXPECT_EQ(readFile(fresh), "changed");
    writeFile(fresh, bookText({"Аня"}));
  }
}

// The lock of a book: one holder at a time, taken over after a holder dies, and its file
// gone once the holder lets go.
TEST(BookLock, OneHolderAtATimeAndNoneAfterItsProcessEnds) {
  TempDir dir;
  const std::string book = dir.file("book.xml");
  const std::string lockFile = dir.file(".book.xml.phonebook-lock");
  {
    store::BookLock first(book);
    EXPECT_TRUE(first.holds(book));
    EXPECT_FALSE(first.heldElsewhere());
    store::BookLock second(book);
    EXPECT_FALSE(second.holds(book));
    EXPECT_TRUE(second.heldElsewhere());
    EXPECT_TRUE(std::filesystem::exists(lockFile));
  }
  EXPECT_FALSE(std::filesystem::exists(lockFile)) << "the holder removes the file";

  test_support::LiveChild holder([&] {
    static store::BookLock held(book);  // held until the process is killed
    return held.holds(book);
  });
  ASSERT_TRUE(holder.ok());
  EXPECT_TRUE(store::BookLock(book).heldElsewhere());
  holder.kill();
  EXPECT_TRUE(std::filesystem::exists(lockFile)) << "a killed holder cannot remove it";
  store::BookLock after(book);
  EXPECT_TRUE(after.holds(book));
  after.release();
  EXPECT_FALSE(std::filesystem::exists(lockFile));
}

}  // namespace
