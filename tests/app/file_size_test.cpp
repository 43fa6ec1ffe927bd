#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/process_setup.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "ui/dialogs.h"

namespace {

// Under a file-size limit (ulimit -f) an apply that makes the book too large is a failed
// save like any other: the error box says so, the window goes on, the book file is as it
// was and no temporary file stays. Run in a child, as the limit and the signal disposition
// belong to the whole process.
TEST(FileSizeLimit, AnApplyOverTheLimitIsReportedAndTheProgramGoesOn) {
  test_support::TempFolder tmp("file_size_test");
  const std::string bookPath = tmp.file("book.xml");
  const std::string book =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><parent><user><groupname>A</groupname>"
      "<nick>alpha</nick></user></parent>";
  test_support::writeFile(bookPath, book);
  test_support::writeFile(tmp.file("config.ini"), "[SETTING]\nedFilepath=" + bookPath + "\n");

  const auto child = test_support::runInChild(false, [&] {
    app::ignoreFileSizeSignal();  // as the program does first of all
    const rlimit limit{16384, 16384};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return test_support::kSkipExit;
    ui::RecordingDialogs dialogs;
    app::MainForm form(dialogs, tmp.path().string());
    form.boundary([&] { form.FormCreate(); });
    if (!dialogs.errors.empty() || form.ListBox1.itemCount() != 1) return 10;
    form.tbEdit.userClick();
    form.memoAdres.userSetText(std::string(40000, 'x'));
    form.tbApply.userClick();
    if (dialogs.errors !=
        std::vector<std::string>{"Unable to write to " + bookPath + ": File too large"})
      return 11;
    // Still running: the input is there and a smaller apply succeeds.
    if (form.memoAdres.text().size() != 40000) return 12;
    form.memoAdres.userSetText("short");
    form.tbApply.userClick();
    return dialogs.errors.size() == 1 ? 0 : 13;
  });
  if (child.skipped) GTEST_SKIP() << "cannot set a file-size limit";
  EXPECT_EQ(child.exitCode, 0)
      << "-1: killed by a signal, 10: no start, 11: no or another error, 12: input lost, "
         "13: the next apply failed";
  EXPECT_NE(test_support::readFile(bookPath).find("short"), std::string::npos);
  EXPECT_EQ(tmp.entries(), (std::vector<std::string>{"book.xml", "config.ini"}));
}

}  // namespace
