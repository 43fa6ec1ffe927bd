#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/main_form.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "ui/dialogs.h"

namespace fs = std::filesystem;

namespace {

using test_support::readFile;
using test_support::writeFile;

// "Все группы" and "Друзья" in Windows-1251.
constexpr const char* kAllGroups1251 = "\xC2\xF1\xE5 \xE3\xF0\xF3\xEF\xEF\xFB";
constexpr const char* kFriends1251 = "\xC4\xF0\xF3\xE7\xFC\xFF";

// A program folder and a separate working folder, both temporary; the test runs with the
// working folder current, as a user who starts the program from elsewhere.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    programDir = root / "program";
    workDir = root / "work";
    fs::create_directories(programDir);
    fs::create_directories(workDir);
    oldCwd = fs::current_path();
    fs::current_path(workDir);
  }
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  // This runs before the members are destroyed, so the process has left the temporary folder by
  // the time tmp goes away.
  void TearDown() override { fs::current_path(oldCwd); }

  // Can be called more than once in a test: the new form is built before the assignment destroys
  // the previous one, and both report to the same dialogs object.
  void start() {
    form = std::make_unique<app::MainForm>(dialogs, programDir.string());
    form->boundary([&] { form->FormCreate(); });
  }

  // Reads the file anew on each call, so it shows what the form has written up to that moment.
  std::string config() const { return readFile(programDir / "config.ini"); }

  // Declaration order matters here: root is initialised from tmp, and form comes after dialogs so
  // that it is destroyed before the object it reports to.
  test_support::TempFolder tmp{"app_test"};
  fs::path root = tmp.path();
  fs::path programDir, workDir, oldCwd;
  ui::RecordingDialogs dialogs;
  std::unique_ptr<app::MainForm> form;
};

// One record in group A and two in the group spelled by kFriends1251, so a list filtered by group
// (2 nicks) differs from the full one (3).
const char* kBook =
    "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n"
    "<parent>\n"
    "  <user><groupname>A</groupname><nick>alpha</nick></user>\n"
    "  <user><groupname>\xC4\xF0\xF3\xE7\xFC\xFF</groupname><nick>beta</nick></user>\n"
    "  <user><groupname>\xC4\xF0\xF3\xE7\xFC\xFF</groupname><nick>gamma</nick></user>\n"
    "</parent>\n";

}  // namespace

TEST_F(StartUp, FirstStartReportsTheMissingBookThenOpensAnEmptyOne) {
  start();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  // With position 0, rfind can match only at the start, so this compares how the message begins
  // and leaves the rest of it open.
  EXPECT_EQ(
      dialogs.messages[0].rfind("Файл    : C:\\Programm Files\\Vevidavo\\phone book\\base.xml", 0),
      0u)
      << dialogs.messages[0];
  EXPECT_TRUE(dialogs.errors.empty());
  const std::string fallback = (programDir / "base2.xml").string();
  EXPECT_EQ(form->edFilepath.text(), fallback);
  // The fallback path must reach config.ini as well as the field, or the next start would try the
  // missing book again.
  EXPECT_NE(config().find("edFilepath=" + fallback), std::string::npos) << config();
  EXPECT_TRUE(fs::exists(fallback));
  ASSERT_EQ(form->cbGroup.itemCount(), 1);
  EXPECT_EQ(form->cbGroup.item(0), "Все группы");
  EXPECT_EQ(form->ListBox1.itemCount(), 0);
  EXPECT_EQ(form->cbLang.itemCount(), 0);
  EXPECT_TRUE(form->TreeView.nodes().at(1).expanded);
  // No record is shown, so no field holds text (the design's own texts are gone), and
  // there is nothing to edit: a record is made with Create.
  for (const ui::TextControl* field : std::initializer_list<const ui::TextControl*>{
           &form->edNick, &form->edName, &form->edFamily, &form->edLastname, &form->edBirthday,
           &form->edICQ, &form->edPhonedesc, &form->memoAdres})
    EXPECT_EQ(field->text(), "") << field->name();
  EXPECT_EQ(form->cbMail.text(), "");
  EXPECT_TRUE(form->cbMail.items().empty());
  EXPECT_TRUE(form->cbTelephone.items().empty());
  EXPECT_FALSE(form->tbEdit.enabled());
  EXPECT_TRUE(form->tbCreate.enabled());
}

// After a failed load the start opens base2.xml of the program folder when one is there,
// whatever the path that failed; the path field already names it.
TEST_F(StartUp, AFailedLoadFallsBackToAnExistingBase2) {
  const std::string base2 =
      "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><parent><user><groupname>G</groupname>"
      "<nick>saved</nick></user></parent>";
  struct Case {
    std::string_view name;
    std::string config;  // empty: no config.ini, the design's path
  };
  const Case cases[] = {
      {"the design's path", ""},
      {"a stored path that does not exist", "[SETTING]\nedFilepath=missing.xml\n"},
      {"a stored book that is broken", "[SETTING]\nedFilepath=broken.xml\n"},
  };
  writeFile(workDir / "broken.xml", "<parent><user></parent>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(programDir / "config.ini");
    if (!c.config.empty()) writeFile(programDir / "config.ini", c.config);
    writeFile(programDir / "base2.xml", base2);
    dialogs = ui::RecordingDialogs();
    start();
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(form->edFilepath.text(), (programDir / "base2.xml").string());
    EXPECT_TRUE(form->phoneBook().isOpen());
    EXPECT_EQ(form->ListBox1.items(), std::vector<std::string>{"saved"});
    EXPECT_EQ(form->edNick.text(), "saved");
    EXPECT_EQ(readFile(programDir / "base2.xml"), base2) << "opened, not replaced";
  }
}

TEST_F(StartUp, EmptyStoredPathMakesBaseXmlInTheWorkingFolderTheBook) {
  // The key is present but empty, which differs from having no config.ini: there the design's path
  // is tried and a message appears, here no message is expected.
  writeFile(programDir / "config.ini", "[SETTING]\r\nedFilepath=\r\n");
  start();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(fs::exists(workDir / "base.xml"));
  EXPECT_EQ(form->edFilepath.text(), (workDir / "base.xml").string());
  EXPECT_EQ(form->cbGroup.itemCount(), 1);
}

TEST_F(StartUp, OpensTheStoredBookOnTheRememberedGroup) {
  writeFile(workDir / "book.xml", kBook);
  writeFile(programDir / "config.ini",
            std::string("[SETTING]\nedFilepath=book.xml\nlastgroup=") + kFriends1251 + "\n");
  writeFile(programDir / "lang.ini", "[LANGUAGES]\nLang1=English\nLang2=Deutsch\n");
  start();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(form->cbLang.itemCount(), 2);
  // The group is stored as Windows-1251 bytes but the control holds UTF-8, so this also checks the
  // conversion on reading.
  EXPECT_EQ(form->cbGroup.text(), "Друзья");
  ASSERT_EQ(form->ListBox1.itemCount(), 2);
  EXPECT_EQ(form->ListBox1.item(0), "beta");
  EXPECT_EQ(form->edNick.text(), "beta");
  EXPECT_EQ(form->OpenDialog1.initialDir, workDir.string());
}

// The restore sets each control from config.ini, and setting the path field writes its key
// back; holding that value already, the file is left as it is, not replaced.
TEST_F(StartUp, RestoringTheStoredPathLeavesConfigIniInPlace) {
  writeFile(workDir / "book.xml", kBook);
  writeFile(programDir / "config.ini", "[SETTING]\nedFilepath=book.xml\n");
  struct stat before {};
  ASSERT_EQ(::stat((programDir / "config.ini").c_str(), &before), 0);
  start();
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(form->edFilepath.text(), "book.xml");
  struct stat after {};
  ASSERT_EQ(::stat((programDir / "config.ini").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(config(), "[SETTING]\nedFilepath=book.xml\n");
}

TEST_F(StartUp, ClosingRemembersNickAndGroupAndNeverWritesTheBook) {
  writeFile(workDir / "book.xml", kBook);
  writeFile(programDir / "config.ini",
            std::string("[SETTING]\nedFilepath=book.xml\nlastgroup=") + kAllGroups1251 + "\n");
  start();
  // Indexes start at 0 and all groups are listed, so 2 is the third record: alpha, beta, gamma.
  form->ListBox1.userClick(2);
  ASSERT_EQ(form->edNick.text(), "gamma");
  form->boundary([&] { form->FormClose(); });
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(readFile(workDir / "book.xml"), kBook);
  const std::string ini = config();
  const auto rec = ini.find("lastrecord=gamma");
  const auto grp = ini.find(std::string("lastgroup=") + kAllGroups1251);
  EXPECT_NE(rec, std::string::npos) << ini;
  EXPECT_NE(grp, std::string::npos) << ini;
}

// A failing stage skips the stages after it, and the window still opens. The failure here
// is an unwritable config.ini while the restore writes a ticked box back; root may write
// anything, so the start runs in a child that has given up its privileges.
TEST_F(StartUp, AFailingStageIsShownAndSkipsTheRest) {
  writeFile(workDir / "book.xml", kBook);
  writeFile(programDir / "config.ini", "[SETTING]\nedFilepath=book.xml\nchOntop=7\n");
  fs::permissions(root, fs::perms::all);
  fs::permissions(workDir, fs::perms::all);
  // Others may enter and read the program folder but not write to it, so the child can neither
  // change config.ini nor put a new file in its place.
  fs::permissions(programDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(programDir / "config.ini",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The child reports through its exit code, since an expectation that failed there would not be
  // counted in this process. It returns 0 only if all three conditions hold.
  const auto child = test_support::runUnprivileged([&] {
    ui::RecordingDialogs d;
    app::MainForm f(d, programDir.string());
    f.boundary([&] { f.FormCreate(); });
    const bool shown = d.errors.size() == 1 &&
                       d.errors[0] == "Unable to write to " + (programDir / "config.ini").string();
    // A full start expands node 1 and would list the nicks of book.xml; a collapsed node and an
    // empty list show that those stages did not run.
    const bool skipped = !f.TreeView.nodes().at(1).expanded && f.ListBox1.itemCount() == 0;
    // The stored 7 counts as ticked, and the box stays ticked although writing it back failed.
    const bool kept = f.chOntop.checked();
    return shown && skipped && kept ? 0 : 1;
  });
  if (child.skipped) GTEST_SKIP() << "cannot drop privileges";
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(config(), "[SETTING]\nedFilepath=book.xml\nchOntop=7\n");
}
