// Views of the pressable controls: button, tool button and check box. A press reaches
// the model as the control's userClick; the model decides what follows (a check box's
// new state included), and the widget is brought back in step afterwards.

#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <functional>

#include "accessibility.h"
#include "keys.h"
#include "ui/qt/control_view.h"
#include "ui/qt/drawings.h"
#include "ui/qt/window.h"

namespace ui::qt {

namespace {

// A push button that is also pressed by Enter while it has the focus (Space it already
// handles itself).
class PushButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;
  std::function<void()> onEnter;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onEnter) {
      onEnter();
      return;
    }
    QPushButton::keyPressEvent(e);
  }
};

class ButtonView final : public ControlView {
 public:
  ButtonView(Window& window, ui::Button& button, QWidget* host)
      : ControlView(window, button), m_button(button), m_widget(new PushButton(host)) {
    m_widget->setObjectName(toQt(button.name()));
    m_widget->setAutoDefault(false);
    QObject::connect(m_widget, &QPushButton::clicked, m_widget, [this] { press(); });
    m_widget->onEnter = [this] { press(); };
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet) override {
    QSignalBlocker block(m_widget);
    m_widget->setText(toQt(m_button.caption()));
    // A button whose caption changes with its command is named after the command.
    if (const QString name = accessibleNameFor(m_button); !name.isEmpty())
      m_widget->setAccessibleName(name);
  }

 private:
  void press() {
    m_button.userClick();
    afterUser();
  }

  ui::Button& m_button;
  QPointer<PushButton> m_widget;
};

// A tool button shows its image from the window's image list only, with no caption, and it
// never takes the keyboard focus: its command's keys press it instead, and its tool tip
// names the command and those keys. A separator is an empty gap.
class ToolButtonView final : public ControlView {
 public:
  ToolButtonView(Window& window, ui::ToolButton& button, QWidget* host)
      : ControlView(window, button), m_button(button) {
    if (button.style() == ui::ToolButtonStyle::Separator) {
      m_widget = new QWidget(host);
    } else {
      auto* tool = new QToolButton(host);
      tool->setAutoRaise(true);
      tool->setFocusPolicy(Qt::NoFocus);
      tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
      tool->setIconSize(QSize(16, 16));
      QObject::connect(tool, &QToolButton::clicked, tool, [this] {
        m_button.userClick();
        afterUser();
      });
      m_tool = tool;
      m_widget = tool;
    }
    m_widget->setObjectName(toQt(button.name()));
    if (m_tool != nullptr && !button.keys().empty()) {
      QStringList keys;
      for (const ui::KeyChord& k : button.keys()) keys.push_back(keyText(k));
      m_tool->setToolTip(accessibleNameFor(button) + QStringLiteral(" (") +
                         keys.join(QStringLiteral(", ")) + QStringLiteral(")"));
    }
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet) override {
    if (m_tool == nullptr) return;
    const ui::ImageList* images = window().imageList();
    const int i = m_button.imageIndex();
    std::string key;
    if (images != nullptr && i >= 0 && i < static_cast<int>(images->images.size()))
      key = images->images[static_cast<std::size_t>(i)];
    if (key != m_imageKey) {
      m_imageKey = key;
      m_tool->setIcon(drawingIcon(key));
    }
  }
  bool fillsBackground() const override { return false; }

 private:
  ui::ToolButton& m_button;
  QPointer<QWidget> m_widget;
  QPointer<QToolButton> m_tool;
  std::string m_imageKey;
};

class CheckBoxView final : public ControlView {
 public:
  CheckBoxView(Window& window, ui::CheckBox& box, QWidget* host)
      : ControlView(window, box), m_box(box), m_widget(new QCheckBox(host)) {
    m_widget->setObjectName(toQt(box.name()));
    QObject::connect(m_widget, &QCheckBox::clicked, m_widget, [this] {
      m_box.userClick();
      afterUser();
    });
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet) override {
    QSignalBlocker block(m_widget);
    m_widget->setText(toQt(m_box.caption()));
    m_widget->setChecked(m_box.checked());
    fitMarkedButton(*m_widget, controlFont(m_box.look()));
  }

 private:
  ui::CheckBox& m_box;
  QPointer<QCheckBox> m_widget;
};

}  // namespace

std::unique_ptr<ControlView> makeButtonView(Window& window, ui::Control& control, QWidget* host) {
  switch (control.kind()) {
    case ui::Kind::Button:
      return std::make_unique<ButtonView>(window, static_cast<ui::Button&>(control), host);
    case ui::Kind::ToolButton:
      return std::make_unique<ToolButtonView>(window, static_cast<ui::ToolButton&>(control), host);
    case ui::Kind::CheckBox:
      return std::make_unique<CheckBoxView>(window, static_cast<ui::CheckBox&>(control), host);
    default:
      return nullptr;
  }
}

}  // namespace ui::qt
