#pragma once

#include <QKeyEvent>
#include <QKeySequence>
#include <functional>

#include "ui/controls.h"

namespace ui::qt {

// The key code the model's key handlers expect (the usual virtual-key numbers: Enter 13,
// Delete 46, 'A' 65, ...) for a pressed key; 0 for a key that has none.
int virtualKey(const QKeyEvent& event);

ui::ShiftState shiftState(Qt::KeyboardModifiers modifiers);

// The key and modifiers of a key press, as the model's commands are keyed.
ui::KeyChord chordOf(const QKeyEvent& event);

// How a command's key is written for the user ("Ctrl+N"), in the platform's own way.
QString keyText(const ui::KeyChord& chord);

// A widget whose key presses are offered to `onKey` first.
template <class Base>
class KeyedWidget : public Base {
 public:
  using Base::Base;
  // Returns true when the key is dealt with and the widget must not apply it.
  std::function<bool(QKeyEvent*)> onKey;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (onKey && onKey(e)) return;
    Base::keyPressEvent(e);
  }
};

}  // namespace ui::qt
