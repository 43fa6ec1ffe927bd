#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "tests/support/shown_program.h"
#include "ui/qt/group_box_widget.h"

// The designed texts and frames in their designed places at a scale of one, in the
// program's window after start-up. PHONEBOOK_EXPECTED_FACE, when set, names the face the
// window must be drawn in (a run with a font configuration that offers only the fallback
// face).
namespace {

class DesignedFit : public test_support::ShownProgram {
 protected:
  void SetUp() override {
    ShownProgram::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(window->devicePixelRatioF(), 1.0);
    if (const QString face = qEnvironmentVariable("PHONEBOOK_EXPECTED_FACE"); !face.isEmpty()) {
      ASSERT_EQ(QFontInfo(window->font()).family().toStdString(), face.toStdString());
    }
  }

  // Every page is opened once, as a page takes its size when it first shows, and on the
  // settings page every node of the tree.
  void openEveryPage() {
    for (int page = 0; page < static_cast<int>(form->PageControl1.pages().size()); ++page) {
      form->PageControl1.userSelectPage(page);
      for (int node = 0; page == 2 && node < form->TreeView.nodeCount(); ++node) {
        form->TreeView.userSelect(node);
        settle();
      }
      settle();
    }
  }
};

// The part of a widget that shows, in its own coordinates: its rectangle less whatever of
// it lies outside its parents.
QRect shownPart(const QWidget* w) {
  QRect shown = w->rect();
  QPoint offset;
  for (const QWidget* at = w; at->parentWidget() != nullptr && !at->isWindow();
       at = at->parentWidget()) {
    offset += at->pos();
    shown &= at->parentWidget()->rect().translated(-offset);
  }
  return shown;
}

// "name: "text" needs N px, has M" for a text wider than its room.
void checkFits(std::vector<std::string>& cut, const QWidget* w, const QFont& font,
               const QString& text, int room) {
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const int needed = QFontMetrics(font).horizontalAdvance(line);
    if (needed > room)
      cut.push_back(w->objectName().toStdString() + ": \"" + line.toStdString() + "\" needs " +
                    std::to_string(needed) + " px, has " + std::to_string(room));
  }
}

QRect buttonContents(const QAbstractButton* b, QStyle::SubElement element) {
  QStyleOptionButton option;
  option.initFrom(b);
  option.text = b->text();
  return b->style()->subElementRect(element, &option, b);
}

// Every caption, label, check box, radio item, button, tab and tree node of the window
// that shows now, wider than the room it is drawn in (cut off or elided).
std::vector<std::string> cutTexts(const QWidget& window) {
  std::vector<std::string> cut;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible() || w->isWindow()) continue;
    const QRect shown = shownPart(w);
    // Wholly outside its parents (the developer panel of a window not maximised).
    if (shown.isEmpty()) continue;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
      if (label->text().isEmpty()) continue;
      int indent = label->indent();
      if (indent < 0)
        indent = label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance('x') / 2 : 0;
      const QRect room = label->contentsRect() & shown;
      checkFits(cut, w, label->font(), label->text(), room.width() - 2 * label->margin() - indent);
    } else if (const auto* box = qobject_cast<const QCheckBox*>(w)) {
      checkFits(cut, w, box->font(), box->text(),
                (buttonContents(box, QStyle::SE_CheckBoxContents) & shown).width());
    } else if (const auto* radio = qobject_cast<const QRadioButton*>(w)) {
      checkFits(cut, w, radio->font(), radio->text(),
                (buttonContents(radio, QStyle::SE_RadioButtonContents) & shown).width());
    } else if (const auto* button = qobject_cast<const QPushButton*>(w)) {
      checkFits(cut, w, button->font(), button->text(),
                (buttonContents(button, QStyle::SE_PushButtonContents) & shown).width());
    } else if (const auto* group = dynamic_cast<const ui::qt::GroupBoxWidget*>(w)) {
      // The caption begins 8 pixels in, with a gap of 2 on either side in the frame line.
      checkFits(cut, w, group->font(), group->title(), shown.right() + 1 - 12);
    } else if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) {
        const QRect tab = tabs->tabRect(i);
        if (tab.left() < shown.left() || tab.right() > shown.right())
          cut.push_back(w->objectName().toStdString() + ": the tab \"" +
                        tabs->tabText(i).toStdString() + "\" lies outside the row");
      }
    } else if (const auto* tree = qobject_cast<const QTreeWidget*>(w)) {
      // An item's text is drawn inside a margin of the focus frame's width and one more
      // pixel on either side, and elided when it is wider.
      const int margin =
          tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
      const QRect viewport = tree->viewport()->rect();
      for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it != nullptr; ++it) {
        const QRect item = tree->visualItemRect(*it) & viewport;
        if (item.isEmpty()) continue;
        const bool ownFont = (*it)->data(0, Qt::FontRole).isValid();
        checkFits(cut, w, ownFont ? (*it)->font(0) : tree->font(), (*it)->text(0),
                  item.width() - 2 * margin);
      }
    }
  }
  return cut;
}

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

// Each page as it shows, the settings page with each of its nodes: no text is cut off.
TEST_F(DesignedFit, EveryTextShowsWhole) {
  for (int page = 0; page < static_cast<int>(form->PageControl1.pages().size()); ++page) {
    form->PageControl1.userSelectPage(page);
    settle();
    for (int node = 0; node < (page == 2 ? form->TreeView.nodeCount() : 1); ++node) {
      if (page == 2) form->TreeView.userSelect(node);
      settle();
      SCOPED_TRACE("page " + std::to_string(page) + ", node " + std::to_string(node));
      EXPECT_EQ(cutTexts(*window), std::vector<std::string>{});
    }
  }
}

// Every group box and radio group lies wholly inside its parent, and its first row lies
// clear of its frame line.
TEST_F(DesignedFit, GroupBoxesShowWholeWithTheirRowsClearOfTheFrame) {
  openEveryPage();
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
