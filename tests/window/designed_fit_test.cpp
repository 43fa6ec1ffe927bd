#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include "tests/support/shown_program.h"
#include "ui/qt/group_box_widget.h"

// The designed texts and frames in their designed places at a scale of one, in the
// program's window after start-up.
namespace {

class DesignedFit : public test_support::ShownProgram {
 protected:
  void SetUp() override {
    ShownProgram::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(window->devicePixelRatioF(), 1.0);
  }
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
