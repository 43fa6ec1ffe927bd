#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/failure.h"
#include "ui/component.h"
#include "ui/dialogs.h"

namespace ui {

class Control;
class ToolButton;
struct KeyChord;

// Receives the property-changed notices of a window's components. The view implements it;
// it only repaints and never calls back into the logic.
class FormObserver {
 public:
  virtual ~FormObserver() = default;
  virtual void changed(Component& component, Prop what) noexcept = 0;
  virtual void formChanged() noexcept {}
};

// A window: its name, caption, client size and place, its components in creation order,
// keyboard focus, and the failure boundary through which every user action enters.
class Form {
 public:
  Form(std::string name, Dialogs& dialogs);
  virtual ~Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& name() const { return m_name; }

  const std::string& caption() const { return m_caption; }
  void setCaption(std::string_view caption);
  const Bounds& clientBounds() const { return m_client; }
  void setClientBounds(Bounds b) { m_client = b; }

  // Components whose parent is the window itself, in creation order.
  const std::vector<Component*>& topLevel() const { return m_topLevel; }

  // Every component, in the order the window created it (the window itself not included).
  const std::vector<Component*>& components() const { return m_components; }
  int componentCount() const { return static_cast<int>(m_components.size()); }
  Component& component(int i) const { return *m_components.at(static_cast<std::size_t>(i)); }
  Component* findComponent(std::string_view name) const;

  Dialogs& dialogs() const { return m_dialogs; }
  void setObserver(FormObserver* observer) { m_observer = observer; }

  // The failure boundary: runs `action`; a failure abandons it where it arose and its text
  // is shown in the error box. The window keeps the state reached and goes on running.
  template <class F>
  void boundary(F&& action) noexcept;

  // The part of the client area that the window shows now, from its top-left corner: the
  // designed client size until the view says otherwise (a maximised window shows more).
  int shownWidth() const { return m_shownWidth < 0 ? m_client.width : m_shownWidth; }
  int shownHeight() const { return m_shownHeight < 0 ? m_client.height : m_shownHeight; }
  void setShownSize(int width, int height);
  // Whether any of the control lies in the shown part. Controls of the window itself may
  // lie beyond it (the developer panel right of the designed client area); controls
  // inside them go with them.
  bool onScreen(const Control& control) const;

  // Keyboard focus. Only reachable controls on screen take it, by the keyboard only those
  // with a tab stop; a click can focus any reachable control on screen.
  Control* focused() const { return m_focused; }
  bool setFocus(Control& control);
  // The logic moves the focus (the user is to type there next); the view takes the request
  // once and gives the control's widget the focus, an edit field's with its whole text
  // selected so that typing replaces it.
  bool requestFocus(Control& control);
  Control* takeFocusRequest() { return std::exchange(m_focusRequest, nullptr); }
  // The controls the Tab key visits, in order, as the window stands now.
  std::vector<Control*> tabCycle() const;
  // Tab (or Shift+Tab) pressed: focus moves to the next control of the cycle.
  void userTab(bool backward = false);

  // The tool button that `chord` presses now: one of whose keys it is and that a click
  // would reach (enabled, visible, on its open page); nullptr when there is none.
  ToolButton* commandFor(const KeyChord& chord) const;
  // A key pressed anywhere in the window: when it is a command's key, the command's button
  // is clicked, exactly as the mouse clicks it, and true is returned.
  bool userCommandKey(const KeyChord& chord);

  // For the components only: each registers itself when made and reports its property
  // changes here, which go on to the observer.
  void add(Component& component);
  void notify(Component& component, Prop what) noexcept;

 private:
  void showFailure(const char* text) noexcept;

  std::string m_name;
  Dialogs& m_dialogs;
  std::vector<Component*> m_topLevel;
  std::string m_caption;
  Bounds m_client;
  std::vector<Component*> m_components;
  FormObserver* m_observer = nullptr;
  Control* m_focused = nullptr;
  Control* m_focusRequest = nullptr;
  int m_shownWidth = -1;  // below 0: the designed client size
  int m_shownHeight = -1;
};

template <class F>
void Form::boundary(F&& action) noexcept {
  try {
    action();
  } catch (const std::exception& e) {
    // A change or save that runs out of memory takes back what it did: the file stays.
    showFailure(
        text::failureText(e, "Not enough memory to finish; the phone book's file is as it was"));
  } catch (...) {
    showFailure("Unknown error");
  }
}

}  // namespace ui
