#pragma once

#include <string>

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace ui::qt {

// The program's drawings, compiled in as resources and named by key ("people", "tick",
// ...); the model's pictures and image lists refer to them by these keys. An empty or
// unknown key is no picture (a null pixmap).

// The drawing's own size (empty for no picture).
QSize drawingSize(const std::string& key);
// The drawing rendered at the given size.
QPixmap drawing(const std::string& key, QSize size);
// The drawing as an icon at its own size.
QIcon drawingIcon(const std::string& key);
// The program's icon, a small phone book, at the usual icon sizes.
QIcon appIcon();

}  // namespace ui::qt
