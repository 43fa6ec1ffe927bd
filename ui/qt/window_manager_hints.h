#pragma once

class QWidget;

namespace ui::qt {

// Tells an X11 window manager that a top-level window has a fixed border: a frame without
// resize handles, with the buttons to minimise, maximise and close. The resize function
// itself stays offered: most window managers (Openbox, GNOME's, KDE's) take maximising away
// from a window that may not be resized, and the window must stay maximisable. Where a
// manager still lets the user drag a size, the window springs back to its designed one.
// Does nothing on other platforms.
void offerFixedBorder(QWidget& window);

}  // namespace ui::qt
