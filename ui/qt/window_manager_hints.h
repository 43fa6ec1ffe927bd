#pragma once

class QWidget;

namespace ui::qt {

// Tells an X11 window manager that a top-level window has a fixed border: it may be moved,
// minimised, maximised and closed, but offers no resize handles and no resize action.
// Qt itself always asks for resizing unless the size is fixed outright, which would also
// rule out maximising. Does nothing on other platforms.
void offerFixedBorder(QWidget& window);

}  // namespace ui::qt
