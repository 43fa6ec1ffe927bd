#include "ui/qt/group_box_widget.h"

#include <qdrawutil.h>

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace ui::qt {

namespace {

// The caption's distance from the box's left edge, and the gap left in the line on either
// side of it.
constexpr int kCaptionLeft = 8;
constexpr int kCaptionGap = 2;

}  // namespace

int GroupBoxWidget::frameTop() const { return QFontMetrics(font()).height() / 2; }

void GroupBoxWidget::paintEvent(QPaintEvent*) {
  // An etched line: a dark line with a light one just inside and below it. (The style's own
  // group-box frame would move itself down below the caption.)
  QPainter painter(this);
  qDrawShadeRect(&painter, rect().adjusted(0, frameTop(), 0, 0), palette(), true, 1, 0);

  if (title().isEmpty()) return;
  const QFontMetrics metrics(font());
  const QRect caption(kCaptionLeft, 0, metrics.horizontalAdvance(title()) + 2 * kCaptionGap,
                      metrics.height());
  painter.fillRect(caption, palette().brush(backgroundRole()));
  style()->drawItemText(&painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                        isEnabled(), title(), foregroundRole());
}

}  // namespace ui::qt
