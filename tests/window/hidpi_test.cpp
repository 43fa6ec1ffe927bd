#include <filesystem>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/main_form.h"
#include "tests/support/temp_folder.h"
#include "ui/dialogs.h"
#include "ui/qt/window.h"

// The program's window on a screen scaled by two (QT_SCALE_FACTOR=2, set before the
// application starts): the pictures and tool-bar icons carry twice the pixels, drawn from
// their drawings, rather than a one-to-one picture blown up.
namespace fs = std::filesystem;

namespace {

using test_support::writeFile;

class ScaledScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path programDir = tmp.path() / "program";
    fs::create_directories(programDir);
    writeFile(tmp.path() / "book.xml", "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent/>\n");
    writeFile(programDir / "config.ini", "[SETTING]\nedFilepath=" + (tmp.path() / "book.xml").string() + "\n");
    form = std::make_unique<app::MainForm>(dialogs, programDir.string());
    form->boundary([&] { form->FormCreate(); });
    window = std::make_unique<ui::qt::Window>(*form);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(window->devicePixelRatioF(), 2.0);
  }
  void TearDown() override {
    window.reset();
    form.reset();
  }

  test_support::TempFolder tmp{"hidpi_test"};
  ui::RecordingDialogs dialogs;
  std::unique_ptr<app::MainForm> form;
  std::unique_ptr<ui::qt::Window> window;
};

}  // namespace

TEST_F(ScaledScreen, PicturesCarryTwiceThePixels) {
  for (const ui::Image* image : {&form->Image2, &form->Image5, &form->Image8, &form->imgAbout}) {
    SCOPED_TRACE(image->name());
    const auto* label = qobject_cast<QLabel*>(window->widgetFor(*image));
    ASSERT_NE(label, nullptr);
    const QPixmap pixmap = label->pixmap();
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize() * 2, pixmap.size());
  }
  // A stretched picture fills its bounds at twice their pixels.
  const QPixmap flower = qobject_cast<QLabel*>(window->widgetFor(form->Image5))->pixmap();
  EXPECT_EQ(flower.size(), QSize(form->Image5.bounds().width * 2, form->Image5.bounds().height * 2));
}

TEST_F(ScaledScreen, ToolBarIconsAreDrawnAtThePixelRatio) {
  for (const ui::ToolButton* b : {&form->tbCreate, &form->tbDelete, &form->tbEdit, &form->tbApply, &form->tbCancel}) {
    SCOPED_TRACE(b->name());
    const auto* tool = qobject_cast<QToolButton*>(window->widgetFor(*b));
    ASSERT_NE(tool, nullptr);
    const QIcon::Mode mode = tool->isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap pixmap = tool->icon().pixmap(tool->iconSize(), tool->devicePixelRatioF(), mode);
    EXPECT_EQ(pixmap.size(), tool->iconSize() * 2);
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
  }
}
