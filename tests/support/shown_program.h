#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/main_form.h"
#include "tests/support/temp_folder.h"
#include "ui/dialogs.h"
#include "ui/qt/window.h"

namespace test_support {

// The program's start as a user meets it: the form and its creation handler over
// `programDir` as the test has filled it, then the window shown. With `activate` the
// window is then made the active one, as the window manager makes the window a user
// starts; key events and a file dialog opened over it want that.
inline void startShown(ui::Dialogs& dialogs, const std::filesystem::path& programDir,
                       std::unique_ptr<app::MainForm>& form,
                       std::unique_ptr<ui::qt::Window>& window, bool activate = false) {
  form = std::make_unique<app::MainForm>(dialogs, programDir.string());
  form->boundary([&] { form->FormCreate(); });
  window = std::make_unique<ui::qt::Window>(*form);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  if (!activate) return;
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

// The program's window after start-up, shown, over a fresh program folder. By itself it
// starts with an empty book that config.ini names; a fixture that wants other files writes
// them into programDir (or beside it) and calls start() from a SetUp of its own instead.
class ShownProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(tmp.path() / "book.xml",
              "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent/>\n");
    writeFile(programDir / "config.ini",
              "[SETTING]\nedFilepath=" + (tmp.path() / "book.xml").string() + "\n");
    start();
  }
  void TearDown() override {
    window.reset();
    form.reset();
  }

  // Start-up over the program folder as the test has filled it, then the window shown.
  void start() { startShown(boxes(), programDir, form, window); }
  // The boxes the window shows: the recording ones, unless a fixture brings its own.
  virtual ui::Dialogs& boxes() { return dialogs; }
  // Lets the widgets catch up with the model and the event loop with the widgets.
  void settle() {
    window->syncPending();
    QApplication::processEvents();
  }

  TempFolder tmp{"shown_program"};
  std::filesystem::path programDir = madeFolder(tmp.path() / "program");
  ui::RecordingDialogs dialogs;
  std::unique_ptr<app::MainForm> form;
  std::unique_ptr<ui::qt::Window> window;

 private:
  static std::filesystem::path madeFolder(std::filesystem::path path) {
    std::filesystem::create_directories(path);
    return path;
  }
};

}  // namespace test_support
