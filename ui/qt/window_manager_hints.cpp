/*
 * Publishes the frame a window wants as a single X11 property, replacing any earlier value, and
 * leaves the window manager to act on it.
 */
#include "window_manager_hints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ui::qt {

namespace {

// The Motif window-manager hints, which X11 window managers read for the functions and
// decorations a window wants.
constexpr std::uint32_t kHintsFunctions = 1u << 0;
constexpr std::uint32_t kHintsDecorations = 1u << 1;
constexpr std::uint32_t kFuncResize = 1u << 1;
constexpr std::uint32_t kFuncMove = 1u << 2;
constexpr std::uint32_t kFuncMinimize = 1u << 3;
constexpr std::uint32_t kFuncMaximize = 1u << 4;
constexpr std::uint32_t kFuncClose = 1u << 5;
// Decoration bits are numbered apart from the function bits: here bit 2 means resize handles, and
// its absence is what asks for a fixed border.
constexpr std::uint32_t kDecorBorder = 1u << 1;
constexpr std::uint32_t kDecorTitle = 1u << 3;
constexpr std::uint32_t kDecorMenu = 1u << 4;
constexpr std::uint32_t kDecorMinimize = 1u << 5;
constexpr std::uint32_t kDecorMaximize = 1u << 6;

}  // namespace

void offerFixedBorder(QWidget& window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  // The interface is null when Qt runs on another platform plugin, such as Wayland.
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  constexpr const char* kName = "_MOTIF_WM_HINTS";
  // Waits for a server round trip; the 0 has the atom created if it doesn't exist yet.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(kName)), kName),
      nullptr);
  if (atom == nullptr) return;
  // Flags come first: 1 | 2 = 3 marks only the next two fields as valid, so the trailing zeros are
  // ignored.
  const std::uint32_t hints[5] = {
      kHintsFunctions | kHintsDecorations,
      kFuncResize | kFuncMove | kFuncMinimize | kFuncMaximize | kFuncClose,
      kDecorBorder | kDecorTitle | kDecorMenu | kDecorMinimize | kDecorMaximize,
      0,
      0,
  };
  // winId() creates the native window if there is none yet.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      atom->atom, atom->atom, 32, 5, hints);
  // xcb queues requests, so without a flush the change could sit unsent.
  xcb_flush(connection);
  std::free(atom);
}

}  // namespace ui::qt
