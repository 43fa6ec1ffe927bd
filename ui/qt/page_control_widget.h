#pragma once

#include <QPointer>
#include <QTabBar>
#include <QWidget>
#include <functional>
#include <vector>

namespace ui::qt {

// A page control drawn as the toolkit draws one: a row of tabs along the top, a framed
// pane below it, and its pages at a fixed inset inside the pane, only the current one
// shown. Pages and tabs are placed by hand rather than by a layout, so the controls on a
// page sit exactly at their designed offsets. A control whose tab row lies wholly above
// its parent's top edge (placed there so that only its pages show) gets no tab row at all.
class PageControlWidget final : public QWidget {
 public:
  // The height of the tab row and the inset of a page from the control's edges: the page
  // starts just below the pane's frame line, as the designed pages expect (the lowest
  // group box of the book page ends one pixel above the control's bottom frame).
  static constexpr int kTabRow = 22;
  static constexpr int kPageLeft = 4;
  static constexpr int kPageTop = 22;
  static constexpr int kPageBottom = 2;

  explicit PageControlWidget(QWidget* parent);

  QTabBar* tabBar() const { return m_tabs; }
  int count() const { return static_cast<int>(m_pages.size()); }
  QWidget* page(int i) const { return m_pages.at(static_cast<std::size_t>(i)); }
  void addPage(QWidget* page, const QString& caption);
  void setPageCaption(int i, const QString& caption);
  // Shows page i (none for an index out of range) without reporting it as the user's choice.
  void setCurrent(int i);
  int current() const { return m_current; }
  QRect pageRect() const;
  // Decided by the control's place, which is known at once, while the move itself reaches
  // a control on a page not yet shown only when that page shows.
  bool tabRowShown() const { return y() + kTabRow > 0; }

  // The user chose a tab (by mouse or keyboard).
  std::function<void(int)> onUserSelect;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // The wheel does not turn the pages; only a click or the arrow keys choose a tab.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void arrange();

  QPointer<QTabBar> m_tabs;
  std::vector<QPointer<QWidget>> m_pages;
  int m_current = -1;
};

}  // namespace ui::qt
