#pragma once

#include <QComboBox>
#include <QString>
#include <vector>

#include "ui/controls.h"

namespace ui::qt {

class ControlView;
class Window;

// What assistive technology (a screen reader over AT-SPI) is told about the window's
// controls, beyond what the widgets say of themselves:
// - a name for each control that a user reaches but whose own text does not say what it
//   is for: the icon-only tool buttons, the "+", "-" and ">>" buttons and the data
//   navigator's sign buttons, the fields of the book page (which otherwise take their
//   group box's title), the lists and the tree;
// - each label that stands before a field is that field's buddy, so the field is named by
//   the label's text in whatever language the window shows;
// - a combo box is named by its value, as Qt names one on this platform, and labelled by
//   the label before it or, where the design has none, by the words of its row;
// - the items of a radio group are radio buttons, although they do not exclude each other
//   on their own (the model decides which one is chosen);
// - a page control whose tab row is cut off shows no tab row to assistive technology
//   either, so the pages' internal captions never reach it.
// Nothing here changes what the controls do.

// Puts the interfaces above in place. Run before any widget is made: a widget's interface
// is made, and kept, at the first change Qt reports of it, which may come while the
// window is being built.
void installAccessibleInterfaces();

// Names the window's controls and ties its labels to their fields. Run once for each set
// of views the window makes, after their widgets exist.
void describeControls(const std::vector<ControlView*>& made);

// The combo box shows a new value, or a new list: assistive technology is told of a
// changed value, and the box's parts keep their names.
void comboValueShown(QComboBox& combo);

// The name assistive technology gets for a control, empty when the control's own text
// or label names it. Buttons whose caption changes with their command get a name for
// each caption.
QString accessibleNameFor(const ui::Control& control);

}  // namespace ui::qt
