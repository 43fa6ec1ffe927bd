#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "book_fixture.h"
#include "tests/support/child_process.h"

// A command whose save fails changes nothing: the document in memory is put back as it
// was before the command, so the list, the document and the file agree, and the same
// command works once the file can be written again.
namespace booktest {
namespace {

using Items = std::vector<std::string>;

const std::string kBook = bookXml({fullRec("A", "a1", "Fa1", el("mail0", "a1@x"), ""),
                                   fullRec("B", "b1", "Fb1", "", phones({"222", "раб"})),
                                   fullRec("A", "a2", "Fa2", "", "")});

// How a save fails, and how the user puts it right. A refused write proves something only
// without a superuser's privileges, so those cases run as an ordinary user.
struct SaveFailure {
  std::string_view name;
  bool refusedWrite;
  std::function<void(TestWindow&, const fs::path& folder)> cause;
  std::function<void(TestWindow&, const fs::path& folder)> repair;
};

// A command that saves, the record it acts on (by list item and by position), what the
// fields show while it has failed, and the records on disk once it has worked.
struct Command {
  std::string_view name;
  std::function<void(TestWindow&)> prepare;
  std::function<void(TestWindow&)> press;
  int shownItem;
  int shownRecord;
  bool editing;
  std::string nickShown;
  std::function<void(const Items& file)> afterRepeat;
};

// Whether a check has failed since the test had `parts` results (a forked child starts
// with its parent's).
bool failedSince(int parts) {
  const ::testing::TestResult* r =
      ::testing::UnitTest::GetInstance()->current_test_info()->result();
  for (int i = parts; i < r->total_part_count(); ++i)
    if (r->GetTestPartResult(i).failed()) return true;
  return false;
}

void failThenRepeat(const fs::path& folder, const SaveFailure& f, const Command& c) {
  const std::string book = (folder / "book.xml").string();
  writeFile(book, kBook);
  TestWindow w(folder.string());
  w.start(book);
  ASSERT_TRUE(w.boxes.errors.empty());
  w->ListBox1.userClick(1);  // b1
  c.prepare(w);
  const Items inMemory = records(w->phoneBook());
  const Items listed = w->ListBox1.items();
  const Items groups = w->cbGroup.items();
  const std::string file = readFile(book);

  f.cause(w, folder);
  c.press(w);
  ASSERT_EQ(w.boxes.errors.size(), 1u);
  EXPECT_EQ(w.boxes.errors[0].rfind("Unable to write to ", 0), 0u) << w.boxes.errors[0];
  EXPECT_EQ(records(w->phoneBook()), inMemory) << "the document is as before";
  EXPECT_EQ(readFile(book), file);
  EXPECT_EQ(w->ListBox1.items(), listed);
  EXPECT_EQ(w->ListBox1.itemIndex(), c.shownItem);
  EXPECT_EQ(w->bookState().CurrentRecord, c.shownRecord) << "names the record still shown";
  EXPECT_EQ(w->cbGroup.items(), groups);
  EXPECT_EQ(w.editing(), c.editing);
  EXPECT_EQ(w->edNick.text(), c.nickShown);

  f.repair(w, folder);
  c.press(w);
  EXPECT_EQ(w.boxes.errors.size(), 1u) << w.boxes.errors.back();
  EXPECT_FALSE(w.editing());
  c.afterRepeat(recordsInFile(book));
}

TEST_F(BookTest, AFailedSaveLeavesTheDocumentAsTheFileAndTheCommandWorksOnceWritable) {
  const auto chmodBook = [](mode_t mode) {
    return [mode](TestWindow&, const fs::path& folder) {
      ASSERT_EQ(::chmod((folder / "book.xml").c_str(), mode), 0);
    };
  };
  const auto chmodFolder = [](mode_t mode) {
    return [mode](TestWindow&, const fs::path& folder) {
      ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    };
  };
  const SaveFailure failures[] = {
      {"the path names a missing folder", false,
       [](TestWindow& w, const fs::path& folder) {
         typePath(*w, (folder / "missing" / "book.xml").string());
       },
       [](TestWindow& w, const fs::path& folder) { typePath(*w, (folder / "book.xml").string()); }},
      {"a read-only book", true, chmodBook(0444), chmodBook(0644)},
      {"a read-only folder", true, chmodFolder(0555), chmodFolder(0755)},
  };
  const auto typeEdit = [](TestWindow& w) {
    w->tbEdit.userClick();
    w->edNick.userSetText("b1new");
    w->cbGroup.userType("Новая");
  };
  const auto appliedB1 = [](const Items& file) {
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file[1].rfind("user(groupname=Новая,nick=b1new,family=Fb1,", 0), 0u) << file[1];
  };
  const auto deletedB1 = [](const Items& file) {
    ASSERT_EQ(file.size(), 2u);
    EXPECT_NE(file[0].find("nick=a1,"), std::string::npos);
    EXPECT_NE(file[1].find("nick=a2,"), std::string::npos);
  };
  const Command commands[] = {
      {"tbApply", typeEdit, [](TestWindow& w) { w->tbApply.userClick(); }, 1, 1, true, "b1new",
       appliedB1},
      {"Button6", typeEdit, [](TestWindow& w) { w->Button6.userClick(); }, 1, 1, true, "b1new",
       appliedB1},
      {"tbApply after tbCreate",
       [](TestWindow& w) {
         w->tbCreate.userClick();
         w->edNick.userSetText("новый");
       },
       [](TestWindow& w) { w->tbApply.userClick(); }, 3, 3, true, "новый",
       [](const Items& file) {
         ASSERT_EQ(file.size(), 4u);
         EXPECT_EQ(file[3].rfind("user(groupname=,nick=новый,", 0), 0u) << file[3];
       }},
      {"tbDelete", [](TestWindow&) {}, [](TestWindow& w) { w->tbDelete.userClick(); }, 1, 1, false,
       "b1", deletedB1},
      {"Button5", [](TestWindow&) {}, [](TestWindow& w) { w->Button5.userClick(); }, 1, 1, false,
       "b1", deletedB1},
  };
  ::chmod(dir.path().c_str(), 0777);
  int folders = 0;
  for (const SaveFailure& f : failures) {
    for (const Command& c : commands) {
      SCOPED_TRACE(std::string(f.name) + ", " + std::string(c.name));
      const fs::path folder = dir.path() / ("case" + std::to_string(folders++));
      if (!f.refusedWrite) {
        fs::create_directory(folder);
        failThenRepeat(folder, f, c);
        continue;
      }
      std::fflush(stdout);
      const int parts =
          ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
      const auto child = test_support::runUnprivileged([&] {
        fs::create_directory(folder);
        failThenRepeat(folder, f, c);
        std::fflush(stdout);
        return failedSince(parts) ? 1 : 0;
      });
      if (child.skipped) GTEST_SKIP() << "cannot drop privileges";
      EXPECT_EQ(child.exitCode, 0) << "the child's failures are printed above";
    }
  }
}

}  // namespace
}  // namespace booktest
