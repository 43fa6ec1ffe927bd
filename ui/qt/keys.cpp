/*
 * Translates between Qt key events and the model's key chords, which pair a virtual-key number
 * with the Shift, Ctrl and Alt state. An incoming event goes through virtualKeyOf and shiftState
 * to become a chord. keyText goes the other way, searching the same table backwards for a Qt key
 * and letting QKeySequence write the text. A key with no counterpart becomes 0 in either
 * direction.
 */
#include "keys.h"

namespace ui::qt {

namespace {

int virtualKeyOf(int key) {
  // Offsets within a range carry over, so F5 gives 112 + 4 = 116, while F13 falls through to 0.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 112 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return 8;
    // Qt reports Shift+Tab as Backtab; both give 9, and the chord's shift flag tells them apart.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Alt:
      return 18;
    case Qt::Key_Pause:
      return 19;
    case Qt::Key_CapsLock:
      return 20;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    default:
      break;
  }
  return 0;
}

// The Qt key of a virtual-key number; the keys a name can be written for are few, so the
// one table above is searched.
int qtKeyOf(int virtualKey) {
  // Where two Qt keys share a number, the listed one wins: 13 comes back as Return, not Enter.
  // Shift, Control, Alt and CapsLock are not listed, so their numbers end at 0.
  for (int key :
       {Qt::Key_Backspace, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Pause, Qt::Key_Escape,
        Qt::Key_Space, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_Left,
        Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Insert, Qt::Key_Delete})
    if (virtualKeyOf(key) == virtualKey) return key;
  for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key)
    if (virtualKeyOf(key) == virtualKey) return key;
  for (int key = Qt::Key_0; key <= Qt::Key_9; ++key)
    if (virtualKeyOf(key) == virtualKey) return key;
  for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key)
    if (virtualKeyOf(key) == virtualKey) return key;
  return 0;
}

}  // namespace

int virtualKey(const QKeyEvent& event) { return virtualKeyOf(event.key()); }

ui::KeyChord chordOf(const QKeyEvent& event) {
  return {virtualKey(event), shiftState(event.modifiers())};
}

QString keyText(const ui::KeyChord& chord) {
  Qt::KeyboardModifiers modifiers;
  modifiers.setFlag(Qt::ShiftModifier, chord.shift.shift);
  modifiers.setFlag(Qt::ControlModifier, chord.shift.ctrl);
  modifiers.setFlag(Qt::AltModifier, chord.shift.alt);
  return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(qtKeyOf(chord.key))))
      .toString(QKeySequence::NativeText);
}

ui::ShiftState shiftState(Qt::KeyboardModifiers modifiers) {
  // Filled by position, so the order must match the struct's fields. Other modifiers are dropped:
  // a keypad digit makes the same chord as one in the main row.
  return {modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier),
          modifiers.testFlag(Qt::AltModifier)};
}

}  // namespace ui::qt
