#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Form;

// The exact kind of a component. Code that walks the window selects components by this
// value, never by class ancestry, so e.g. a memo is not an edit field.
enum class Kind {
  PageControl,
  TabSheet,
  ToolBar,
  ToolButton,
  ListBox,
  ComboBox,
  Edit,
  Memo,
  Button,
  GroupBox,
  Label,
  CheckBox,
  RadioGroup,
  TreeView,
  Image,
  StatusBar,
  DBNavigator,
  DBGrid,
  RichEdit,
  HotKey,
  TrackBar,
  StringGrid,
  StaticText,
  Bevel,
  OpenDialog,
  ImageList,
};

// The toolkit class name of a kind ("TEdit", "TComboBox", ...).
std::string_view className(Kind kind);

// What changed in a component; the view repaints from it. Never raises logic.
enum class Prop {
  Text,
  Caption,
  Items,
  ItemIndex,
  Selection,
  Enabled,
  Visible,
  ReadOnly,
  Style,
  Checked,
  Bounds,
  Nodes,
  ActivePage,
  Look,
};

struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Bounds&) const = default;
};

// One component of a window: a name, an exact kind, a parent and the index at which the
// window created it. Components are owned by the window (as its members), register
// themselves with it on construction and can be neither copied nor moved, since event
// callbacks capture them.
class Component {
 public:
  Component(Form& form, Component* parent, std::string name, Kind kind);
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const std::string& name() const { return m_name; }
  Kind kind() const { return m_kind; }
  Component* parent() const { return m_parent; }
  int index() const { return m_index; }
  Form& form() const { return m_form; }
  const std::vector<Component*>& children() const { return m_children; }

  // Visual controls derive from Control; the non-visual dialog and image list do not.
  virtual bool isControl() const { return false; }

 protected:
  // Tells the view that `what` changed. noexcept: repainting never fails the logic.
  void changed(Prop what) noexcept;

 private:
  Form& m_form;
  Component* m_parent;
  std::string m_name;
  Kind m_kind;
  int m_index;
  std::vector<Component*> m_children;
};

}  // namespace ui
