#pragma once

#include <QGroupBox>

namespace ui::qt {

// A group box drawn as the toolkit the window was designed for draws one: the frame line
// runs through the middle of the caption, which sits on it near the left end. The designed
// first rows (16 pixels down) then lie clear of the line, where a style that puts the
// caption above the frame would run the line right along their top edge.
class GroupBoxWidget final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

  // Where the frame line runs: half the caption's height down.
  int frameTop() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui::qt
