#include "store/phone_book.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store_fixture.h"
#include "tests/support/iconv_text.h"
#include "tests/support/one_second_folder.h"
#include "text/failure.h"

namespace {

using store::PhoneBook;
using store::record::Field;

// A Windows-1251 book with one record per nick, written as this program writes books.
std::string bookText(const std::vector<std::string>& nicks) {
  // The layout has to match what a save writes, byte for byte: one test compares a saved file with
  // this text directly. The exception is an empty list, which gives an opening and a closing tag
  // where a save writes <parent/>.
  std::string s = "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n";
  for (const std::string& n : nicks) {
    // Each record gets two children only, so a loaded one has a fieldCount() of 2, while a blank
    // record made by the book has 12. The tests use the difference to tell them apart.
    s += "  <user>\n    <groupname>" + cp1251("Друзья") + "</groupname>\n    <nick>" + cp1251(n) +
         "</nick>\n  </user>\n";
  }
  return s + "</parent>\n";
}

std::vector<std::string> nicks(const PhoneBook& book) {
  std::vector<std::string> out;
  // Each nick goes into a string of its own, so the list stays valid when the book changes
  // afterwards.
  for (std::size_t i = 0; i < book.recordCount(); ++i)
    out.emplace_back(book.record(i).text(Field::Nick));
  return out;
}

template <class F>
std::string failureText(F&& f) {
  // Only text::Failure is turned into text. Another exception type passes through and fails the
  // test, and a call that succeeds gives "(no failure)", which matches none of the expected
  // messages.
  try {
    f();
  } catch (const text::Failure& e) {
    return e.what();
  }
  return "(no failure)";
}

class PhoneBookFile : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(m_path, bookText({"Аня", "Боря", "Вера"}));
    // A fatal failure in SetUp() keeps the test body from running, so every test here may count on
    // an open book with three records.
    ASSERT_TRUE(m_book.load(m_path)) << m_book.parseError().reason;
  }
  // A record as applying an edit builds it.
  static store::record::Content appliedRecord(const std::string& nick) {
    store::record::Content c;
    // The group differs from the "Друзья" of the loaded records, so a test can see that the whole
    // record was replaced and not its nick alone.
    c[Field::Group] = "Семья";
    c[Field::Nick] = nick;
    return c;
  }

  // The order of these members matters: m_path is built from m_dir, and m_book is destroyed first,
  // so the book is closed before its folder goes away.
  TempDir m_dir;
  std::string m_path = m_dir.file("book.xml");
  PhoneBook m_book;
};

TEST(PhoneBookCreate, WritesAnEmptyWindows1251Book) {
  TempDir dir;
  PhoneBook book;
  EXPECT_FALSE(book.isOpen());
  book.create(dir.file("base.xml"));
  EXPECT_TRUE(book.isOpen());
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
  EXPECT_TRUE(book.isOpen());
  EXPECT_EQ(nicks(book), (std::vector<std::string>{"Аня"}));
}

// A book made new for a path writes nothing until its save, which writes it there as create()
// would with the records appended since; taken back, an appended record leaves nothing.
TEST(PhoneBookCreate, ANewBookForAPathIsWrittenByItsFirstSave) {
  TempDir dir;
  const std::string path = dir.file("base.xml");
  PhoneBook book;
  book.openNew(path);
  EXPECT_TRUE(book.isOpen());
  EXPECT_FALSE(book.readOnly());
  EXPECT_EQ(book.rootName(), "parent");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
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

  // A file that has come to the path since is not written over.
  const std::string other = dir.file("other.xml");
  PhoneBook late;
  late.openNew(other);
  writeFile(other, "theirs");
  EXPECT_EQ(
      failureText([&] { late.save(other); }),
      "Unable to write to " + other + ": it is another existing file, not the open phone book");
  EXPECT_EQ(readFile(other), "theirs");
}

TEST(PhoneBookRecords, BlankRecordHasTwelveChildrenAndReachesTheFileOnlyWithASave) {
  TempDir dir;
  const std::string path = dir.file("base.xml");
  PhoneBook book;
  book.create(path);
  const std::string created = readFile(path);
  book.appendBlankRecord("Друзья\nРабота\n");
  EXPECT_EQ(book.recordCount(), 1u);
  // The record exists in memory now, but the file still holds the bytes that create() wrote.
  EXPECT_EQ(readFile(path), created);
  book.save(path);
  // The group text keeps its line breaks, the last one too. The lists are not empty: emails starts
  // with one blank address and phonenumbers with one blank pair of phone0 and disc0.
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
  // The line breaks and indents between the elements must not count as children, or this would be
  // more than 12.
  EXPECT_EQ(user.fieldCount(), 12u);
  EXPECT_EQ(user.text(Field::Group), "Друзья\nРабота\n");
}

TEST_F(PhoneBookFile, ReplaceAndRemoveRecordsByPosition) {
  // Positions count from 0 and close up after a removal: Борис takes Боря's place at 1, then moves
  // to 0 when Аня goes, and the appended blank record lands at 2.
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
  // The blank record's <nick/> comes back as an empty string, and the record itself is not
  // dropped.
  EXPECT_EQ(nicks(again), (std::vector<std::string>{"Борис", "Вера", ""}));
}

TEST_F(PhoneBookFile, RemovingTheOnlyRecordWritesAnEmptyRoot) {
  writeFile(m_path, bookText({"Аня"}));
  // The file was rewritten behind the open book, so it is loaded again; a save may refuse a file
  // that changed after the book read it.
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
      {"an element after the fields with no name of its own",
       [&] {
         store::record::Content c = appliedRecord("x");
         c.trailing = {{"uid", "u"}, {"x y", "v"}};
         m_book.replaceRecord(0, c);
       },
       "Unable to write the record: \"x y\" is no name for an element after its fields"},
      {"a description after the fields",
       [&] {
         store::record::Content c = appliedRecord("x");
         c.trailing = {{"description", "d"}};
         m_book.appendRecord(c);
       },
       "Unable to write the record: \"description\" is no name for an element after its "
       "fields"},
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

// The elements a record holds after its fields are written after them and read back by
// name, in any encoding, whether the record was written now or was in the file.
TEST_F(PhoneBookFile, ElementsAfterTheFieldsAreWrittenAndReadBack) {
  const std::string fields =
      "<groupname/><nick>n</nick><family/><name/><lastname/><sex/><birthday/><icq/><adress/>"
      "<emails/><phonenumbers/>";
  struct Case {
    std::string name;
    std::string file;
    std::string uid;  // what keptText reads of the record in the file
  };
  const std::vector<Case> cases = {
      {"Windows-1251",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><parent><user>" + fields +
           "<uid/><!--c--><uid>" + cp1251("ё &amp; 1") + "</uid></user></parent>",
       "ё & 1"},
      {"a description first",
       "<parent><user>" + fields + "<description>d</description><uid>u</uid></user></parent>", "u"},
      {"UTF-16",
       test_support::iconvTo("<?xml version=\"1.0\" encoding=\"UTF-16\"?><parent><user>" + fields +
                                 "<uid>ё</uid></user></parent>",
                             "UTF-16"),
       "ё"},
      {"an entity of the book's DTD",
       "<!DOCTYPE parent [<!ENTITY e \"x\">]><parent><user>" + fields +
           "<uid>&e;</uid></user></parent>",
       ""},
      {"none after the fields", "<parent><user>" + fields + "</user></parent>", ""},
      {"a short record", "<parent><user><nick>n</nick><uid>u</uid></user></parent>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(m_path, c.file);
    ASSERT_TRUE(m_book.load(m_path));
    EXPECT_EQ(m_book.keptText(0, "uid"), c.uid);
    store::record::Content content = appliedRecord("новый");
    content.trailing = {{"uid", "u-2 <ё>"}, {"note", ""}};
    m_book.appendRecord(content);
    m_book.replaceRecord(0, appliedRecord("заменённый"));
    EXPECT_EQ(m_book.keptText(1, "uid"), "u-2 <ё>");
    m_book.save(m_path);
    PhoneBook again;
    ASSERT_TRUE(again.load(m_path));
    EXPECT_EQ(again.keptText(0, "uid"), c.uid);
    EXPECT_EQ(again.keptText(1, "uid"), "u-2 <ё>");
    EXPECT_EQ(again.record(1).fieldCount(), 12u);
    EXPECT_EQ(again.record(1).text(Field::Nick), "новый");
  }
}

TEST_F(PhoneBookFile, FailedLoadReleasesTheBook) {
  writeFile(m_dir.file("broken.xml"), "<parent><user>");
  EXPECT_FALSE(m_book.load(m_dir.file("broken.xml")));
  EXPECT_NE(m_book.parseError().errorCode, 0);
  EXPECT_EQ(m_book.parseError().url, m_dir.file("broken.xml"));
  EXPECT_FALSE(m_book.isOpen());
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
    EXPECT_EQ(m_dir.entries(), (std::vector<std::string>{"book.xml"}));
  }
}

// Root may write any file, so these run as an unprivileged user in a child process.
TEST_F(PhoneBookFile, SaveRespectsReadOnlyFilesAndFolders) {
  struct Case {
    std::string_view name;
    mode_t fileMode;
    mode_t folderMode;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"read-only file", 0444, 0777, "the file may not be written (Permission denied)"},
      {"read-only folder", 0666, 0555,
       "the folder " + m_dir.path().string() + " may not be written (Permission denied)"},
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
      if (!book.readOnly() || book.unwritable() != c.reason) return 6;
      book.removeRecord(0);
      const std::string text = failureText([&] { book.save(m_path); });
      if (text !=
          "Unable to write to " + m_path + ": " + c.reason + ", so this window shows it read-only")
        return 4;
      return book.recordCount() == 2 ? 0 : 5;
    });
    ::chmod(m_dir.path().c_str(), 0755);
    if (r.skipped) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(r.exitCode, 0) << "3: no load, 6: not read-only, 4: other refusal";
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
  EXPECT_EQ(m_dir.entries(), (std::vector<std::string>{"book.xml", "link.xml"}));
}

TEST_F(PhoneBookFile, SaveToANewFileFollowsTheUmask) {
  const std::string fresh = m_dir.file("fresh.xml");
  // A new file starts from mode 0666, and the mask 027 takes away group write and all rights of
  // others, which leaves 0640. The mask belongs to the whole process, so it is put back before the
  // checks.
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
  // A record takes about 80 bytes, so 200 of them make some 16,000, well past the limit of 4096
  // set below.
  for (int i = 0; i < 200; ++i) many.push_back("Запись " + std::to_string(i));
  writeFile(m_path, bookText(many));
  const std::string file = readFile(m_path);
  m_book.release();  // the child's book is the only one open
  const ChildResult r = runInChild(false, [&] {
    PhoneBook book;
    if (!book.load(m_path)) return 3;
    book.appendBlankRecord("Друзья");
    // By default this signal ends the process. Ignored, it lets the write fail with an error that
    // the save can report. The signal setting and the limit affect a whole process, hence the
    // child.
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
  // At most 1000 rounds with a pause of a millisecond between them, so the wait ends even if the
  // time never moves.
  for (int i = 0; i < 1000; ++i) {
    if (replace) {
      // The rename puts a file with another inode under the same name, whereas writing in place
      // keeps the inode.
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
  // No file is at this path, so the save is allowed and the book moves there. From then on the old
  // path is just another existing file, although its content is the same.
  m_book.save(fresh);
  EXPECT_EQ(readFile(fresh), readFile(m_path));
  EXPECT_EQ(
      failureText([&] { m_book.save(m_path); }),
      "Unable to write to " + m_path + ": it is another existing file, not the open phone book")
      << "the book's file is fresh.xml now";

  // Another program rewrites the book's file, then replaces it by a new one.
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "rewritten");
    // Every round opens the book anew, so the book knows the file as it is now and the change that
    // follows is the only difference.
    ASSERT_TRUE(m_book.load(fresh));
    changeAsAnotherProgram(fresh, replace);
    EXPECT_EQ(failureText([&] { m_book.save(fresh); }),
              "Unable to write to " + fresh +
                  ": another program has changed the file since the phone book was opened or "
                  "last saved; open it again to see the changes");
    EXPECT_EQ(readFile(fresh), "changed");
    // "changed" is not XML; a valid book has to be back in place before the next round can load
    // it.
    writeFile(fresh, bookText({"Аня"}));
  }
}

// Another program's change of the same size to the book in the file at `path`: its first
// nick "Аня" becomes "Юля". Returns the new content.
std::string renameAnya(const std::string& path) {
  std::string bytes = readFile(path);
  const bool utf8 = bytes.find(cp1251("Аня")) == std::string::npos;
  const std::string from = utf8 ? "Аня" : cp1251("Аня");
  bytes.replace(bytes.find(from), from.size(), utf8 ? "Юля" : cp1251("Юля"));
  writeFile(path, bytes);
  return bytes;
}

// The same change, with the file's modification time then put back as `touch -r` or a sync
// tool restores it.
std::string renameAnyaKeepingTheTime(const std::string& path) {
  struct stat before {};
  ::stat(path.c_str(), &before);
  std::string bytes = renameAnya(path);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  return bytes;
}

const std::string kChangedText =
    ": another program has changed the file since the phone book was opened or last saved; "
    "open it again to see the changes";

// A change that leaves the file's size and modification time as they were is found all the
// same: its change time moved, and the content is compared. What moves the change time
// alone (rights, a name more) leaves the content, and the save goes ahead; also for a book
// read through its tree, whose pieces are not the file's bytes.
TEST_F(PhoneBookFile, AChangeThatKeepsTheModificationTimeIsFound) {
  struct Case {
    std::string_view name;
    std::function<void(const std::string&)> change;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"rewritten to the same size, its time put back",
       [](const std::string& p) { renameAnyaKeepingTheTime(p); }, true},
      {"its rights changed", [](const std::string& p) { ::chmod(p.c_str(), 0600); }, false},
      {"a hard link made",
       [&](const std::string& p) { std::filesystem::create_hard_link(p, p + ".link"); }, false},
  };
  const std::string windows1251 = bookText({"Аня", "Боря", "Вера"});
  const std::string withMark =
      "\xEF\xBB\xBF<?xml version=\"1.0\" "
      "encoding=\"UTF-8\"?>\n<parent><user><groupname/><nick>Аня</nick></user>"
      "<user><groupname/><nick>Боря</nick></user><user><groupname/><nick>Вера</nick></user>"
      "</parent>\n";
  for (const auto& [bookName, bookBytes] :
       {std::pair{"Windows-1251", windows1251}, std::pair{"UTF-8 with a mark", withMark}})
    for (const bool afterASave : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(bookName) + ", " + std::string(c.name) +
                     (afterASave ? ", after a save" : ", after the load"));
        writeFile(m_path, bookBytes);
        std::filesystem::remove(m_path + ".link");
        ASSERT_TRUE(m_book.load(m_path));
        if (afterASave) {
          m_book.replaceRecord(2, appliedRecord("Вера"));
          m_book.save(m_path);
        }
        c.change(m_path);
        const std::string before = readFile(m_path);
        m_book.removeRecord(1);
        EXPECT_EQ(failureText([&] { m_book.save(m_path); }),
                  c.refused ? "Unable to write to " + m_path + kChangedText : "(no failure)");
        if (c.refused) {
          EXPECT_EQ(readFile(m_path), before);
        } else {
          PhoneBook again;
          ASSERT_TRUE(again.load(m_path));
          EXPECT_EQ(nicks(again), (std::vector<std::string>{"Аня", "Вера"}));
        }
      }
    }
}

// On a file system that keeps times in whole seconds, another program's change of the same
// size within the second of the load or of a save leaves the stamp exactly as it was; the
// content tells it.
TEST(PhoneBookOneSecondTimes, AChangeWithinTheSecondIsFound) {
  const test_support::OneSecondFolder fs;
  if (!fs.skipReason().empty()) GTEST_SKIP() << fs.skipReason();
  const std::string path = fs.file("book.xml");
  for (const bool afterASave : {false, true}) {
    SCOPED_TRACE(afterASave ? "after a save" : "after the load");
    bool sameStamp = false;
    for (int attempt = 0; attempt < 5 && !sameStamp; ++attempt) {
      test_support::waitForANewSecond();
      writeFile(path, bookText({"Аня", "Боря"}));  // a program writes it, the book is opened
      PhoneBook book;
      ASSERT_TRUE(book.load(path));
      if (afterASave) {
        book.removeRecord(1);
        book.save(path);
      }
      const std::vector<long long> seen = test_support::stampInSeconds(path);
      const std::string changed = renameAnya(path);
      sameStamp = test_support::stampInSeconds(path) == seen;
      if (!sameStamp) continue;  // a new second began in between: try again
      book.appendBlankRecord("");
      EXPECT_EQ(failureText([&] { book.save(path); }), "Unable to write to " + path + kChangedText);
      EXPECT_EQ(readFile(path), changed);
    }
    EXPECT_TRUE(sameStamp) << "no change fell within the second of its stamp";
  }
}

// The lock of a book belongs to its file: one holder at a time by whatever name the file is
// reached, nothing made beside the book, and none held after the holder's process ends.
TEST(BookLock, OneHolderOfTheFileByEveryNameAndNoneAfterItsProcessEnds) {
  TempDir dir;
  const std::string book = dir.file("book.xml");
  const std::string hard = dir.file("hard.xml");
  const std::string link = dir.file("link.xml");
  writeFile(book, bookText({"Аня"}));
  std::filesystem::create_hard_link(book, hard);
  std::filesystem::create_symlink("book.xml", link);
  {
    store::BookLock first(book);
    EXPECT_TRUE(first.holds(book));
    EXPECT_TRUE(first.holds(hard)) << "the same file";
    EXPECT_FALSE(first.heldElsewhere());
    for (const std::string& name : {book, hard, store::bookFileOf(link)}) {
      SCOPED_TRACE(name);
      const store::BookLock second(name);
      EXPECT_FALSE(second.holds(name));
      EXPECT_TRUE(second.heldElsewhere());
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"book.xml", "hard.xml", "link.xml"}));
  }
  EXPECT_TRUE(store::BookLock(hard).holds(hard)) << "let go";

  test_support::LiveChild holder([&] {
    static store::BookLock held(book);  // held until the process is killed
    return held.holds(book);
  });
  ASSERT_TRUE(holder.ok());
  EXPECT_TRUE(store::BookLock(hard).heldElsewhere());
  holder.kill();
  EXPECT_TRUE(store::BookLock(hard).holds(hard));
  EXPECT_FALSE(store::BookLock(dir.file("none.xml")).heldElsewhere()) << "no file, no lock";
}

// A save puts a new file at the book's name; the lock goes with the book to the new file
// and is never off the name, however another program's tries fall between the steps of a
// save. A second name of the old file holds the old content, which is no longer the book.
TEST(BookLock, TheFileAtTheNameStaysLockedThroughEverySave) {
  TempDir dir;
  const std::string book = dir.file("book.xml");
  const std::string hard = dir.file("hard.xml");
  writeFile(book, bookText({"Аня", "Боря"}));
  std::filesystem::create_hard_link(book, hard);
  // The saver says when it has the book and when it is done, and then waits to be ended:
  // its end lets the lock go, which no try may count.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    ::close(ready[0]);
    PhoneBook b;
    if (!b.load(book) || ::write(ready[1], "y", 1) != 1) ::_exit(3);
    char outcome = 'd';
    try {
      for (int i = 0; i < 300; ++i) {
        store::record::Content c;
        c[Field::Nick] = std::to_string(i);
        b.replaceRecord(0, c);
        b.save(book);
      }
    } catch (...) {
      outcome = 'f';
    }
    if (::write(ready[1], &outcome, 1) != 1) ::_exit(4);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::fcntl(ready[0], F_SETFL, O_NONBLOCK);
  int tries = 0;
  int taken = 0;
  while (::read(ready[0], &byte, 1) != 1) {
    ++tries;
    if (store::BookLock(book).holds(book)) ++taken;
  }
  ::close(ready[0]);
  ::kill(saver, SIGKILL);
  ::waitpid(saver, nullptr, 0);
  EXPECT_EQ(byte, 'd') << "a save failed";
  EXPECT_GT(tries, 0);
  EXPECT_EQ(taken, 0) << "the book was unlocked between the steps of a save";
  EXPECT_EQ(readFile(hard), bookText({"Аня", "Боря"})) << "the other name keeps the old file";
  EXPECT_TRUE(store::BookLock(book).holds(book)) << "let go when the saver ended";
}

}  // namespace
