// Memory that runs out while a book is used: every allocation of a session (a load, a few
// changes, a save) is made to fail in turn, the first, the second, ... up to the last,
// through libxml2's allocator (xmlMemSetup), through operator new, replaced in this
// executable alone, and through the memory of the record table's arrays (TableMemory).
// Each failure must end the step it falls in with the load's report or an exception, never a
// crash, and leave the session as it was before that step: no book open after a failed
// load, the records unchanged after a failed change or save, and the file on disk
// unchanged with nothing left beside it. The step is then made again and the session goes
// on: its save must write what a session with no failure writes, so a change or a save
// that failed has left the bytes the book writes as they were. The leak check at the end of the run
// (AddressSanitizer) must find nothing.
#include "tests/support/failing_allocator.h"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "store/phone_book.h"
#include "store_fixture.h"
#include "tests/support/record_lines.h"

namespace {

namespace fs = std::filesystem;
using store::record::Field;
using test_support::failing::NothingFails;

constexpr const char* kNoMemory = "Not enough memory to read the phone book";
// A change throws what ran out, and so does a save but for the writing of a whole tree.
constexpr const char* kChangeNoMemory = "std::bad_alloc";
constexpr const char* kWholeNoMemory = "Unable to serialise the phone book: not enough memory";

store::record::Content contentWithNick(const std::string& nick) {
  store::record::Content c;
  c[Field::Nick] = nick;
  c[Field::Family] = "Петров";
  c.emails = {"p@example.org"};
  c.phones = {{"+7 000", "дом"}};
  return c;
}

// The steps of a session, as the window makes them.
enum class Step {
  Load,
  ReplaceFirst,
  Append,
  RemoveFirst,
  Save,
};

// Makes `step`; "" when it ran through, else the load's report or the exception's text.
std::string make(Step step, store::PhoneBook& book, const std::string& path) {
  try {
    switch (step) {
      case Step::Load:
        return book.load(path) ? "" : book.parseError().reason;
      case Step::ReplaceFirst:
        book.replaceRecord(0, contentWithNick("новый"));
        break;
      case Step::Append:
        book.appendRecord(contentWithNick("другой"));
        break;
      case Step::RemoveFirst:
        book.removeRecord(0);
        break;
      case Step::Save:
        book.save(path);
        break;
    }
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

struct Session {
  const char* name;
  std::string bytes;
  std::vector<Step> steps;
  bool writtenWhole = false;  // kept as its tree, each save writes it whole
};

std::vector<Session> sessions() {
  const std::string user = cp1251(
      "<user><groupname>Друзья</groupname><nick>ник</nick><family>Иванов</family>"
      "<name>Иван</name><lastname>Иванович</lastname><sex>м</sex><birthday/><icq/>"
      "<adress/><emails><mail0>i@example.org</mail0></emails><phonenumbers>"
      "<phone0>123</phone0><disc0>раб</disc0></phonenumbers></user>");
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n";
  const std::string twoRecords =
      declaration + "<parent>\n  " + user + "\n  " + user + "\n</parent>\n";
  return {
      // The program's own: streamed, saved by splicing. The append comes while the table's
      // list of records is full, so that it grows the table (so in the tree book below).
      {"Windows-1251", twoRecords, {Step::Load, Step::Append, Step::ReplaceFirst, Step::Save}},
      // The last record goes, the root closes as <parent/>, and opens again for a record.
      {"emptied and filled",
       declaration + "<parent>\n  " + user + "\n</parent>\n",
       {Step::Load, Step::RemoveFirst, Step::Append, Step::Save}},
      // The first record of a book that has none: the root's tags are written anew before
      // the list of records grows.
      {"first record of <parent/>",
       declaration + "<parent/>\n",
       {Step::Load, Step::Append, Step::Save}},
      {"first record of a new book",
       std::string(store::kEmptyBook),
       {Step::Load, Step::Append, Step::Save}},
      // A book in another encoding: kept as its tree, each change made there (the replace
      // copies the record's <uid>), and written whole.
      {"ISO-8859-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><parent><user><groupname/>"
       "<nick>caf\xE9</nick><family/><name/><lastname/><sex/><birthday/><icq/><adress/>"
       "<emails/><phonenumbers/><uid>u-1</uid></user></parent>",
       {Step::Load, Step::Append, Step::ReplaceFirst, Step::RemoveFirst, Step::Save},
       true},
      // A text of more than a megabyte: the record table's arrays are mapped pages.
      {"a large text",
       declaration +
           "<parent>\n  <user><groupname>g</groupname><nick>n</nick><family/>"
           "<name/><lastname/><sex/><birthday/><icq/><adress>" +
           std::string(1536 * 1024, 'a') + "</adress></user>\n</parent>\n",
       {Step::Load, Step::ReplaceFirst, Step::Save}},
  };
}

// What a save writes before each step of the session, and after the last, with nothing
// failing.
std::vector<std::string> savedBeforeEachStep(const Session& s) {
  NothingFails checking;
  std::vector<std::string> saved;
  for (std::size_t k = 0; k <= s.steps.size(); ++k) {
    TempDir dir;
    const std::string path = (dir.path() / "book.xml").string();
    writeFile(path, s.bytes);
    store::PhoneBook book;
    for (std::size_t i = 0; i < k; ++i) EXPECT_EQ(make(s.steps[i], book, path), "");
    saved.push_back(book.isOpen() && make(Step::Save, book, path).empty() ? readFile(path) : "");
  }
  return saved;
}

// The session's steps in turn, the allocation `failing` of them failing (-1: none). A
// step that fails is checked against the state before it and made again; after a failed
// change, a save must write what it writes before that step (`before`), since the records
// alone cannot tell a book whose pieces or tree kept part of the change. Returns the number
// of allocations the steps made (but for the step made again and the checks).
long runSession(const Session& s, const fs::path& folder, long failing,
                const std::vector<std::string>& before) {
  const std::string path = (folder / "book.xml").string();
  writeFile(path, s.bytes);
  store::PhoneBook book;
  test_support::failing::startCounting(failing);
  for (std::size_t k = 0; k < s.steps.size(); ++k) {
    const Step step = s.steps[k];
    std::vector<std::string> records;
    {
      NothingFails checking;
      records = test_support::records(book);
    }
    const std::string outcome = make(step, book, path);
    if (outcome.empty()) continue;
    NothingFails checking;
    const std::string at = "allocation " + std::to_string(failing) + ", step " +
                           std::to_string(static_cast<int>(step)) + " (" + outcome + "): ";
    if (step == Step::Load) {
      EXPECT_EQ(outcome, kNoMemory) << at;
      EXPECT_FALSE(book.isOpen()) << at;
    } else {
      // The window shows the exception's text.
      const bool writingWhole = s.writtenWhole && step == Step::Save;
      if (!writingWhole || outcome != kWholeNoMemory) {
        EXPECT_EQ(outcome, kChangeNoMemory) << at;
      }
      EXPECT_EQ(test_support::records(book), records) << at << "the records changed";
    }
    EXPECT_EQ(readFile(path), s.bytes) << at << "the file changed";
    if (step != Step::Load && step != Step::Save) {
      EXPECT_EQ(make(Step::Save, book, path), "") << at;
      EXPECT_EQ(readFile(path), before[k]) << at << "the book would write part of the change";
    }
    EXPECT_EQ(make(step, book, path), "") << at << "made again";
  }
  const long made = test_support::failing::allocationsMade();
  test_support::failing::stopFailing();
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename() != "book.xml") beside.push_back(e.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{}) << "allocation " << failing;
  return made;
}

TEST(FailingAllocator, EveryFailedAllocationOfASessionLeavesItAsItWas) {
  ASSERT_TRUE(test_support::failing::libxmlAllocatorTaken());
  test_support::failing::failTableMemory();
  for (const Session& s : sessions()) {
    SCOPED_TRACE(s.name);
    // A first run readies the libraries (libxml2's tables) and gives the saved bytes.
    const std::vector<std::string> before = savedBeforeEachStep(s);
    const std::string& saved = before.back();
    TempDir dir;
    const std::string path = (dir.path() / "book.xml").string();
    const long total = runSession(s, dir.path(), -1, before);
    ASSERT_EQ(readFile(path), saved);
    ASSERT_GT(total, 10);
    for (long n = 0; n < total && !HasFailure(); ++n) {
      if (runSession(s, dir.path(), n, before) <= n)
        ADD_FAILURE() << "allocation " << n << " was never made";
      EXPECT_EQ(readFile(path), saved) << "allocation " << n;
    }
  }
  test_support::failing::restoreTableMemory();
}

}  // namespace
