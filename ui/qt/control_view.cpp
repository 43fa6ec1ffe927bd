#include "ui/qt/control_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "ui/qt/window.h"

namespace ui::qt {

namespace {

// "MS Sans Serif" is not there on this platform. Liberation Sans has Cyrillic and is about
// as narrow, so the designed widths still hold their texts; DejaVu Sans stands in for it
// (the texts that would not fit it are drawn narrower: fittedFont).
const QStringList kFaces = {"Liberation Sans", "DejaVu Sans"};
constexpr int kNarrowest = 80;  // per cent of the face's own width

int widestLine(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

QColor colorOf(ui::ColorRole role) {
  const QPalette app = QApplication::palette();
  switch (role) {
    case ui::ColorRole::ButtonFace:
      return app.color(QPalette::Window);
    case ui::ColorRole::Highlight:
      return app.color(QPalette::Highlight);
    case ui::ColorRole::Window:
      return app.color(QPalette::Base);
    case ui::ColorRole::LinkBlue:
      return QColor(0, 0, 255);
    case ui::ColorRole::Default:
      break;
  }
  return {};
}

}  // namespace

QString toQt(const std::string& s) { return QString::fromStdString(s); }
std::string fromQt(const QString& s) { return s.toStdString(); }

void discardWidget(QWidget* widget) {
  if (widget == nullptr) return;
  widget->hide();
  widget->deleteLater();
}

QFont controlFont(const ui::Look& look) {
  QFont font;
  font.setFamilies(kFaces);
  font.setPixelSize(look.fontPx > 0 ? look.fontPx : 11);
  font.setBold(look.bold);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont fittedFont(QFont font, const QString& text, int room) {
  const int needed = widestLine(font, text);
  if (needed <= room || room <= 0) return font;
  // Hinting rounds each glyph's advance, so the width is not quite proportional to the
  // stretch: from the proportional guess, one per cent narrower at a time.
  int stretch = std::max(kNarrowest, 100 * room / needed);
  font.setStretch(stretch);
  while (stretch > kNarrowest && widestLine(font, text) > room) font.setStretch(--stretch);
  return font;
}

void fitMarkedButton(QAbstractButton& button, const QFont& base) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  const auto contents = qobject_cast<QRadioButton*>(&button) != nullptr
                            ? QStyle::SE_RadioButtonContents
                            : QStyle::SE_CheckBoxContents;
  const int room = button.style()->subElementRect(contents, &option, &button).width();
  const QFont font = fittedFont(base, button.text(), room);
  if (button.font() != font) button.setFont(font);
}

ControlView::ControlView(Window& window, ui::Control& control)
    : m_window(window), m_control(control) {}

void ControlView::sync(PropSet what) {
  if (what == 0) return;
  QWidget* w = widget();
  if (what & bit(ui::Prop::Look)) applyLook();
  if (what & bit(ui::Prop::Bounds)) place();
  if (what & bit(ui::Prop::Enabled)) w->setEnabled(m_control.enabled());
  // A page's visibility is its page control's business (only the active page shows).
  if ((what & bit(ui::Prop::Visible)) && m_control.kind() != ui::Kind::TabSheet)
    w->setVisible(m_control.visible());
  syncOwn(what);
}

void ControlView::place() {
  const ui::Bounds& b = m_control.bounds();
  widget()->setGeometry(b.left, b.top, b.width, b.height);
}

void ControlView::applyLook() {
  const ui::Look& look = m_control.look();
  QWidget* w = widget();
  // A widget that already shows the look's font by inheritance keeps inheriting it: setting
  // it anyway tells the widget and every widget under it of a font change, and a combo box
  // answers that by building its drop-down list. Looks are fixed by the design, so what a
  // widget inherits never changes under it.
  const QFont font = controlFont(look);
  if (w->testAttribute(Qt::WA_SetFont) || w->font() != font) w->setFont(font);

  QPalette palette;
  const QColor background = colorOf(look.background);
  if (background.isValid()) {
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Button, background);
  }
  const QColor text = colorOf(look.fontColor);
  if (text.isValid()) {
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
  }
  w->setPalette(palette);
  if (fillsBackground()) w->setAutoFillBackground(background.isValid());

  if (look.handCursor)
    w->setCursor(Qt::PointingHandCursor);
  else
    w->unsetCursor();
  applyBorder(look.border);
  applyAlignment(look.centered);
}

void ControlView::afterUser() {
  if (markDirty(kUserProps)) {
    // Not queued yet: sync this one at once, then whatever the action changed.
    sync(takeDirty());
  }
  m_window.syncPending();
}

std::unique_ptr<ControlView> makeView(Window& window, ui::Control& control, QWidget* host) {
  if (auto v = makeTextView(window, control, host)) return v;
  if (auto v = makeListView(window, control, host)) return v;
  if (auto v = makeButtonView(window, control, host)) return v;
  if (auto v = makeContainerView(window, control, host)) return v;
  return makePlainView(window, control, host);
}

}  // namespace ui::qt
