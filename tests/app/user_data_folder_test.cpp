// Where a program whose folder the user may not write (a system install) keeps its files:
// the program's own start-up and shut-down run in a child that has given up root's
// privileges, over a read-only program folder, with the XDG and HOME variables the child
// sets for itself; the files are then looked at from outside.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/program_folder.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "ui/dialogs.h"

namespace fs = std::filesystem;

namespace {

using test_support::readFile;
using test_support::writeFile;

constexpr auto kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                 fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;

// A program folder with its lang.ini, and a home folder an unprivileged child may fill.
class UserDataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(root, fs::perms::all);
    fs::create_directories(programDir);
    writeFile(programDir / "lang.ini", "[LANGUAGES]\nLang1=Shipped\n");
    fs::create_directories(home);
    fs::permissions(home, fs::perms::all);
    fs::create_directories(workDir);
    fs::permissions(workDir, fs::perms::all);
  }

  // The program starts and closes as the user; `xdgDataHome` is that variable's value, or
  // unset. Returns what the user was shown: each message box as "message: " and its text
  // up to the load report's code, each error box as "error: " and its text, then the languages
  // listed.
  std::vector<std::string> run(const std::optional<std::string>& xdgDataHome) {
    const fs::path report = root / "report.txt";
    const auto child = test_support::runUnprivileged([&] {
      ::setenv("HOME", home.c_str(), 1);
      if (xdgDataHome)
        ::setenv("XDG_DATA_HOME", xdgDataHome->c_str(), 1);
      else
        ::unsetenv("XDG_DATA_HOME");
      fs::current_path(workDir);
      ui::RecordingDialogs dialogs;
      app::MainForm form(dialogs, app::ProgramFolders::of(programDir.string()));
      form.boundary([&] { form.FormCreate(); });
      form.boundary([&] { form.FormClose(); });
      std::ofstream out(report);
      for (const std::string& m : dialogs.messages)
        out << "message: " << m.substr(0, m.find(" Код")) << "\n";
      for (const std::string& e : dialogs.errors) out << "error: " << e << "\n";
      for (int i = 0; i < form.cbLang.itemCount(); ++i)
        out << "lang: " << form.cbLang.item(i) << "\n";
      return 0;
    });
    if (child.skipped) return {"skipped"};
    EXPECT_EQ(child.exitCode, 0);
    std::vector<std::string> lines;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::vector<std::string> programFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(programDir)) names.push_back(e.path().filename());
    return names;
  }

  test_support::TempFolder tmp{"user_data_folder_test"};
  fs::path root = tmp.path();
  fs::path programDir = root / "usr/lib/phonebook";
  fs::path home = root / "home";
  fs::path workDir = root / "work";
};

const std::string kReport = "message: Файл    : C:\\Programm Files\\Vevidavo\\phone book\\base.xml";

}  // namespace

// The first start: the per-user folder is made, config.ini and base2.xml go there, the
// languages come from the program folder, and nothing fails or lands anywhere else.
TEST_F(UserDataFolder, AReadOnlyProgramFolderKeepsEachUsersFilesInTheirDataFolder) {
  struct Case {
    std::string name;
    std::optional<std::string> xdgDataHome;
    fs::path data;
  };
  const std::vector<Case> cases = {
      {"XDG_DATA_HOME", (home / "data").string(), home / "data/phonebook"},
      {"XDG_DATA_HOME with a trailing slash", (home / "data").string() + "/",
       home / "data/phonebook"},
      {"no XDG_DATA_HOME", std::nullopt, home / ".local/share/phonebook"},
      {"a relative XDG_DATA_HOME is ignored", "data", home / ".local/share/phonebook"},
  };
  fs::permissions(programDir, kReadOnlyFolder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home / "data");
    fs::remove_all(home / ".local");
    const auto shown = run(c.xdgDataHome);
    if (shown == std::vector<std::string>{"skipped"}) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(shown, (std::vector<std::string>{kReport, "lang: Shipped"}));
    const std::string book = (c.data / "base2.xml").string();
    const std::string config = readFile(c.data / "config.ini");
    EXPECT_NE(config.find("edFilepath=" + book + "\n"), std::string::npos) << config;
    EXPECT_NE(config.find("lastgroup="), std::string::npos) << config;
    EXPECT_TRUE(fs::exists(book));
    EXPECT_EQ(programFiles(), std::vector<std::string>{"lang.ini"});
    EXPECT_TRUE(fs::is_empty(workDir));
  }
}

// The next start opens the book the first one made, and a lang.ini of the user's own
// replaces the installed one.
TEST_F(UserDataFolder, TheNextStartOpensThatBookAndPrefersTheUsersOwnLangIni) {
  fs::permissions(programDir, kReadOnlyFolder);
  const fs::path data = home / ".local/share/phonebook";
  if (run(std::nullopt) == std::vector<std::string>{"skipped"})
    GTEST_SKIP() << "cannot drop privileges";
  EXPECT_EQ(run(std::nullopt), std::vector<std::string>{"lang: Shipped"});
  writeFile(data / "lang.ini", "[LANGUAGES]\nLang1=Mine\nLang2=Also mine\n");
  EXPECT_EQ(run(std::nullopt), (std::vector<std::string>{"lang: Mine", "lang: Also mine"}));
  EXPECT_NE(readFile(data / "config.ini").find("edFilepath=" + (data / "base2.xml").string()),
            std::string::npos);
}

// A folder the user may write stays the one folder for everything, as a per-user install
// and a copied executable have always had it: no per-user folder is made or read.
TEST_F(UserDataFolder, AWritableProgramFolderHoldsEverythingAsBefore) {
  fs::permissions(programDir, fs::perms::all);
  fs::create_directories(home / "data/phonebook");
  writeFile(home / "data/phonebook/lang.ini", "[LANGUAGES]\nLang1=Mine\n");
  const auto shown = run((home / "data").string());
  if (shown == std::vector<std::string>{"skipped"}) GTEST_SKIP() << "cannot drop privileges";
  EXPECT_EQ(shown, (std::vector<std::string>{kReport, "lang: Shipped"}));
  const std::string config = readFile(programDir / "config.ini");
  EXPECT_NE(config.find("edFilepath=" + (programDir / "base2.xml").string() + "\n"),
            std::string::npos)
      << config;
  EXPECT_TRUE(fs::exists(programDir / "base2.xml"));
  EXPECT_FALSE(fs::exists(home / "data/phonebook/config.ini"));
  EXPECT_FALSE(fs::exists(home / ".local"));
}
