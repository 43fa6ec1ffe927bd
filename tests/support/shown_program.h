#pragma once

#include <filesystem>
#include <memory>

#include <QTest>

#include <gtest/gtest.h>

#include "app/main_form.h"
#include "tests/support/temp_folder.h"
#include "ui/dialogs.h"
#include "ui/qt/window.h"

namespace test_support {

// The program's window after start-up, shown: a fresh program folder whose config.ini names
// an empty book. For the real-window tests that look at the window as it first appears.
class ShownProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path programDir = tmp.path() / "program";
    std::filesystem::create_directories(programDir);
    writeFile(tmp.path() / "book.xml", "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent/>\n");
    writeFile(programDir / "config.ini", "[SETTING]\nedFilepath=" + (tmp.path() / "book.xml").string() + "\n");
    form = std::make_unique<app::MainForm>(dialogs, programDir.string());
    form->boundary([&] { form->FormCreate(); });
    window = std::make_unique<ui::qt::Window>(*form);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    form.reset();
  }

  TempFolder tmp{"shown_program"};
  ui::RecordingDialogs dialogs;
  std::unique_ptr<app::MainForm> form;
  std::unique_ptr<ui::qt::Window> window;
};

}  // namespace test_support
