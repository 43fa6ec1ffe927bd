#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <limits>
#include <memory>

#include "ui/component.h"
#include "ui/controls.h"

namespace ui::qt {

class Window;

// A set of changed properties, one bit per ui::Prop.
using PropSet = unsigned;
constexpr PropSet bit(ui::Prop p) { return 1u << static_cast<unsigned>(p); }
constexpr PropSet kAllProps = ~0u;
// What the user's input can change in a widget by itself, ahead of the model: its text,
// its chosen item, highlight or check mark, the open page. Re-read after every action.
constexpr PropSet kUserProps = bit(ui::Prop::Text) | bit(ui::Prop::ItemIndex) |
                               bit(ui::Prop::Selection) | bit(ui::Prop::Checked) |
                               bit(ui::Prop::ActivePage);

// The adapter between one control of the model and the widget that shows it. The model
// owns the state; the view only copies it into the widget (with the widget's signals
// blocked, so a write from the program never comes back as user input) and sends the
// user's own input to the control's user-side calls. It never calls the logic otherwise.
class ControlView {
 public:
  ControlView(Window& window, ui::Control& control);
  virtual ~ControlView() = default;
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  ui::Control& control() const { return m_control; }
  Window& window() const { return m_window; }
  // The widget that shows the control; owned by its parent widget.
  virtual QWidget* widget() const = 0;
  // Where the widgets of the control's children go.
  virtual QWidget* childHost() const { return widget(); }
  // The widget that takes the keyboard focus for the control.
  virtual QWidget* focusTarget() const { return widget(); }
  // Gives the control the focus that the logic asked for (ui::Form::requestFocus).
  virtual void takeRequestedFocus() { focusTarget()->setFocus(Qt::OtherFocusReason); }
  // A child control's view has been made; containers that arrange their children (a page
  // control and its pages) take it here.
  virtual void adopt(ControlView& /*child*/) {}

  // Copies the model's state of the given properties into the widget.
  void sync(PropSet what);
  // Puts the widget where the model's bounds say; aligned controls follow their parent.
  virtual void place();

  // Bookkeeping of the window's coalesced repaint.
  PropSet takeDirty() {
    const PropSet d = m_dirty;
    m_dirty = 0;
    return d;
  }
  bool markDirty(PropSet what) {
    const bool first = m_dirty == 0;
    m_dirty |= what;
    return first;
  }

 protected:
  // The kind's own properties; the common ones (bounds, visibility, enabling, look) are
  // done by sync() before it.
  virtual void syncOwn(PropSet what) = 0;
  // Kinds that draw a border of their own switch it here.
  virtual void applyBorder(bool /*on*/) {}
  virtual void applyAlignment(bool /*centered*/) {}
  // Whether the widget fills its own background (labels and fields with a colour).
  virtual bool fillsBackground() const { return true; }

  // To be called after forwarding a user action: the model may have refused it or
  // changed other things, so the widget is brought back in step at once.
  void afterUser();

 private:
  void applyLook();

  Window& m_window;
  ui::Control& m_control;
  PropSet m_dirty = 0;
};

// A line edit's length limit that limits nothing: the window lets any field hold any text
// (Qt's own limit, 32767 characters, would cut a longer text and, differing from the
// control's, make the view rewrite the field at every refresh).
inline constexpr int kNoLengthLimit = std::numeric_limits<int>::max();

// Takes away a widget that the model no longer has (a radio item, a status panel): hidden at
// once, deleted on the next turn of the event loop. A sync can run inside that very widget's
// own click or key handling, when the user's pick makes a handler rebuild the items.
void discardWidget(QWidget* widget);

// Turns model text into widget text and back.
QString toQt(const std::string& s);
std::string fromQt(const QString& s);

// The font every control uses unless its look says otherwise: a face that carries
// Cyrillic, at the pixel size and weight of the look.
QFont controlFont(const ui::Look& look);

// `font` drawn narrower, when it must be, so that `text` (each of its lines) fits `room`
// pixels: the designed widths are measured for Liberation Sans, and the face that stands
// in for it on a machine without it (DejaVu Sans) is wider. A text that fits keeps the
// font as it is; a text that does not is narrowed no further than to 80 per cent, the
// narrowest a face still reads well at.
QFont fittedFont(QFont font, const QString& text, int room);
// Gives a check box or radio button the font `base`, fitted to the room its text has
// beside its mark at its present size.
void fitMarkedButton(QAbstractButton& button, const QFont& base);

// Makes the view for a control of any kind, its widget a child of `host`.
std::unique_ptr<ControlView> makeView(Window& window, ui::Control& control, QWidget* host);

// The factories of the view families (one source file each).
std::unique_ptr<ControlView> makeTextView(Window& window, ui::Control& control, QWidget* host);
std::unique_ptr<ControlView> makeListView(Window& window, ui::Control& control, QWidget* host);
std::unique_ptr<ControlView> makeButtonView(Window& window, ui::Control& control, QWidget* host);
std::unique_ptr<ControlView> makeContainerView(Window& window, ui::Control& control, QWidget* host);
std::unique_ptr<ControlView> makePlainView(Window& window, ui::Control& control, QWidget* host);

}  // namespace ui::qt
