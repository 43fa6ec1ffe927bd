// The book's file where the user meets it, in the real window: the boxes it shows as it opens
// a book that another window holds or that cannot be saved, and what the Apply button then
// does, by real clicks and typing; what another program did to the file meanwhile.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "tests/support/child_process.h"
#include "tests/support/nick_books.h"
#include "tests/support/program.h"
#include "tests/support/shown_program.h"
#include "tests/support/temp_folder.h"
#include "tests/ui_qt/type_text.h"
#include "ui/dialogs.h"
#include "ui/qt/window.h"

namespace fs = std::filesystem;

namespace {

using test_support::nickBook;
using test_support::nicksInFile;
using test_support::readFile;
using test_support::readOnlyMessage;
using test_support::writeFile;
using Items = std::vector<std::string>;

std::string readOnlyRefusal(const std::string& path) {
  return "Unable to write to " + path +
         ": the phone book is open in another window of the program, so this window shows it "
         "read-only";
}

// The program's window on a book named in config.ini, shown, and driven by real events.
class BookFileWindow : public ::testing::Test {
 protected:
  ~BookFileWindow() override { stop(); }

  void startOn(const std::string& path) {
    stop();
    dialogs.messages.clear();
    dialogs.errors.clear();
    writeFile(programDir / "config.ini", "[SETTING]\nedFilepath=" + path + "\n");
    test_support::startShown(dialogs, programDir, form, window);
  }
  void stop() {
    window.reset();
    form.reset();
  }
  void settle() {
    window->syncPending();
    QApplication::processEvents();
  }
  void click(const ui::Component& c) {
    QTest::mouseClick(window->widgetFor(c), Qt::LeftButton);
    settle();
  }
  void clickRow(int row) {
    auto* list = qobject_cast<QListView*>(window->widgetFor(form->ListBox1));
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 0)).center());
    settle();
  }
  // Clicks into the nick field, selects what it holds and types over it.
  void retypeNick(const char* text) {
    auto* line = qobject_cast<QLineEdit*>(window->widgetFor(form->edNick));
    ASSERT_NE(line, nullptr);
    QTest::mouseClick(line, Qt::LeftButton);
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    test::typeText(line, QString::fromUtf8(text));
    settle();
  }
  // The user edits the nick of the record in row `row` and clicks Apply.
  void renameRow(int row, const char* nick) {
    clickRow(row);
    click(form->tbEdit);
    retypeNick(nick);
    click(form->tbApply);
  }
  // The user's session on the book in `folder`, which this user may not write, as lines:
  // the boxes shown, whether the edit stays open, what a second window learns, the file,
  // and the Apply once the user has made the folder writable.
  std::string unwritableFolderSession(const std::string& folder) {
    const std::string path = folder + "/book.xml";
    std::string s;
    startOn(path);
    for (const std::string& m : dialogs.messages) s += "message: " + m + "\n";
    renameRow(0, "x1");
    for (const std::string& e : dialogs.errors) s += "error: " + e + "\n";
    s += applyOffered() ? "still editing\n" : "not editing\n";
    test_support::TempFolder other{"book_file_window_second"};
    const auto second = test_support::runInChild(false, [&] {
      test_support::Program p{other.path()};
      p.putConfig("[SETTING]\nedFilepath=" + path + "\n");
      p.start();
      return p.dialogs.messages == Items{readOnlyMessage(path)} ? 0 : 1;
    });
    s += second.exitCode == 0 ? "the second learns the first has it\n" : "the second does not\n";
    s += "file: " + readFile(path);
    ::chmod(folder.c_str(), 0755);
    dialogs.errors.clear();
    click(form->tbApply);
    for (const std::string& e : dialogs.errors) s += "error: " + e + "\n";
    s += applyOffered() ? "not saved\n" : "saved\n";
    stop();
    return s;
  }
  bool applyOffered() const {
    return qobject_cast<QToolButton*>(window->widgetFor(form->tbApply))->isEnabled();
  }

  test_support::TempFolder tmp{"book_file_window"};
  fs::path programDir = tmp.path();
  ui::RecordingDialogs dialogs;
  std::unique_ptr<app::MainForm> form;
  std::unique_ptr<ui::qt::Window> window;
};

}  // namespace

// Another window holds the book, and this one is started on a second name of its file (a
// hard link): it shows the book read-only, and Apply is refused with the typed text kept.
// Once the other window has ended, the same Apply saves; the saved name is a new file and
// the first name keeps the old content.
TEST_F(BookFileWindow, ASecondNameOfAHeldBookIsReadOnlyUntilTheHolderEnds) {
  const std::string first = tmp.file("book.xml");
  const std::string second = tmp.file("hard.xml");
  writeFile(first, nickBook({"a1", "b1"}));
  fs::create_hard_link(first, second);
  test_support::TempFolder elsewhere{"book_file_window_holder"};
  test_support::LiveChild holder([&] {
    test_support::Program p{elsewhere.path()};
    p.putConfig("[SETTING]\nedFilepath=" + first + "\n");
    p.start();
    p.form.release();  // kept open until the process is killed
    return p.dialogs.messages.empty();
  });
  ASSERT_TRUE(holder.ok());

  startOn(second);
  EXPECT_EQ(dialogs.messages, Items{readOnlyMessage(second)});
  renameRow(0, "a2");
  EXPECT_EQ(dialogs.errors, Items{readOnlyRefusal(second)});
  EXPECT_TRUE(applyOffered()) << "the edit stays open";
  EXPECT_EQ(qobject_cast<QLineEdit*>(window->widgetFor(form->edNick))->text(), "a2");
  EXPECT_EQ(nicksInFile(first), (Items{"a1", "b1"}));

  holder.kill();
  dialogs.errors.clear();
  click(form->tbApply);
  EXPECT_EQ(dialogs.errors, Items{});
  EXPECT_FALSE(applyOffered());
  EXPECT_EQ(nicksInFile(second), (Items{"a2", "b1"}));
  EXPECT_EQ(nicksInFile(first), (Items{"a1", "b1"})) << "the other name keeps the old file";
}

// Another program rewrites the book to the same size and puts its modification time back
// (as `touch -r` or a sync tool does): Apply says so and leaves the file as the other made it.
TEST_F(BookFileWindow, AChangeWithItsTimePutBackIsNotOverwritten) {
  const std::string path = tmp.file("book.xml");
  writeFile(path, nickBook({"a1", "b1"}));
  startOn(path);
  ASSERT_EQ(dialogs.messages, Items{});
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  writeFile(path, nickBook({"x1", "x2"}));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  renameRow(1, "b2");
  EXPECT_EQ(dialogs.errors,
            Items{"Unable to write to " + path +
                  ": another program has changed the file since the phone book was opened or "
                  "last saved; open it again to see the changes"});
  EXPECT_EQ(nicksInFile(path), (Items{"x1", "x2"}));
}

// A save killed midway left a whole copy of the book beside it: the window removes it as it
// opens the book, before any save; a running program's save in progress stays.
TEST_F(BookFileWindow, OpeningTheBookRemovesTheCopiesOfKilledSaves) {
  const std::string path = tmp.file("book.xml");
  writeFile(path, nickBook({"a1"}));
  const pid_t gone = [] {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
  }();
  test_support::LiveChild running([] { return true; });
  ASSERT_TRUE(running.ok());
  const std::string killed = tmp.file(".book.xml.phonebook-" + std::to_string(gone) + "-Ab12Cd");
  const std::string inProgress =
      tmp.file(".book.xml.phonebook-" + std::to_string(running.pid()) + "-Ef34Gh");
  writeFile(killed, nickBook({"a0"}));
  writeFile(inProgress, nickBook({"a2"}));
  startOn(path);
  EXPECT_EQ(dialogs.messages, Items{});
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(inProgress));
  stop();
  EXPECT_FALSE(fs::exists(killed));
}

// A book in a folder the user may not write cannot be saved: the window says so, naming the
// reason, and Apply is refused for it; a second window learns that the first has the book.
// Once the user may write the folder, Apply saves. Root may write any folder, so under root
// the window runs as the user nobody, in a copy of this test program (which may lie in a
// folder nobody may enter) started in a child process, and the folder is that user's.
TEST_F(BookFileWindow, ABookInAFolderThatMayNotBeWrittenIsReadOnly) {
  if (const char* folder = std::getenv("PHONEBOOK_TEST_BOOK_FOLDER")) {
    writeFile(std::getenv("PHONEBOOK_TEST_REPORT"), unwritableFolderSession(folder));
    return;
  }
  test_support::TempFolder folder{"book_file_window_folder"};
  const std::string path = folder.file("book.xml");
  writeFile(path, nickBook({"a1", "b1"}));
  ::chmod(path.c_str(), 0666);
  const std::string reason =
      "the folder " + folder.path().string() + " may not be written (Permission denied)";
  std::string report;
  if (::geteuid() != 0) {
    ::chmod(folder.path().c_str(), 0555);
    report = unwritableFolderSession(folder.path().string());
  } else {
    test_support::TempFolder child{"book_file_window_child"};
    ::chmod(child.path().c_str(), 0777);
    if (::chown(folder.path().c_str(), 65534, 65534) != 0)
      GTEST_SKIP() << "the folder cannot be given to the user nobody";
    ::chmod(folder.path().c_str(), 0555);
    const std::string program = child.file("window_tests");
    std::error_code ec;
    fs::copy_file("/proc/self/exe", program, ec);
    if (ec) GTEST_SKIP() << "this test program cannot be copied: " << ec.message();
    ::chmod(program.c_str(), 0755);
    const std::string out = child.file("report.txt");
    const std::string log = child.file("log.txt");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (logFd < 0 || ::dup2(logFd, 1) < 0 || ::dup2(logFd, 2) < 0) ::_exit(3);
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(test_support::kSkipExit);
      ::setenv("PHONEBOOK_TEST_BOOK_FOLDER", folder.path().c_str(), 1);
      ::setenv("PHONEBOOK_TEST_REPORT", out.c_str(), 1);
      ::chdir(child.path().c_str());
      const std::string filter =
          "--gtest_filter=BookFileWindow.ABookInAFolderThatMayNotBeWrittenIsReadOnly";
      ::execl(program.c_str(), program.c_str(), filter.c_str(), static_cast<char*>(nullptr));
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod(folder.path().c_str(), 0755);
    if (WIFEXITED(status) && WEXITSTATUS(status) == test_support::kSkipExit)
      GTEST_SKIP() << "privileges could not be dropped";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(log);
    report = readFile(out);
  }
  ::chmod(folder.path().c_str(), 0755);
  EXPECT_EQ(report, "message: The phone book " + path + " cannot be saved: " + reason +
                        ". This window shows it read-only: its changes cannot be saved.\n"
                        "error: Unable to write to " +
                        path + ": " + reason +
                        ", so this window shows it read-only\nstill editing\n"
                        "the second learns the first has it\nfile: " +
                        nickBook({"a1", "b1"}) + "saved\n");
  EXPECT_EQ(nicksInFile(path), (Items{"x1", "b1"}));
}
