#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <string>

namespace ui::qt {

// The program's drawings, compiled in as resources and named by key ("people", "tick",
// ...); the model's pictures and image lists refer to them by these keys. An empty or
// unknown key is no picture (a null pixmap).

// The drawing rendered at the given size (in device-independent pixels) for a screen of
// the given pixel ratio: `scale` times as many pixels, marked with that ratio.
QPixmap drawing(const std::string& key, QSize size, qreal scale = 1.0);
// The drawing rendered at its own size.
QPixmap drawing(const std::string& key, qreal scale);
// The drawing as an icon, rendered afresh at each size and pixel ratio it is shown at.
QIcon drawingIcon(const std::string& key);
// The program's icon, a small phone book.
QIcon appIcon();

}  // namespace ui::qt
