#pragma once

#include <QKeyEvent>

#include "ui/controls.h"

namespace ui::qt {

// The key code the model's key handlers expect (the usual virtual-key numbers: Enter 13,
// Delete 46, 'A' 65, ...) for a pressed key; 0 for a key that has none.
int virtualKey(const QKeyEvent& event);

ui::ShiftState shiftState(Qt::KeyboardModifiers modifiers);

}  // namespace ui::qt
