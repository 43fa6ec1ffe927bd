#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/component.h"

// The headless controls of the window. Each kind keeps exactly the behaviours the logic
// relies on: which property writes raise which events, and which raise none. A write of a
// value equal to the current one does nothing at all.
//
// Two sides: the program's side (setText, setItemIndex, ...) and the user's side
// (userType, userPick, userClick, ...). A user action enters through the window's failure
// boundary and is refused when the control is disabled or hidden, and typing also when it
// is read-only (its key events still run), just as a real control refuses input then.
namespace ui {

class Control;
using NotifyEvent = std::function<void(Component& sender)>;
// Key codes follow the usual virtual-key numbers (Enter 13, Space 32, Delete 46, ...).
inline constexpr int kKeyReturn = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyDelete = 46;
inline constexpr int kKeyF2 = 113;
struct ShiftState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool operator==(const ShiftState&) const = default;
};
// A key with the modifiers held down with it, as a command's key is given.
struct KeyChord {
  int key = 0;
  ShiftState shift;
  bool operator==(const KeyChord&) const = default;
};
using KeyEvent = std::function<void(Component& sender, int& key, ShiftState shift)>;
// The typed character as UTF-8; a handler may set it empty to swallow it.
using KeyPressEvent = std::function<void(Component& sender, std::string& key)>;

enum class ColorRole { Default, ButtonFace, Highlight, Window, LinkBlue };

// How a control looks; set by the design, read by the view. Changing it raises nothing.
struct Look {
  int fontPx = 11;  // "MS Sans Serif" 8 pt at 96 dpi
  bool bold = false;
  ColorRole background = ColorRole::Default;
  ColorRole fontColor = ColorRole::Default;
  bool border = true;
  bool handCursor = false;
  bool centered = false;
  bool operator==(const Look&) const = default;
};

class Control : public Component {
 public:
  Control(Form& form, Component* parent, std::string name, Kind kind);
  bool isControl() const override { return true; }

  bool enabled() const { return m_enabled; }
  void setEnabled(bool on);
  bool visible() const { return m_visible; }
  void setVisible(bool on);
  const Bounds& bounds() const { return m_bounds; }
  void setBounds(Bounds b);
  void setWidth(int width);
  int width() const { return m_bounds.width; }

  // Keyboard order: among its siblings, lower tabOrder first; tabStop says whether the
  // control takes part at all.
  int tabOrder() const { return m_tabOrder; }
  void setTabOrder(int order) { m_tabOrder = order; }
  bool tabStop() const { return m_tabStop; }
  void setTabStop(bool on) { m_tabStop = on; }

  const Look& look() const { return m_look; }
  void setLook(const Look& look);

  // Enabled and visible itself and along all of its parents; the page of a page control
  // counts as visible only while it is the active page.
  bool reachable() const;
  // Whether the user can type text into it now: a reachable edit field or memo that is not
  // read-only, or a reachable editable combo box.
  virtual bool takesTyping() const { return false; }

 protected:
  // Runs a user action through the window's failure boundary when the control is reachable.
  template <class F>
  void user(F&& action);

 private:
  bool m_enabled = true;
  bool m_visible = true;
  Bounds m_bounds;
  int m_tabOrder = 0;
  bool m_tabStop = false;
  Look m_look;
};

// A control with a caption: buttons, labels, group boxes, pages, check boxes, ...
class CaptionControl : public Control {
 public:
  using Control::Control;
  const std::string& caption() const { return m_caption; }
  void setCaption(std::string_view caption);

 private:
  std::string m_caption;
};

// Edit field and memo: writing a different Text raises OnChange before the write returns.
class TextControl : public Control {
 public:
  using Control::Control;
  const std::string& text() const { return m_text; }
  void setText(std::string_view text);
  bool readOnly() const { return m_readOnly; }
  void setReadOnly(bool on);

  // The user types these characters one by one at the end of the text; each raises
  // OnKeyPress, then (when not swallowed) changes the text and raises OnChange.
  void userType(std::string_view chars);
  // The user pressed a key that types `key` (one character, UTF-8) where the widget puts
  // it: raises OnKeyPress only and returns the character the handler lets through, empty
  // when it swallowed it, failed or the field takes no keys. The caller applies it.
  std::string userKeyPress(std::string_view key);
  // The user's edit gave the whole new text at once (the view's textEdited).
  void userSetText(std::string_view text);
  // The user pressed a key that is not a character (raises OnKeyDown only).
  void userKeyDown(int key, ShiftState shift = {});

  bool takesTyping() const override { return reachable() && !m_readOnly; }

  NotifyEvent OnChange;
  KeyPressEvent OnKeyPress;
  KeyEvent OnKeyDown;

 private:
  std::string m_text;
  bool m_readOnly = false;
};

class Edit final : public TextControl {
 public:
  Edit(Form& form, Component* parent, std::string name);
  bool masked() const { return m_masked; }
  void setMasked(bool on) { m_masked = on; }

 private:
  bool m_masked = false;
};

// Multi-line text; Text is the lines joined by "\n".
class Memo final : public TextControl {
 public:
  Memo(Form& form, Component* parent, std::string name);
};

enum class ComboStyle { DropDown, DropDownList };

// Combo box. Writing ItemIndex or Text raises no OnChange; a pick-only (DropDownList) box
// ignores a written text. OnChange follows the user's picks and, when editable, typing.
class ComboBox final : public Control {
 public:
  ComboBox(Form& form, Component* parent, std::string name);

  const std::vector<std::string>& items() const { return m_items; }
  int itemCount() const { return static_cast<int>(m_items.size()); }
  const std::string& item(int i) const;
  int addItem(std::string_view item);
  int indexOf(std::string_view item) const;  // exact comparison, -1 when absent
  // Every item followed by a line break, the last one included.
  std::string itemsText() const;
  // Empties the list and the text.
  void clear();

  int itemIndex() const { return m_itemIndex; }
  void setItemIndex(int index);
  const std::string& text() const { return m_text; }
  void setText(std::string_view text);
  ComboStyle style() const { return m_style; }
  // Keeps the items and the chosen item.
  void setStyle(ComboStyle style);
  bool takesTyping() const override { return reachable() && m_style == ComboStyle::DropDown; }

  void userPick(int index);
  void userType(std::string_view text);  // editable boxes only: the whole new text
  void userKeyDown(int key, ShiftState shift = {});

  NotifyEvent OnChange;
  KeyEvent OnKeyDown;

 private:
  std::vector<std::string> m_items;
  int m_itemIndex = -1;
  std::string m_text;
  ComboStyle m_style = ComboStyle::DropDown;
};

// List box. ItemIndex is the focused item, apart from the highlighted selection; no
// program write raises OnClick, which follows the user's clicks and keyboard moves.
//
// The items are kept end to end in one text: a list of a million nicks is rebuilt at each
// group pick, and one string per item would cost an allocation each. items() makes the
// list of separate strings the first time it is asked for after a change.
class ListBox final : public Control {
 public:
  ListBox(Form& form, Component* parent, std::string name);

  const std::vector<std::string>& items() const;
  int itemCount() const { return static_cast<int>(m_ends.size()); }
  std::string item(int i) const;
  // The same text as item(), valid until the items change.
  std::string_view itemView(int i) const;
  void addItem(std::string_view item);
  void clear();
  // The same as clear() followed by addItem() for each of `items`, with one notice for the
  // view instead of one per item; the room already held is reused. The texts must not lie
  // in this list's own items.
  void setItems(std::span<const std::string_view> items);

  int itemIndex() const { return m_itemIndex; }
  void setItemIndex(int index);
  bool selected(int i) const;
  void setSelected(int i, bool on);
  void clearSelection();
  int selectedCount() const;
  // The marked items as runs of neighbours, each as its first and last item, in order.
  std::vector<std::pair<int, int>> selectedRuns() const;

  bool multiSelect() const { return m_multiSelect; }
  void setMultiSelect(bool on) { m_multiSelect = on; }

  // A click on item `index`; Ctrl toggles it, Shift extends from the anchor: the item
  // focused last other than by a Shift extension.
  void userClick(int index, ShiftState shift = {});
  // A keyboard move (arrows, Home, End, ...) that lands on `index`.
  void userMoveTo(int index, ShiftState shift = {});

  NotifyEvent OnClick;

 private:
  void select(int index, ShiftState shift);
  void itemsChanged();
  std::string_view at(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
    return std::string_view(m_text).substr(begin, m_ends[i] - begin);
  }
  // Item i is m_text from the end of item i - 1 to m_ends[i].
  std::string m_text;
  std::vector<std::size_t> m_ends;
  mutable std::vector<std::string> m_strings;
  mutable bool m_stringsMade = true;
  std::vector<char> m_selected;
  int m_itemIndex = -1;
  int m_anchor = -1;
  bool m_multiSelect = false;
};

class Button final : public CaptionControl {
 public:
  Button(Form& form, Component* parent, std::string name);
  void userClick();
  NotifyEvent OnClick;
};

enum class ToolButtonStyle { Button, Separator };

class ToolButton final : public Control {
 public:
  ToolButton(Form& form, Component* parent, std::string name);
  int imageIndex() const { return m_imageIndex; }
  void setImageIndex(int i) { m_imageIndex = i; }
  ToolButtonStyle style() const { return m_style; }
  void setStyle(ToolButtonStyle s) { m_style = s; }
  // The keys that press the button from anywhere in the window (see Form::userCommandKey).
  const std::vector<KeyChord>& keys() const { return m_keys; }
  void setKeys(std::vector<KeyChord> keys) { m_keys = std::move(keys); }
  void userClick();
  NotifyEvent OnClick;

 private:
  int m_imageIndex = -1;
  ToolButtonStyle m_style = ToolButtonStyle::Button;
  std::vector<KeyChord> m_keys;
};

class CheckBox final : public CaptionControl {
 public:
  CheckBox(Form& form, Component* parent, std::string name);
  bool checked() const { return m_checked; }
  // Writing a different value raises OnClick; the current value raises nothing.
  void setChecked(bool on);
  void userClick();
  NotifyEvent OnClick;

 private:
  bool m_checked = false;
};

class RadioGroup final : public CaptionControl {
 public:
  RadioGroup(Form& form, Component* parent, std::string name);
  const std::vector<std::string>& items() const { return m_items; }
  int itemCount() const { return static_cast<int>(m_items.size()); }
  void addItem(std::string_view item);
  // Changes an item's text only: the selection stays and no handler runs.
  void setItemText(int i, std::string_view text);
  int itemIndex() const { return m_itemIndex; }
  // Brought into -1 .. count-1 first; a change to an item (not to -1) raises OnClick.
  void setItemIndex(int index);
  void userPick(int index);
  NotifyEvent OnClick;

 private:
  std::vector<std::string> m_items;
  int m_itemIndex = -1;
};

class Label final : public CaptionControl {
 public:
  Label(Form& form, Component* parent, std::string name);
  void userClick();
  NotifyEvent OnClick;
};

class GroupBox final : public CaptionControl {
 public:
  GroupBox(Form& form, Component* parent, std::string name);
};

class StaticText final : public CaptionControl {
 public:
  StaticText(Form& form, Component* parent, std::string name);
};

class TabSheet final : public CaptionControl {
 public:
  TabSheet(Form& form, Component* parent, std::string name);
};

// A page control; its pages are its TabSheet children in creation order.
class PageControl final : public Control {
 public:
  PageControl(Form& form, Component* parent, std::string name);
  std::vector<TabSheet*> pages() const;
  int activePageIndex() const { return m_active; }
  TabSheet* activePage() const;
  void setActivePageIndex(int index);
  void userSelectPage(int index);
  NotifyEvent OnChange;

 private:
  int m_active = 0;
};

class ToolBar final : public Control {
 public:
  ToolBar(Form& form, Component* parent, std::string name);
};

class TreeView final : public Control {
 public:
  struct Node {
    std::string text;
    int level = 0;  // 0 for a top node, 1 for its children
    bool expanded = false;
  };
  using ChangeEvent = std::function<void(Component& sender, int node)>;

  TreeView(Form& form, Component* parent, std::string name);
  // Nodes in walk order from the top, parents before their children.
  const std::vector<Node>& nodes() const { return m_nodes; }
  int nodeCount() const { return static_cast<int>(m_nodes.size()); }
  void addNode(std::string_view text, int level);
  void setNodeText(int i, std::string_view text);
  void fullExpand();
  void setExpanded(int i, bool on);
  int selectedNode() const { return m_selected; }
  // Selecting a node other than the selected one raises OnChange.
  void userSelect(int node);
  // Read-only: the user cannot edit the node texts (the program still can).
  bool readOnly() const { return m_readOnly; }
  void setReadOnly(bool on) { m_readOnly = on; }
  ChangeEvent OnChange;

 private:
  std::vector<Node> m_nodes;
  int m_selected = -1;
  bool m_readOnly = false;
};

class Image final : public Control {
 public:
  Image(Form& form, Component* parent, std::string name);
  // The key of the drawing it shows ("" for none); the view owns the drawings.
  const std::string& picture() const { return m_picture; }
  void setPicture(std::string key) { m_picture = std::move(key); }
  bool stretch() const { return m_stretch; }
  void setStretch(bool on) { m_stretch = on; }

 private:
  std::string m_picture;
  bool m_stretch = false;
};

class StatusBar final : public Control {
 public:
  struct Panel {
    std::string text;
    int width = 50;
  };
  StatusBar(Form& form, Component* parent, std::string name);
  const std::vector<Panel>& panels() const { return m_panels; }
  void addPanel(std::string_view text, int width);

 private:
  std::vector<Panel> m_panels;
};

class DBNavigator final : public Control {
 public:
  DBNavigator(Form& form, Component* parent, std::string name);
  // The buttons shown, left to right; none is connected, so all are disabled.
  std::vector<std::string> buttons;
};

class DBGrid final : public Control {
 public:
  DBGrid(Form& form, Component* parent, std::string name);
};

// Rich text: editable by the user, read by nothing.
class RichEdit final : public Control {
 public:
  RichEdit(Form& form, Component* parent, std::string name);
  const std::string& text() const { return m_text; }
  void setText(std::string_view text);
  void userSetText(std::string_view text);

 private:
  std::string m_text;
};

class HotKey final : public Control {
 public:
  HotKey(Form& form, Component* parent, std::string name);
  const std::string& shortcut() const { return m_shortcut; }
  void setShortcut(std::string_view s);
  void userSetShortcut(std::string_view s);

 private:
  std::string m_shortcut;
};

class TrackBar final : public Control {
 public:
  TrackBar(Form& form, Component* parent, std::string name);
  int position() const { return m_position; }
  void setPosition(int p);
  void userSetPosition(int p);
  int minimum = 0;
  int maximum = 10;

 private:
  int m_position = 0;
};

class StringGrid final : public Control {
 public:
  StringGrid(Form& form, Component* parent, std::string name);
  int colCount = 5;
  int rowCount = 5;
  int fixedCols = 1;
  int fixedRows = 1;
};

class Bevel final : public Control {
 public:
  Bevel(Form& form, Component* parent, std::string name);
};

// Non-visual: the file-open dialog. Shown through the window's Dialogs.
class OpenDialog final : public Component {
 public:
  OpenDialog(Form& form, std::string name);
  std::string initialDir;
  std::string fileName;  // the file chosen last
  // Shows the dialog; on confirmation remembers and returns true with fileName set.
  bool execute();
};

// Non-visual: the images of the tool bar, by drawing key.
class ImageList final : public Component {
 public:
  ImageList(Form& form, std::string name);
  std::vector<std::string> images;
  int width = 16;
  int height = 16;
};

}  // namespace ui
