#include <filesystem>
#include <memory>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main_form.h"
#include "tests/support/temp_folder.h"
#include "ui/dialogs.h"
#include "ui/qt/group_box_widget.h"
#include "ui/qt/window.h"

// The designed texts and frames in their designed places at a scale of one, in the
// program's window after start-up.
namespace fs = std::filesystem;

namespace {

using test_support::writeFile;

class DesignedFit : public ::testing::Test {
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
    ASSERT_EQ(window->devicePixelRatioF(), 1.0);
  }
  void TearDown() override {
    window.reset();
    form.reset();
  }

  test_support::TempFolder tmp{"fit_test"};
  ui::RecordingDialogs dialogs;
  std::unique_ptr<app::MainForm> form;
  std::unique_ptr<ui::qt::Window> window;
};

}  // namespace

TEST_F(DesignedFit, StatusPanelsShowTheirTextsWhole) {
  const auto panels = window->widgetFor(form->StatusBar1)->findChildren<QLabel*>();
  ASSERT_EQ(panels.size(), 3);
  for (const QLabel* panel : panels) {
    SCOPED_TRACE(panel->text().toStdString());
    const int room = panel->contentsRect().width() - panel->indent();
    EXPECT_LE(QFontMetrics(panel->font()).horizontalAdvance(panel->text()), room);
  }
  EXPECT_EQ(panels.front()->text().toStdString(), "Автор: Kruv");
}

// Every group box and radio group lies wholly inside its parent, and its first row lies
// clear of its frame line.
TEST_F(DesignedFit, GroupBoxesShowWholeWithTheirRowsClearOfTheFrame) {
  // Every page is opened once, as a page takes its size when it first shows.
  for (int page = 0; page < static_cast<int>(form->PageControl1.pages().size()); ++page) {
    form->PageControl1.userSelectPage(page);
    for (int node = 0; page == 2 && node < form->TreeView.nodeCount(); ++node) {
      form->TreeView.userSelect(node);
      window->syncPending();
      QApplication::processEvents();
    }
    window->syncPending();
    QApplication::processEvents();
  }
  const auto boxes = window->findChildren<ui::qt::GroupBoxWidget*>();
  ASSERT_EQ(boxes.size(), 10);
  for (const ui::qt::GroupBoxWidget* box : boxes) {
    SCOPED_TRACE(box->objectName().toStdString());
    EXPECT_TRUE(box->parentWidget()->rect().contains(box->geometry())) << box->geometry().bottom();
    for (const QWidget* row : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      EXPECT_GE(row->y(), box->frameTop() + 2) << row->objectName().toStdString();
    }
  }
  // The lowest box of the book page, "Адреса", ends one pixel above the page control's
  // bottom frame.
  const QWidget* addresses = window->widgetFor(form->GroupBox1);
  const QWidget* book = window->widgetFor(form->tabBook);
  EXPECT_LE(addresses->mapTo(window.get(), QPoint(0, addresses->height())).y(),
            book->mapTo(window.get(), QPoint(0, book->height())).y());
}
