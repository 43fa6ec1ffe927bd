// Views of the simple controls: label, picture, static text, bevel, slider, data
// navigator, data grid and text grid.

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "ui/qt/control_view.h"
#include "ui/qt/drawings.h"
#include "ui/qt/window.h"

namespace ui::qt {

namespace {

// A label that reports left presses through onClick before QLabel handles them; other buttons go
// straight to QLabel.
class ClickLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onClick;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onClick) onClick();
    QLabel::mousePressEvent(e);
  }
};

// A label grows to its text when the text is wider or taller than its bounds, as an
// auto-sized label does, and never shrinks below them.
class LabelView final : public ControlView {
 public:
  // A press travels from the widget's onClick to the model's userClick, and afterUser follows once
  // the model has reacted. The callback captures the view, so the view must be alive whenever its
  // widget can still receive a press.
  LabelView(Window& window, ui::Label& label, QWidget* host)
      : ControlView(window, label), m_label(label), m_widget(new ClickLabel(host)) {
    m_widget->setObjectName(toQt(label.name()));
    // By default QLabel guesses the format from the text, and a caption that looks like markup
    // would lose its tags.
    m_widget->setTextFormat(Qt::PlainText);
    m_widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_widget->onClick = [this] {
      m_label.userClick();
      afterUser();
    };
  }
  QWidget* widget() const override { return m_widget; }
  // Each axis is decided on its own: bounds of 50 by 13 with a hint of 72 by 10 give 72 by 13. The
  // top-left corner stays at the designed place, so the label grows to the right and downwards.
  void place() override {
    const ui::Bounds& b = m_label.bounds();
    const QSize hint = m_widget->sizeHint();
    m_widget->setGeometry(b.left, b.top, std::max(b.width, hint.width()),
                          std::max(b.height, hint.height()));
  }

 protected:
  // The size hint depends on the text, so the new caption must be set before place() measures it.
  // An unchanged caption skips both steps unless the look has changed.
  void syncOwn(PropSet what) override {
    const QString text = toQt(m_label.caption());
    if (m_widget->text() != text) {
      m_widget->setText(text);
      place();
    } else if (what & bit(ui::Prop::Look)) {
      // A change of look can alter the size hint while the text stays the same.
      place();
    }
  }
  // Only the horizontal part varies; the text stays at the top either way.
  void applyAlignment(bool centered) override {
    m_widget->setAlignment((centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
  }

 private:
  // Held by reference and read on every sync, placement and click, so the control must outlive
  // this view.
  ui::Label& m_label;
  // The host owns the widget as its Qt parent. The pointer turns null if the host deletes the
  // widget first, instead of dangling.
  QPointer<ClickLabel> m_widget;
};

// A picture: its drawing stretched over the bounds, or at the drawing's own size in the
// top-left corner.
class ImageView final : public ControlView {
 public:
  ImageView(Window& window, ui::Image& image, QWidget* host)
      : ControlView(window, image), m_image(image), m_widget(new QLabel(host)) {
    m_widget->setObjectName(toQt(image.name()));
    m_widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  // Renders only when the picture's key, the stretch mode, the target size or the screen scale
  // differs from the last rendering, so syncs for other properties cost four comparisons.
  void syncOwn(PropSet) override {
    // A stretched picture fills its bounds; any other keeps the drawing's own size.
    const bool stretch = m_image.stretch();
    // An unstretched picture gets the invalid QSize(), so a change of its bounds does not count as
    // a new size and causes no new rendering.
    const QSize size = stretch ? QSize(m_image.bounds().width, m_image.bounds().height) : QSize();
    // Rendered for the screen's pixel ratio, so the picture is as sharp as the text on a
    // scaled screen.
    const qreal scale = m_widget->devicePixelRatioF();
    if (m_image.picture() == m_key && stretch == m_stretch && size == m_size && scale == m_scale)
      return;
    // The four values are stored together with the new pixmap; leaving one out would make the test
    // above compare against an older rendering.
    m_key = m_image.picture();
    m_stretch = stretch;
    m_size = size;
    m_scale = scale;
    m_widget->setPixmap(stretch ? drawing(m_key, size, scale) : drawing(m_key, scale));
  }
  bool fillsBackground() const override { return false; }

 private:
  ui::Image& m_image;
  QPointer<QLabel> m_widget;
  std::string m_key;
  bool m_stretch = false;
  QSize m_size;
  // Zero matches no real pixel ratio, so the first sync gets past the comparison even when the key
  // is empty and the picture is not stretched.
  qreal m_scale = 0;
};

// Unlike LabelView, this one does not override place(), so its geometry is not widened to fit the
// caption.
class StaticTextView final : public ControlView {
 public:
  StaticTextView(Window& window, ui::StaticText& text, QWidget* host)
      : ControlView(window, text), m_text(text), m_widget(new QLabel(host)) {
    m_widget->setObjectName(toQt(text.name()));
    m_widget->setTextFormat(Qt::PlainText);
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet) override { m_widget->setText(toQt(m_text.caption())); }
  // The sunken panel is QLabel's own frame, inherited from QFrame, so the border needs no extra
  // widget.
  void applyBorder(bool on) override {
    m_widget->setFrameStyle(on ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
  }
  void applyAlignment(bool centered) override {
    m_widget->setAlignment((centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
  }

 private:
  ui::StaticText& m_text;
  QPointer<QLabel> m_widget;
};

// A bevel is drawn as a sunken line along its longer side.
class BevelView final : public ControlView {
 public:
  BevelView(Window& window, ui::Bevel& bevel, QWidget* host)
      : ControlView(window, bevel), m_bevel(bevel), m_widget(new QFrame(host)) {
    m_widget->setObjectName(toQt(bevel.name()));
    m_widget->setFrameShadow(QFrame::Sunken);
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  // The direction is worked out again on each sync, since new bounds can make the other side the
  // longer one. A bevel of 100 by 2 becomes a horizontal line, 2 by 100 a vertical one, and a
  // square one counts as horizontal.
  void syncOwn(PropSet) override {
    const ui::Bounds& b = m_bevel.bounds();
    m_widget->setFrameShape(b.width >= b.height ? QFrame::HLine : QFrame::VLine);
  }
  bool fillsBackground() const override { return false; }

 private:
  ui::Bevel& m_bevel;
  QPointer<QFrame> m_widget;
};

// A slider whose value goes both ways: the user's moves reach the model through valueChanged, and
// the model's position comes back through syncOwn with that signal blocked.
class TrackBarView final : public ControlView {
 public:
  TrackBarView(Window& window, ui::TrackBar& bar, QWidget* host)
      : ControlView(window, bar), m_bar(bar), m_widget(new QSlider(Qt::Horizontal, host)) {
    m_widget->setObjectName(toQt(bar.name()));
    m_widget->setTickPosition(QSlider::TicksBelow);
    m_widget->setTickInterval(1);
    m_widget->setPageStep(2);
    // QSlider emits valueChanged for a change from any source, and with its default tracking also
    // while the handle is being dragged, so the model follows the drag step by step.
    QObject::connect(m_widget, &QSlider::valueChanged, m_widget, [this](int value) {
      m_bar.userSetPosition(value);
      afterUser();
    });
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet) override {
    // Both calls below can emit valueChanged. Narrowing the range to 0..5 with the slider at 8,
    // for instance, moves it to 5, which would reach the model as a choice of the user.
    QSignalBlocker block(m_widget);
    // The range goes first because setValue cuts its argument to the range in force: going from
    // 0..10 to 0..20 with position 15, the reverse order would leave the slider at 10.
    m_widget->setRange(m_bar.minimum, m_bar.maximum);
    m_widget->setValue(m_bar.position());
  }

 private:
  ui::TrackBar& m_bar;
  QPointer<QSlider> m_widget;
};

// The data navigator's buttons, side by side; with no data behind them all are disabled.
class DBNavigatorView final : public ControlView {
 public:
  DBNavigatorView(Window& window, ui::DBNavigator& nav, QWidget* host)
      : ControlView(window, nav), m_nav(nav), m_widget(new QWidget(host)) {
    m_widget->setObjectName(toQt(nav.name()));
  }
  QWidget* widget() const override { return m_widget; }
  // The buttons are laid out from the widget's current size, so arrange() has to follow the base
  // class's placement.
  void place() override {
    ControlView::place();
    arrange();
  }

 protected:
  void syncOwn(PropSet) override {
    // While the number of buttons matches the model's, the existing ones are kept and only laid
    // out again.
    if (m_buttons.size() != m_nav.buttons.size()) {
      for (QToolButton* b : m_buttons) discardWidget(b);
      m_buttons.clear();
      for (const std::string& name : m_nav.buttons) {
        auto* b = new QToolButton(m_widget);
        // The name joins the control's and the button's: "post" on a navigator called "nav"
        // becomes "nav_post".
        b->setObjectName(toQt(m_nav.name() + "_" + name));
        b->setText(glyph(name));
        b->setEnabled(false);
        b->setFocusPolicy(Qt::NoFocus);
        // Qt leaves a child hidden when it is added to a parent that is already visible, so a
        // button made in a later sync needs this call.
        b->show();
        m_buttons.push_back(b);
      }
    }
    arrange();
  }
  bool fillsBackground() const override { return false; }

 private:
  // The match is exact and case-sensitive; a name without a symbol here is shown as its own text.
  static QString glyph(const std::string& name) {
    if (name == "insert") return QStringLiteral("+");
    if (name == "delete") return QStringLiteral("\u2212");
    if (name == "post") return QStringLiteral("\u2713");
    if (name == "cancel") return QStringLiteral("\u2715");
    return toQt(name);
  }
  void arrange() {
    const int n = static_cast<int>(m_buttons.size());
    if (n == 0) return;
    const int w = m_widget->width();
    for (int i = 0; i < n; ++i) {
      // Both edges are computed from the full width, so rounding leaves no gap and the last button
      // ends at the right edge: a width of 100 with three buttons gives 33, 33 and 34.
      const int left = w * i / n;
      m_buttons[static_cast<std::size_t>(i)]->setGeometry(left, 0, w * (i + 1) / n - left,
                                                          m_widget->height());
    }
  }

  ui::DBNavigator& m_nav;
  QPointer<QWidget> m_widget;
  std::vector<QPointer<QToolButton>> m_buttons;
};

// Grids: the data grid has no data source and stays empty; the text grid shows its empty
// cells with the toolkit's default cell size. Neither takes the Tab key for itself.
QTableWidget* makeGrid(QWidget* host, const std::string& name) {
  // The host becomes the grid's Qt parent and so its owner; callers keep only a QPointer to it.
  auto* grid = new QTableWidget(host);
  grid->setObjectName(toQt(name));
  grid->setTabKeyNavigation(false);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->horizontalHeader()->setDefaultSectionSize(64);
  grid->verticalHeader()->setDefaultSectionSize(24);
  // A header does not let sections go below its minimum size, so this lower limit leaves room for
  // rows much flatter than the default 24.
  grid->verticalHeader()->setMinimumSectionSize(8);
  return grid;
}

// With no rows or columns there is nothing to follow in the model, so the view keeps no reference
// to its control and its sync does nothing.
class DBGridView final : public ControlView {
 public:
  DBGridView(Window& window, ui::DBGrid& grid, QWidget* host)
      : ControlView(window, grid), m_widget(makeGrid(host, grid.name())) {
    m_widget->setColumnCount(0);
    m_widget->setRowCount(0);
    m_widget->verticalHeader()->setFixedWidth(11);
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet) override {}

 private:
  QPointer<QTableWidget> m_widget;
};

class StringGridView final : public ControlView {
 public:
  StringGridView(Window& window, ui::StringGrid& grid, QWidget* host)
      : ControlView(window, grid), m_grid(grid), m_widget(makeGrid(host, grid.name())) {}
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet) override {
    QSignalBlocker block(m_widget);
    // A negative count in the model is shown as zero columns or rows.
    m_widget->setColumnCount(std::max(0, m_grid.colCount));
    m_widget->setRowCount(std::max(0, m_grid.rowCount));
    // The fixed rows and columns appear as Qt's headers, which are either there or not: a count of
    // 1 and a count of 3 both show a single header.
    m_widget->horizontalHeader()->setVisible(m_grid.fixedRows > 0);
    m_widget->verticalHeader()->setVisible(m_grid.fixedCols > 0);
  }

 private:
  ui::StringGrid& m_grid;
  QPointer<QTableWidget> m_widget;
};

}  // namespace

// The casts are unchecked, so kind() must name the control's real class. A kind not listed gives
// nullptr, which the caller has to expect. The caller owns the returned view, while the widget
// inside it belongs to the host.
std::unique_ptr<ControlView> makePlainView(Window& window, ui::Control& control, QWidget* host) {
  switch (control.kind()) {
    case ui::Kind::Label:
      return std::make_unique<LabelView>(window, static_cast<ui::Label&>(control), host);
    case ui::Kind::Image:
      return std::make_unique<ImageView>(window, static_cast<ui::Image&>(control), host);
    case ui::Kind::StaticText:
      return std::make_unique<StaticTextView>(window, static_cast<ui::StaticText&>(control), host);
    case ui::Kind::Bevel:
      return std::make_unique<BevelView>(window, static_cast<ui::Bevel&>(control), host);
    case ui::Kind::TrackBar:
      return std::make_unique<TrackBarView>(window, static_cast<ui::TrackBar&>(control), host);
    case ui::Kind::DBNavigator:
      return std::make_unique<DBNavigatorView>(window, static_cast<ui::DBNavigator&>(control),
                                               host);
    case ui::Kind::DBGrid:
      return std::make_unique<DBGridView>(window, static_cast<ui::DBGrid&>(control), host);
    case ui::Kind::StringGrid:
      return std::make_unique<StringGridView>(window, static_cast<ui::StringGrid&>(control), host);
    default:
      return nullptr;
  }
}

}  // namespace ui::qt
