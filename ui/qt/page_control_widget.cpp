/*
 * Shows one page at a time under a row of tabs, with all geometry worked out by hand. Choosing a
 * tab only calls onUserSelect; m_current and the pages' visibility change in setCurrent, so the
 * receiver has to call it for the page to turn. Code that sets the tab bar's index blocks its
 * signals, which keeps such changes from passing as the user's. Resizes and moves both end in
 * arrange.
 */
#include "page_control_widget.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

namespace ui::qt {

PageControlWidget::PageControlWidget(QWidget* parent) : QWidget(parent), m_tabs(new QTabBar(this)) {
  m_tabs->setDrawBase(false);
  m_tabs->setExpanding(false);
  m_tabs->setUsesScrollButtons(true);
  m_tabs->setFocusPolicy(Qt::TabFocus);
  m_tabs->installEventFilter(this);
  QObject::connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
    if (onUserSelect) onUserSelect(i);
  });
}

void PageControlWidget::addPage(QWidget* page, const QString& caption) {
  m_pages.push_back(page);
  page->setAutoFillBackground(true);
  {
    // QTabBar makes its first tab current by itself and would report that through currentChanged.
    QSignalBlocker block(m_tabs);
    m_tabs->addTab(caption);
  }
  // The first page turns m_current from -1 to 0; a later page is hidden here while the current one
  // stays.
  setCurrent(m_current < 0 ? 0 : m_current);
  arrange();
}

void PageControlWidget::setPageCaption(int i, const QString& caption) {
  if (i < 0 || i >= m_tabs->count() || m_tabs->tabText(i) == caption) return;
  m_tabs->setTabText(i, caption);
}

void PageControlWidget::setCurrent(int i) {
  m_current = i >= 0 && i < count() ? i : -1;
  {
    QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(m_current);
  }
  for (int p = 0; p < count(); ++p)
    m_pages[static_cast<std::size_t>(p)]->setVisible(p == m_current);
  update();
}

QRect PageControlWidget::pageRect() const {
  // A control of 200 by 100 gives its pages 192 by 76 at (4, 22).
  return {kPageLeft, kPageTop, std::max(0, width() - 2 * kPageLeft),
          std::max(0, height() - kPageTop - kPageBottom)};
}

void PageControlWidget::arrange() {
  m_tabs->setVisible(tabRowShown());
  m_tabs->setGeometry(2, 0, std::max(0, width() - 4), kTabRow);
  for (QWidget* page : m_pages) page->setGeometry(pageRect());
}

bool PageControlWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_tabs && event->type() == QEvent::Wheel) return true;
  return QWidget::eventFilter(watched, event);
}

void PageControlWidget::resizeEvent(QResizeEvent*) { arrange(); }
// A move matters because tabRowShown depends on y(): at -21 the row shows, at -22 it is gone.
void PageControlWidget::moveEvent(QMoveEvent*) { arrange(); }

void PageControlWidget::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionTabWidgetFrame frame;
  frame.initFrom(this);
  // The pane starts two pixels above the tab row's lower edge, so the tabs overlap its frame line.
  frame.rect = QRect(0, kTabRow - 2, width(), height() - kTabRow + 2);
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  frame.shape = QTabBar::RoundedNorth;
  if (tabRowShown()) {
    frame.tabBarSize = m_tabs->size();
    frame.tabBarRect = m_tabs->geometry();
    if (m_current >= 0)
      frame.selectedTabRect = m_tabs->tabRect(m_current).translated(m_tabs->pos());
  }
  painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
}

}  // namespace ui::qt
