// Views of the controls that hold others: page control and page, group box, tool bar and
// status bar.

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <algorithm>

#include "page_control_widget.h"
#include "ui/qt/control_view.h"
#include "ui/qt/group_box_widget.h"
#include "ui/qt/window.h"

namespace ui::qt {

namespace {

// Control runs both ways through the model here: a tab the user picks goes to userSelectPage, and
// afterUser then syncs, so syncOwn sets the shown page from the model's activePageIndex. Page
// widgets come in through adopt.
class PageControlView final : public ControlView {
 public:
  PageControlView(Window& window, ui::PageControl& pages, QWidget* host)
      : ControlView(window, pages), m_pages(pages), m_widget(new PageControlWidget(host)) {
    m_widget->setObjectName(toQt(pages.name()));
    m_widget->onUserSelect = [this](int i) {
      m_pages.userSelectPage(i);
      afterUser();
    };
  }
  QWidget* widget() const override { return m_widget; }
  // With the tab row hidden the tab bar cannot hold the focus, so the page control widget takes it
  // instead.
  QWidget* focusTarget() const override {
    return m_widget->tabRowShown() ? static_cast<QWidget*>(m_widget->tabBar()) : m_widget;
  }
  // Children other than tab sheets are ignored. syncOwn addresses pages by their index in the
  // model's pages(), so they need to be adopted in that same order.
  void adopt(ControlView& child) override {
    if (child.control().kind() != ui::Kind::TabSheet) return;
    m_widget->addPage(child.widget(), toQt(static_cast<ui::TabSheet&>(child.control()).caption()));
  }
  PageControlWidget* pageControl() const { return m_widget; }

 protected:
  void syncOwn(PropSet) override {
    const auto pages = m_pages.pages();
    for (std::size_t i = 0; i < pages.size(); ++i)
      m_widget->setPageCaption(static_cast<int>(i), toQt(pages[i]->caption()));
    // Another page shows: its controls are made first.
    if (m_widget->current() != m_pages.activePageIndex()) window().completeBuild();
    m_widget->setCurrent(m_pages.activePageIndex());
  }
  // With false, applyLook still sets the palette but leaves the widget's autoFillBackground as it
  // was.
  bool fillsBackground() const override { return false; }

 private:
  ui::PageControl& m_pages;
  // The Qt parent owns the widget; the QPointer turns null if that parent deletes it first.
  QPointer<PageControlWidget> m_widget;
};

// A page: its place is its page control's inset, and only the active page shows.
class TabSheetView final : public ControlView {
 public:
  TabSheetView(Window& window, ui::TabSheet& page, QWidget* host)
      : ControlView(window, page), m_page(page), m_widget(new QWidget(host)) {
    m_widget->setObjectName(toQt(page.name()));
  }
  QWidget* widget() const override { return m_widget; }
  // The base version would set the page's geometry from the model's bounds at each Bounds sync and
  // so pull it out of the page control's inset.
  void place() override {}
  bool fillsBackground() const override { return false; }

 protected:
  // The caption is shown by the page control's widget, not by the page's own, so a change is
  // passed on to the parent's view under this page's index. If that view is not there yet, nothing
  // is lost: its own syncOwn writes all captions.
  void syncOwn(PropSet what) override {
    if (!(what & bit(ui::Prop::Caption))) return;
    auto* pages = dynamic_cast<ui::PageControl*>(m_page.parent());
    if (pages == nullptr) return;
    auto* view = dynamic_cast<PageControlView*>(window().viewFor(*pages));
    if (view == nullptr) return;
    const auto all = pages->pages();
    const auto it = std::find(all.begin(), all.end(), &m_page);
    if (it != all.end())
      view->pageControl()->setPageCaption(static_cast<int>(it - all.begin()),
                                          toQt(m_page.caption()));
  }

 private:
  ui::TabSheet& m_page;
  QPointer<QWidget> m_widget;
};

class GroupBoxView final : public ControlView {
 public:
  GroupBoxView(Window& window, ui::GroupBox& box, QWidget* host)
      : ControlView(window, box), m_box(box), m_widget(new GroupBoxWidget(host)) {
    m_widget->setObjectName(toQt(box.name()));
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet) override { m_widget->setTitle(toQt(m_box.caption())); }
  bool fillsBackground() const override { return false; }

 private:
  ui::GroupBox& m_box;
  QPointer<QGroupBox> m_widget;
};

// The tool bar is a plain strip; its buttons sit at their own bounds.
class ToolBarView final : public ControlView {
 public:
  ToolBarView(Window& window, ui::ToolBar& bar, QWidget* host)
      : ControlView(window, bar), m_widget(new QFrame(host)) {
    m_widget->setObjectName(toQt(bar.name()));
    m_widget->setFrameShape(QFrame::NoFrame);
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  // Look, bounds, enabled state and visibility are already handled by ControlView::sync.
  void syncOwn(PropSet) override {}

 private:
  QPointer<QFrame> m_widget;
};

// The status bar lies along the bottom of its parent at the parent's full width, whatever
// the parent's size; its panels are sunken boxes of their widths, the last one reaching to
// the right end.
class StatusBarView final : public ControlView {
 public:
  StatusBarView(Window& window, ui::StatusBar& bar, QWidget* host)
      : ControlView(window, bar), m_bar(bar), m_widget(new QWidget(host)) {
    m_widget->setObjectName(toQt(bar.name()));
  }
  QWidget* widget() const override { return m_widget; }

  // Only the height is taken from the model, with 19 when it is zero or less: in a 400 by 300
  // parent that gives a bar at y 281, 400 wide. The result depends on the parent's present size,
  // so this has to run again after the parent is resized.
  void place() override {
    const QWidget* parent = m_widget->parentWidget();
    const int height = m_bar.bounds().height > 0 ? m_bar.bounds().height : 19;
    m_widget->setGeometry(0, parent->height() - height, parent->width(), height);
    arrange();
  }

 protected:
  // Labels match panels by position, so the count is evened out at the end of the list before the
  // texts are set. The arranging comes last because each label's font depends on its text.
  void syncOwn(PropSet) override {
    const auto& panels = m_bar.panels();
    while (m_panels.size() > panels.size()) {
      discardWidget(m_panels.back());
      m_panels.pop_back();
    }
    while (m_panels.size() < panels.size()) {
      auto* label = new QLabel(m_widget);
      label->setObjectName(toQt(m_bar.name()) + QStringLiteral("Panel") +
                           QString::number(m_panels.size()));
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      // By default QLabel guesses the format and would render text that looks like markup as rich
      // text.
      label->setTextFormat(Qt::PlainText);
      label->setIndent(kPanelIndent);
      // A child added to a parent that is already visible stays hidden until it is shown
      // explicitly.
      label->show();
      m_panels.push_back(label);
    }
    for (std::size_t i = 0; i < panels.size(); ++i) m_panels[i]->setText(toQt(panels[i].text));
    arrange();
  }
  bool fillsBackground() const override { return false; }

 private:
  // A panel is its designed width less a one-pixel gap to the next. A text that would not
  // fit its panel ("Автор: Kruv" in 60 pixels) is drawn narrower, never cut.
  void arrange() {
    const auto& panels = m_bar.panels();
    int left = 0;
    // Both sizes are checked because ControlView::sync calls place() before syncOwn, so this can
    // run while the labels do not yet match the panels.
    for (std::size_t i = 0; i < m_panels.size() && i < panels.size(); ++i) {
      QLabel* label = m_panels[i];
      const bool last = i + 1 == panels.size();
      // With panels of 60 and 100 in a bar 300 wide, the first label is 59 wide at 0 and the last
      // is 239 wide at 60, its own width of 100 being ignored. The lower limit of 0 covers a bar
      // narrower than the panels before the last.
      const int width = last ? std::max(0, m_widget->width() - left) : panels[i].width;
      label->setGeometry(left, 2, std::max(0, width - 1), std::max(0, m_widget->height() - 2));
      // Fitting starts from the bar's font, not the label's, so an earlier narrowing does not add
      // up and the text widens again when there is room. It must follow setGeometry, which
      // determines contentsRect, and it subtracts the same indent the label was given.
      const QFont font =
          fittedFont(m_widget->font(), label->text(), label->contentsRect().width() - kPanelIndent);
      if (label->font() != font) label->setFont(font);
      left += panels[i].width;
    }
  }

  static constexpr int kPanelIndent = 1;

  ui::StatusBar& m_bar;
  QPointer<QWidget> m_widget;
  std::vector<QPointer<QLabel>> m_panels;
};

}  // namespace

// Returns null for a kind not handled here, which lets makeView go on to makePlainView. The casts
// are unchecked and rely on kind() matching the control's actual class.
std::unique_ptr<ControlView> makeContainerView(Window& window, ui::Control& control,
                                               QWidget* host) {
  switch (control.kind()) {
    case ui::Kind::PageControl:
      return std::make_unique<PageControlView>(window, static_cast<ui::PageControl&>(control),
                                               host);
    case ui::Kind::TabSheet:
      return std::make_unique<TabSheetView>(window, static_cast<ui::TabSheet&>(control), host);
    case ui::Kind::GroupBox:
      return std::make_unique<GroupBoxView>(window, static_cast<ui::GroupBox&>(control), host);
    case ui::Kind::ToolBar:
      return std::make_unique<ToolBarView>(window, static_cast<ui::ToolBar&>(control), host);
    case ui::Kind::StatusBar:
      return std::make_unique<StatusBarView>(window, static_cast<ui::StatusBar&>(control), host);
    default:
      return nullptr;
  }
}

}  // namespace ui::qt
