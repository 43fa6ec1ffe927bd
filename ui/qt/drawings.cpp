#include "ui/qt/drawings.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace ui::qt {

namespace {

QString pathOf(const std::string& key) {
  return QStringLiteral(":/drawings/") + QString::fromStdString(key) + QStringLiteral(".svg");
}

bool exists(const std::string& key) { return !key.empty() && QFile::exists(pathOf(key)); }

}  // namespace

QSize drawingSize(const std::string& key) {
  if (!exists(key)) return {};
  QSvgRenderer renderer(pathOf(key));
  return renderer.defaultSize();
}

// Rendered with the SVG library directly rather than through an icon plugin, so the
// program needs nothing beside its executable.
QPixmap drawing(const std::string& key, QSize size) {
  if (!exists(key) || size.isEmpty()) return {};
  QSvgRenderer renderer(pathOf(key));
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  painter.end();
  return QPixmap::fromImage(image);
}

QIcon drawingIcon(const std::string& key) {
  const QPixmap pixmap = drawing(key, drawingSize(key));
  return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

QIcon appIcon() {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64})
    if (QPixmap p = drawing("app-icon", QSize(side, side)); !p.isNull()) icon.addPixmap(p);
  return icon;
}

}  // namespace ui::qt
