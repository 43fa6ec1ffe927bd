// The program's command line, run as a user runs it: the built executable, copied alone into
// a folder of the test's own, with an environment the test gives it (a home folder of its
// own, no session bus, and no display unless a row asks for one). What the program prints
// and its exit status are checked, and that it touched no file.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TempFolder;
using test_support::writeFile;
using Strings = std::vector<std::string>;

constexpr std::string_view kUsage =
    "Usage: phonebook [QT-OPTION]...\n"
    "       phonebook --help | --version\n";
constexpr std::string_view kTry = "Try 'phonebook --help' for more information.\n";

// The help for a program whose config.ini and base2.xml lie in `data` and whose lang.ini is
// read from `lang`.
std::string helpFor(const fs::path& programDir, const fs::path& data, const fs::path& lang) {
  return std::string(kUsage) +
         "\n"
         "Телефонная Книга, a phone book for one user: one window over a book of contacts\n"
         "kept in one XML file.\n"
         "\n"
         "Its files, for the program in " +
         programDir.string() + ":\n  config.ini  " + (data / "config.ini").string() +
         "\n"
         "              the window's settings and the path of the book in use\n"
         "  base2.xml   " +
         (data / "base2.xml").string() +
         "\n"
         "              the first book, made at the first start\n"
         "  lang.ini    " +
         (lang / "lang.ini").string() +
         "\n"
         "              the languages of the window\n"
         "config.ini and base2.xml lie in the program's folder when you may write\n"
         "there, otherwise in $XDG_DATA_HOME/phonebook (by default\n"
         "~/.local/share/phonebook), where a lang.ini of your own is read instead of the\n"
         "program's.\n"
         "\n"
         "phonebook-exchange moves the contacts of a book to and from vCard and CSV\n"
         "files; see phonebook-exchange --help.\n"
         "\n"
         "Qt's own options are passed on to Qt, among them -platform NAME,\n"
         "-display DISPLAY, -style STYLE and -reverse. The window needs a graphical\n"
         "session: DISPLAY or WAYLAND_DISPLAY set, or a platform that needs neither,\n"
         "such as -platform offscreen.\n"
         "\n"
         "Exit status: 0 once the window is closed, 1 without a graphical session,\n"
         "2 bad usage.\n";
}

struct Outcome {
  int code = -1;  // -1: ended by a signal
  std::string out;
  std::string err;
};

// The copy of the program, its home folder and the folder its output is caught in; all
// reachable by an unprivileged user, for the rows run as one.
class CommandLine : public ::testing::Test {
 protected:
  CommandLine() {
    fs::copy_file(PHONEBOOK_PROGRAM, program);
    ::chmod(home.path().c_str(), 0777);
    ::chmod(output.path().c_str(), 0777);
  }

  // Runs the program with `args`, in an environment of HOME, PATH, the sanitizers' settings,
  // no session bus and `extra` ("NAME=value"). With `unprivileged`, a test run as root runs
  // it as the user "nobody"; 77 says that could not be done. With `whileRunning`, the test
  // waits until that returns true while the program runs (or ends), then ends the program.
  Outcome run(const Strings& args, const Strings& extra = {}, bool unprivileged = false,
              const std::function<bool()>& whileRunning = nullptr) {
    Strings all = {program};
    all.insert(all.end(), args.begin(), args.end());
    Strings env = {"HOME=" + home.path().string(), "PATH=/usr/bin:/bin",
                   "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view v = *e;
      if (v.rfind("ASAN_", 0) == 0 || v.rfind("UBSAN_", 0) == 0 || v.rfind("LSAN_", 0) == 0)
        env.emplace_back(v);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> argv, envp;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string outPath = output.file("stdout"), errPath = output.file("stderr");

    const pid_t pid = ::fork();
    if (pid == 0) {
      if (unprivileged && ::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(test_support::kSkipExit);
      const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    Outcome r;
    if (pid < 0) return r;
    if (whileRunning) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!whileRunning() && ::waitpid(pid, nullptr, WNOHANG) == 0 &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return r;
  }

  // Nothing but the program in its folder, and an empty home.
  void expectNothingTouched() {
    EXPECT_EQ(programDir.entries(), Strings{"phonebook"});
    EXPECT_EQ(home.entries(), Strings{});
  }

  TempFolder programDir{"command_line_program"};
  std::string program = programDir.file("phonebook");
  TempFolder home{"command_line_home"};
  TempFolder output{"command_line_output"};
};

// The program's own options are answered without a display, and the first of them decides;
// Qt's options before them change nothing.
TEST_F(CommandLine, HelpAndVersionNeedNoDisplayAndTouchNoFile) {
  const std::string help = helpFor(programDir.path(), programDir.path(), programDir.path());
  struct Case {
    std::string_view name;
    Strings args;
    std::string out;
  } cases[] = {
      {"help", {"--help"}, help},
      {"short help", {"-h"}, help},
      {"help after Qt's options",
       {"-platform", "xcb", "-reverse", "-style=fusion", "--help"},
       help},
      {"help before a bad argument", {"--help", "--bogus"}, help},
      {"version", {"--version"}, "phonebook 1.0\n"},
      {"version before help", {"--version", "--help"}, "phonebook 1.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    expectNothingTouched();
  }
}

// Run by a user who may not write the program's folder (a system install), the help names
// the user's data folder, which it does not make, and the lang.ini beside the program.
TEST_F(CommandLine, HelpForAReadOnlyProgramFolderNamesTheDataFolderWithoutMakingIt) {
  ::chmod(programDir.path().c_str(), 0555);
  const Outcome r = run({"--help"}, {}, true);
  if (r.code == test_support::kSkipExit) GTEST_SKIP() << "privileges could not be dropped";
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            helpFor(programDir.path(), home.path() / ".local/share/phonebook", programDir.path()));
  EXPECT_EQ(r.err, "");
  expectNothingTouched();
}

TEST_F(CommandLine, AnyOtherArgumentIsBadUsage) {
  struct Case {
    std::string_view name;
    Strings args;
    std::string problem;
  } cases[] = {
      {"unknown option", {"--bogus"}, "unknown argument \"--bogus\""},
      {"a file", {"book.xml"}, "unknown argument \"book.xml\""},
      {"Qt's option with =", {"-platform=offscreen"}, "unknown argument \"-platform=offscreen\""},
      {"a Qt option's value missing", {"-reverse", "-display"}, "-display needs a value"},
      {"after Qt's options", {"-platform", "offscreen", "-x"}, "unknown argument \"-x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "phonebook: " + c.problem + "\n" + std::string(kUsage) + std::string(kTry));
    expectNothingTouched();
  }
}

// Without a display for the platform asked for, one line names the variable looked for.
TEST_F(CommandLine, WithoutAGraphicalSessionItSaysWhichVariableIsMissing) {
  const std::string needs = "phonebook: needs a graphical session to show its window, but ";
  struct Case {
    std::string_view name;
    Strings args;
    Strings env;
    std::string why;
  } cases[] = {
      {"nothing set", {}, {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"DISPLAY empty", {}, {"DISPLAY="}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"Qt's options only", {"-style", "fusion"}, {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"X11 asked for", {}, {"QT_QPA_PLATFORM=xcb"}, "DISPLAY is not set (QT_QPA_PLATFORM=xcb)"},
      {"X11 asked for with a Wayland display",
       {"-platform", "xcb"},
       {"WAYLAND_DISPLAY=wayland-0"},
       "DISPLAY is not set (-platform xcb)"},
      {"Wayland asked for over the variable",
       {"-platform", "wayland"},
       {"QT_QPA_PLATFORM=offscreen"},
       "WAYLAND_DISPLAY is not set (-platform wayland)"},
      {"either asked for",
       {},
       {"QT_QPA_PLATFORM=wayland;xcb"},
       "neither WAYLAND_DISPLAY nor DISPLAY is set (QT_QPA_PLATFORM=wayland;xcb)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.args, c.env);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, needs + c.why + "\n");
    expectNothingTouched();
  }
}

// Whether some process holds an flock on the file at `path`, as the system lists the locks
// (read, not tried: trying would take the lock for a moment from the program under test).
bool lockedByAnyone(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (line.find(" FLOCK ") != std::string::npos && line.find(inode) != std::string::npos)
      return true;
  return false;
}

// A platform that needs no display opens the window as before: the program takes its book's
// lock and keeps running. (-display is tried on a real X display by the window tests.)
TEST_F(CommandLine, APlatformThatNeedsNoDisplayOpensTheWindow) {
  const std::string book = programDir.file("book.xml");
  struct Case {
    std::string_view name;
    Strings args;
    Strings env;
  } cases[] = {
      {"no arguments, as before", {}, {"QT_QPA_PLATFORM=offscreen"}},
      {"-platform", {"-platform", "offscreen"}, {}},
      {"-platform over the variable",
       {"-platform", "offscreen:fontengine=freetype", "-reverse"},
       {"QT_QPA_PLATFORM=xcb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(book, "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent/>\n");
    writeFile(programDir.file("config.ini"), "[SETTING]\nedFilepath=" + book + "\n");
    bool opened = false;
    const Outcome r = run(c.args, c.env, false, [&] { return opened = lockedByAnyone(book); });
    EXPECT_TRUE(opened) << "exit " << r.code << ": " << r.err;
    EXPECT_EQ(r.code, -1) << "the program ran until it was ended";
  }
}

}  // namespace
