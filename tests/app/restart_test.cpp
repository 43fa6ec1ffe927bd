#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/main_form.h"
#include "tests/support/temp_folder.h"
#include "ui/dialogs.h"

namespace {

// A book path with letters that Windows-1251 lacks is stored whole in config.ini, so the
// next start opens the same book instead of reporting a file that does not exist.
TEST(Restart, ABookPathOutsideWindows1251OpensTheSameBookAgain) {
  test_support::TempFolder tmp("restart_test");
  const std::filesystem::path folder = tmp.path() / "jürgen";
  std::filesystem::create_directory(folder);
  const std::string book = (folder / "Müller.xml").string();
  test_support::writeFile(book,
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><parent><user><groupname>"
                          "Café</groupname><nick>Zoë</nick></user></parent>");
  const std::string programDir = tmp.path().string();
  {
    ui::RecordingDialogs dialogs;
    app::MainForm form(dialogs, programDir);
    form.boundary([&] { form.FormCreate(); });
    form.PageControl1.userSelectPage(2);
    form.TreeView.userSelect(0);
    form.edFilepath.userSetText(book);
    form.boundary([&] { form.FormClose(); });
    ASSERT_TRUE(dialogs.errors.empty());
  }
  ui::RecordingDialogs dialogs;
  app::MainForm form(dialogs, programDir);
  form.boundary([&] { form.FormCreate(); });
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
  EXPECT_EQ(form.edFilepath.text(), book);
  ASSERT_EQ(form.ListBox1.itemCount(), 1);
  EXPECT_EQ(form.ListBox1.item(0), "Zoë");
}

}  // namespace
