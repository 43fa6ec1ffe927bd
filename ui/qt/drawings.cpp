#include "ui/qt/drawings.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <cmath>
#include <map>
#include <tuple>

namespace ui::qt {

namespace {

QString pathOf(const std::string& key) {
  return QStringLiteral(":/drawings/") + QString::fromStdString(key) + QStringLiteral(".svg");
}

bool exists(const std::string& key) { return !key.empty() && QFile::exists(pathOf(key)); }

QPixmap render(QSvgRenderer& renderer, QSize size, qreal scale) {
  if (size.isEmpty()) return {};
  if (scale <= 0) scale = 1.0;
  const QSize pixels(static_cast<int>(std::ceil(size.width() * scale)),
                     static_cast<int>(std::ceil(size.height() * scale)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
  painter.end();
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(scale);
  return pixmap;
}

// An icon drawn from its drawing at whatever size and pixel ratio it is shown at, so a tool
// button on a screen scaled by two gets a picture rendered at twice the pixels rather than
// one blown up. A disabled icon is the style's greyed form of the same rendering.
class DrawingIconEngine final : public QIconEngine {
 public:
  explicit DrawingIconEngine(std::string key) : m_key(std::move(key)) {}

  QIconEngine* clone() const override { return new DrawingIconEngine(m_key); }
  QString key() const override { return QStringLiteral("phonebook-drawing"); }
  bool isNull() override { return !exists(m_key); }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  // The sizes a window manager or a theme asks for; any other is drawn as well.
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) sizes.push_back(QSize(side, side));
    return sizes;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal scale = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  // QIcon asks for the size in device pixels (the shown size times the scale).
  // The small renderings are kept: a tool button asks for its picture at every repaint.
  // The large ones that a window manager asks for once are not.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    if (scale <= 0) scale = 1.0;
    const auto key = std::make_tuple(size.width(), size.height(), static_cast<int>(mode), scale);
    if (const auto it = m_rendered.find(key); it != m_rendered.end()) return it->second;
    QPixmap pixmap = drawing(m_key, size / scale, scale);
    if (mode == QIcon::Disabled || mode == QIcon::Selected) {
      QStyleOption option;
      option.palette = QApplication::palette();
      const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
      if (!generated.isNull()) {
        pixmap = generated;
        pixmap.setDevicePixelRatio(scale);
      }
    }
    if (size.width() <= kKeptSide && size.height() <= kKeptSide) m_rendered.emplace(key, pixmap);
    return pixmap;
  }

 private:
  static constexpr int kKeptSide = 64;
  std::string m_key;
  std::map<std::tuple<int, int, int, qreal>, QPixmap> m_rendered;
};

}  // namespace

// Rendered with the SVG library directly rather than through an icon plugin, so the
// program needs nothing beside its executable.
QPixmap drawing(const std::string& key, QSize size, qreal scale) {
  if (!exists(key) || size.isEmpty()) return {};
  QSvgRenderer renderer(pathOf(key));
  return render(renderer, size, scale);
}

// One reading of the drawing gives both its size and its picture.
QPixmap drawing(const std::string& key, qreal scale) {
  if (!exists(key)) return {};
  QSvgRenderer renderer(pathOf(key));
  return render(renderer, renderer.defaultSize(), scale);
}

QIcon drawingIcon(const std::string& key) {
  if (!exists(key)) return {};
  return QIcon(new DrawingIconEngine(key));
}

QIcon appIcon() { return drawingIcon("app-icon"); }

}  // namespace ui::qt
