#include "ui/controls.h"

#include <algorithm>
#include <string>

#include "text/failure.h"
#include "text/text.h"
#include "ui/dialogs.h"
#include "ui/form.h"

namespace ui {

namespace {

std::string listIndexError(int i) { return "List index out of bounds (" + std::to_string(i) + ")"; }

// One UTF-8 character starting at `i`, as many bytes as its lead byte announces.
std::size_t charLength(std::string_view s, std::size_t i) {
  // The lead byte alone decides, limited by the end of the text; the bytes after it are not
  // checked. The result is at least 1, which keeps userType moving. `i` must lie inside `s`.
  return std::min(text::sequenceLength(static_cast<unsigned char>(s[i])), s.size() - i);
}

}  // namespace

Control::Control(Form& form, Component* parent, std::string name, Kind kind)
    : Component(form, parent, std::move(name), kind) {}

void Control::setEnabled(bool on) {
  if (m_enabled == on) return;
  m_enabled = on;
  changed(Prop::Enabled);
}

void Control::setVisible(bool on) {
  if (m_visible == on) return;
  m_visible = on;
  changed(Prop::Visible);
}

void Control::setBounds(Bounds b) {
  if (m_bounds == b) return;
  m_bounds = b;
  changed(Prop::Bounds);
}

void Control::setWidth(int width) {
  // Goes through setBounds so that the comparison and the notice stay in one place.
  Bounds b = m_bounds;
  b.width = width;
  setBounds(b);
}

void Control::setLook(const Look& look) {
  if (m_look == look) return;
  m_look = look;
  changed(Prop::Look);
}

// Climbs from the control itself to the top; one disabled or hidden ancestor is enough to refuse.
// Components that are not controls are stepped over. A tab sheet must also be the active page of
// its page control, so a button on a back page is out of reach even with its own flags on.
bool Control::reachable() const {
  const Component* c = this;
  while (c != nullptr) {
    if (c->isControl()) {
      const auto* control = static_cast<const Control*>(c);
      if (!control->enabled() || !control->visible()) return false;
      if (control->kind() == Kind::TabSheet) {
        const auto* pages = dynamic_cast<const PageControl*>(control->parent());
        if (pages != nullptr && pages->activePage() != control) return false;
      }
    }
    c = c->parent();
  }
  return true;
}

// The common path of user actions. Reachability is asked inside the boundary and at the moment of
// the action, so a failure in the check or in a handler is raised within it. An unreachable
// control drops the action and sends no notice.
template <class F>
void Control::user(F&& action) {
  form().boundary([&] {
    if (reachable()) action();
  });
}

void CaptionControl::setCaption(std::string_view caption) {
  if (m_caption == caption) return;
  m_caption = caption;
  changed(Prop::Caption);
}

void TextControl::setText(std::string_view text) {
  if (m_text == text) return;
  m_text = text;
  changed(Prop::Text);
  // Fires for program changes as well as typing. A handler that sets the same text again returns
  // at the equality test above, which ends the round.
  if (OnChange) OnChange(*this);
}

void TextControl::setReadOnly(bool on) {
  if (m_readOnly == on) return;
  m_readOnly = on;
  changed(Prop::ReadOnly);
}

// Each character is a key press of its own: a failure abandons that one only.
void TextControl::userType(std::string_view chars) {
  for (std::size_t i = 0; i < chars.size();) {
    const std::size_t n = charLength(chars, i);
    const std::string key = userKeyPress(chars.substr(i, n));
    i += n;
    if (key.empty()) continue;
    form().boundary([&] {
      if (takesTyping()) setText(m_text + key);
    });
  }
}

std::string TextControl::userKeyPress(std::string_view key) {
  std::string out;
  form().boundary([&] {
    if (!reachable()) return;
    std::string k(key);
    if (OnKeyPress) OnKeyPress(*this, k);
    // Reached only when the handler returned, so a failing handler leaves `out` empty, the same
    // answer as for a key the handler erased. A handler may also replace the key, and userType
    // then adds the replacement.
    out = std::move(k);
  });
  return out;
}

void TextControl::userSetText(std::string_view text) {
  form().boundary([&] {
    if (!takesTyping()) {
      changed(Prop::Text);  // the view shows the refused edit undone
      return;
    }
    setText(text);
  });
}

void TextControl::userKeyDown(int key, ShiftState shift) {
  user([&] {
    if (OnKeyDown) OnKeyDown(*this, key, shift);
  });
}

Edit::Edit(Form& form, Component* parent, std::string name)
    : TextControl(form, parent, std::move(name), Kind::Edit) {
  setTabStop(true);
}

Memo::Memo(Form& form, Component* parent, std::string name)
    : TextControl(form, parent, std::move(name), Kind::Memo) {
  setTabStop(true);
}

ComboBox::ComboBox(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::ComboBox) {
  setTabStop(true);
}

const std::string& ComboBox::item(int i) const {
  if (i < 0 || i >= itemCount()) throw text::Failure(listIndexError(i));
  return m_items[static_cast<std::size_t>(i)];
}

int ComboBox::addItem(std::string_view item) {
  m_items.emplace_back(item);
  changed(Prop::Items);
  return itemCount() - 1;
}

// Compares exactly, letter case included. Of equal items the first one is found.
int ComboBox::indexOf(std::string_view item) const {
  for (int i = 0; i < itemCount(); ++i)
    if (m_items[static_cast<std::size_t>(i)] == item) return i;
  return -1;
}

std::string ComboBox::itemsText() const {
  std::string out;
  for (const auto& s : m_items) {
    out += s;
    // The last item gets its newline too: items a and b give two lines, each ended, and an empty
    // list gives an empty string.
    out += '\n';
  }
  return out;
}

void ComboBox::clear() {
  // Typed text can stand in the box without any items, so it is tested as well.
  if (m_items.empty() && m_itemIndex == -1 && m_text.empty()) return;
  m_items.clear();
  m_itemIndex = -1;
  m_text.clear();
  changed(Prop::Items);
}

void ComboBox::setItemIndex(int index) {
  // An index outside the list means no choice here, where ListBox::setItemIndex throws.
  if (index < -1 || index >= itemCount()) index = -1;
  const std::string text = index >= 0 ? m_items[static_cast<std::size_t>(index)] : std::string();
  // Text and index are both compared because typed text that is not in the list leaves the index
  // at -1; setItemIndex(-1) must still clear that text.
  if (index == m_itemIndex && text == m_text) return;
  m_itemIndex = index;
  m_text = text;
  changed(Prop::ItemIndex);
}

// Has no effect on a DropDownList, whose text is tied to the chosen item. In other styles the
// index follows the text: the first equal item, or -1.
void ComboBox::setText(std::string_view text) {
  if (m_style == ComboStyle::DropDownList || m_text == text) return;
  m_text = text;
  m_itemIndex = indexOf(text);
  changed(Prop::Text);
}

void ComboBox::setStyle(ComboStyle style) {
  if (m_style == style) return;
  m_style = style;
  // Free text has no place in this style, so the text falls back to the chosen item, or to empty
  // when there is none.
  if (style == ComboStyle::DropDownList)
    m_text = m_itemIndex >= 0 ? m_items[static_cast<std::size_t>(m_itemIndex)] : std::string();
  changed(Prop::Style);
}

void ComboBox::userPick(int index) {
  user([&] {
    if (index < 0 || index >= itemCount()) return;
    setItemIndex(index);
    // Fires even when the chosen item is picked again, although setItemIndex then returns early.
    if (OnChange) OnChange(*this);
  });
}

void ComboBox::userType(std::string_view text) {
  user([&] {
    if (m_style == ComboStyle::DropDownList) {
      // Nothing has changed; the notice is there so that the view can put the old text back.
      changed(Prop::Text);
      return;
    }
    if (m_text == text) return;
    m_text = text;
    m_itemIndex = indexOf(text);
    changed(Prop::Text);
    if (OnChange) OnChange(*this);
  });
}

void ComboBox::userKeyDown(int key, ShiftState shift) {
  user([&] {
    if (OnKeyDown) OnKeyDown(*this, key, shift);
  });
}

ListBox::ListBox(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::ListBox) {
  setTabStop(true);
}

// Builds the separate strings on first request and keeps them until itemsChanged empties them, so
// the returned reference must not be used across a change of the items. The flag is set last: if a
// copy fails, the next call starts over from an empty vector.
const std::vector<std::string>& ListBox::items() const {
  if (!m_stringsMade) {
    m_strings.clear();
    m_strings.reserve(m_ends.size());
    for (std::size_t i = 0; i < m_ends.size(); ++i) m_strings.emplace_back(at(i));
    m_stringsMade = true;
  }
  return m_strings;
}

std::string ListBox::item(int i) const { return std::string(itemView(i)); }

std::string_view ListBox::itemView(int i) const {
  if (i < 0 || i >= itemCount()) throw text::Failure(listIndexError(i));
  return at(static_cast<std::size_t>(i));
}

// Must follow a change of the stored items, or items() would go on returning the old strings. An
// empty list counts as built, since there is nothing to build.
void ListBox::itemsChanged() {
  m_strings.clear();
  m_stringsMade = m_ends.empty();
  changed(Prop::Items);
}

void ListBox::addItem(std::string_view item) {
  m_text.append(item);
  try {
    m_ends.push_back(m_text.size());
    m_selected.push_back(0);
  } catch (...) {
    // The ends first: the text is cut back to the end of the last item that stays.
    m_ends.resize(m_selected.size());
    m_text.resize(m_ends.empty() ? 0 : m_ends.back());
    throw;
  }
  itemsChanged();
}

void ListBox::clear() {
  if (m_ends.empty() && m_itemIndex == -1) return;
  m_text.clear();
  m_ends.clear();
  m_selected.clear();
  m_itemIndex = -1;
  m_anchor = -1;
  itemsChanged();
}

void ListBox::setItems(std::span<const std::string_view> items) {
  // Worked out before the clearing, while the old state can still be seen. Replacing an empty list
  // with no current item by another empty one sends no notice.
  const bool noticed = !m_ends.empty() || m_itemIndex != -1 || !items.empty();
  // The old text goes before the new items are read, so the views passed in must not point into
  // this list's own text.
  m_text.clear();
  m_ends.clear();
  m_selected.clear();
  m_itemIndex = -1;
  m_anchor = -1;
  std::size_t length = 0;
  for (const std::string_view item : items) length += item.size();
  try {
    // The memory is obtained here, before anything is added; the filling loop then stays within
    // reserved room and cannot stop halfway.
    m_text.reserve(length);
    m_ends.reserve(items.size());
    m_selected.assign(items.size(), 0);
  } catch (...) {
    // No room for the new items: the list is left empty.
    m_ends.clear();
    m_selected.clear();
    if (noticed) itemsChanged();
    throw;
  }
  for (const std::string_view item : items) {
    m_text.append(item);
    m_ends.push_back(m_text.size());
  }
  if (noticed) itemsChanged();
}

// Moves the current item and the anchor together but leaves the selection flags alone and fires no
// OnClick. -1 means no current item; other values outside the list throw.
void ListBox::setItemIndex(int index) {
  if (index < -1 || index >= itemCount()) throw text::Failure(listIndexError(index));
  if (index == m_itemIndex) return;
  m_itemIndex = index;
  m_anchor = index;
  changed(Prop::ItemIndex);
}

bool ListBox::selected(int i) const {
  if (i < 0 || i >= itemCount()) throw text::Failure(listIndexError(i));
  return m_selected[static_cast<std::size_t>(i)] != 0;
}

// Changes one flag only; the current item and the anchor stay where they are.
void ListBox::setSelected(int i, bool on) {
  if (i < 0 || i >= itemCount()) throw text::Failure(listIndexError(i));
  auto& flag = m_selected[static_cast<std::size_t>(i)];
  if ((flag != 0) == on) return;
  flag = on ? 1 : 0;
  changed(Prop::Selection);
}

void ListBox::clearSelection() {
  // Flags are stored as 0 or 1, and the searches for exactly 1 here and in the next two methods
  // rely on it.
  if (std::find(m_selected.begin(), m_selected.end(), 1) == m_selected.end()) return;
  std::fill(m_selected.begin(), m_selected.end(), 0);
  changed(Prop::Selection);
}

int ListBox::selectedCount() const {
  return static_cast<int>(std::count(m_selected.begin(), m_selected.end(), 1));
}

// Gives each unbroken stretch of selected items as first and last index, both included. Flags 0 1
// 1 0 1 give (1, 2) and (4, 4); with nothing selected the result is empty.
std::vector<std::pair<int, int>> ListBox::selectedRuns() const {
  std::vector<std::pair<int, int>> runs;
  const auto end = m_selected.end();
  for (auto i = std::find(m_selected.begin(), end, 1); i != end;) {
    const auto j = std::find(i, end, 0);
    runs.emplace_back(static_cast<int>(i - m_selected.begin()),
                      static_cast<int>(j - m_selected.begin()) - 1);
    i = std::find(j, end, 1);
  }
  return runs;
}

void ListBox::select(int index, ShiftState shift) {
  if (index < 0 || index >= itemCount()) return;
  // A run of Shift extensions keeps its starting item, so Shift+Down twice marks three.
  const int anchor = m_anchor >= 0 ? m_anchor : index;
  // Only a Shift action in a multi-select list leaves the anchor in place; a plain or Ctrl click
  // moves it to the clicked item.
  if (!m_multiSelect || !shift.shift) m_anchor = index;
  if (!m_multiSelect || (!shift.ctrl && !shift.shift)) {
    std::fill(m_selected.begin(), m_selected.end(), 0);
    m_selected[static_cast<std::size_t>(index)] = 1;
  } else if (shift.shift) {
    // Shift alone replaces the selection, while Ctrl with Shift adds the range to it. With anchor
    // 4 and index 2, min and max turn the range round, and items 2, 3 and 4 are marked.
    if (!shift.ctrl) std::fill(m_selected.begin(), m_selected.end(), 0);
    for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i)
      m_selected[static_cast<std::size_t>(i)] = 1;
  } else {
    auto& flag = m_selected[static_cast<std::size_t>(index)];
    flag = flag != 0 ? 0 : 1;
  }
  m_itemIndex = index;
  // Both notices and OnClick are sent even when the same item is clicked again. The handler comes
  // last, when flags, anchor and current item already agree.
  changed(Prop::Selection);
  changed(Prop::ItemIndex);
  if (OnClick) OnClick(*this);
}

void ListBox::userClick(int index, ShiftState shift) {
  user([&] { select(index, shift); });
}

// Moving to an item has the full effect of a click, OnClick included.
void ListBox::userMoveTo(int index, ShiftState shift) {
  user([&] { select(index, shift); });
}

Button::Button(Form& form, Component* parent, std::string name)
    : CaptionControl(form, parent, std::move(name), Kind::Button) {
  setTabStop(true);
}

void Button::userClick() {
  user([&] {
    if (OnClick) OnClick(*this);
  });
}

ToolButton::ToolButton(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::ToolButton) {}

void ToolButton::userClick() {
  user([&] {
    // A tool button of another style ignores the click.
    if (m_style == ToolButtonStyle::Button && OnClick) OnClick(*this);
  });
}

CheckBox::CheckBox(Form& form, Component* parent, std::string name)
    : CaptionControl(form, parent, std::move(name), Kind::CheckBox) {
  setTabStop(true);
}

void CheckBox::setChecked(bool on) {
  if (m_checked == on) return;
  m_checked = on;
  changed(Prop::Checked);
  // Program changes fire OnClick too. The value is stored first, so a handler that sets the same
  // value again returns at the test above.
  if (OnClick) OnClick(*this);
}

void CheckBox::userClick() {
  user([&] { setChecked(!m_checked); });
}

RadioGroup::RadioGroup(Form& form, Component* parent, std::string name)
    : CaptionControl(form, parent, std::move(name), Kind::RadioGroup) {
  setTabStop(true);
}

void RadioGroup::addItem(std::string_view item) {
  m_items.emplace_back(item);
  changed(Prop::Items);
}

void RadioGroup::setItemText(int i, std::string_view text) {
  if (i < 0 || i >= itemCount()) throw text::Failure(listIndexError(i));
  auto& item = m_items[static_cast<std::size_t>(i)];
  if (item == text) return;
  item = text;
  changed(Prop::Items);
}

void RadioGroup::setItemIndex(int index) {
  // With three items, 9 becomes 2 and -5 becomes -1, no choice. With no items both limits are -1,
  // which is still a valid range for std::clamp.
  index = std::clamp(index, -1, itemCount() - 1);
  if (index == m_itemIndex) return;
  m_itemIndex = index;
  changed(Prop::ItemIndex);
  // Going back to no choice sends the notice but does not fire OnClick.
  if (index >= 0 && OnClick) OnClick(*this);
}

void RadioGroup::userPick(int index) {
  user([&] {
    // Checked before the call because setItemIndex would clamp a stray index to a real item.
    if (index >= 0 && index < itemCount()) setItemIndex(index);
  });
}

Label::Label(Form& form, Component* parent, std::string name)
    : CaptionControl(form, parent, std::move(name), Kind::Label) {}

void Label::userClick() {
  user([&] {
    if (OnClick) OnClick(*this);
  });
}

GroupBox::GroupBox(Form& form, Component* parent, std::string name)
    : CaptionControl(form, parent, std::move(name), Kind::GroupBox) {}

StaticText::StaticText(Form& form, Component* parent, std::string name)
    : CaptionControl(form, parent, std::move(name), Kind::StaticText) {}

TabSheet::TabSheet(Form& form, Component* parent, std::string name)
    : CaptionControl(form, parent, std::move(name), Kind::TabSheet) {}

PageControl::PageControl(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::PageControl) {
  setTabStop(true);
}

// Page numbers count tab sheets only, in child order, and skip other children. The kind test is
// what justifies the static_cast. The list is built anew on each call, so it follows the children
// as they are now.
std::vector<TabSheet*> PageControl::pages() const {
  std::vector<TabSheet*> out;
  for (Component* c : children())
    if (c->kind() == Kind::TabSheet) out.push_back(static_cast<TabSheet*>(c));
  return out;
}

// Counts its way to the page: whether a control is reachable asks this, also where no
// failure boundary is around (a command's key looked up), so it needs no memory.
TabSheet* PageControl::activePage() const {
  int page = 0;
  for (Component* c : children()) {
    if (c->kind() != Kind::TabSheet) continue;
    if (page++ == m_active) return static_cast<TabSheet*>(c);
  }
  return nullptr;
}

// Throws for an index without a page, -1 included. OnChange is left to userSelectPage.
void PageControl::setActivePageIndex(int index) {
  if (index < 0 || index >= static_cast<int>(pages().size()))
    throw text::Failure(listIndexError(index));
  if (index == m_active) return;
  m_active = index;
  changed(Prop::ActivePage);
}

void PageControl::userSelectPage(int index) {
  user([&] {
    if (index < 0 || index >= static_cast<int>(pages().size()) || index == m_active) return;
    setActivePageIndex(index);
    if (OnChange) OnChange(*this);
  });
}

ToolBar::ToolBar(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::ToolBar) {}

TreeView::TreeView(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::TreeView) {
  setTabStop(true);
}

// The tree is kept as a flat list with a level for each node. A new node starts collapsed.
void TreeView::addNode(std::string_view text, int level) {
  m_nodes.push_back({std::string(text), level, false});
  changed(Prop::Nodes);
}

void TreeView::setNodeText(int i, std::string_view text) {
  if (i < 0 || i >= nodeCount()) throw text::Failure(listIndexError(i));
  auto& node = m_nodes[static_cast<std::size_t>(i)];
  if (node.text == text) return;
  node.text = text;
  changed(Prop::Nodes);
}

void TreeView::fullExpand() {
  bool any = false;
  for (auto& n : m_nodes) {
    // Remembers whether some node was still closed, so the whole pass sends one notice or none.
    any = any || !n.expanded;
    n.expanded = true;
  }
  if (any) changed(Prop::Nodes);
}

void TreeView::setExpanded(int i, bool on) {
  if (i < 0 || i >= nodeCount()) throw text::Failure(listIndexError(i));
  auto& node = m_nodes[static_cast<std::size_t>(i)];
  if (node.expanded == on) return;
  node.expanded = on;
  changed(Prop::Nodes);
}

void TreeView::userSelect(int node) {
  user([&] {
    // Choosing the selected node again is ignored here, while ListBox reports a repeated click.
    if (node < 0 || node >= nodeCount() || node == m_selected) return;
    m_selected = node;
    changed(Prop::ItemIndex);
    if (OnChange) OnChange(*this, node);
  });
}

Image::Image(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::Image) {}

StatusBar::StatusBar(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::StatusBar) {}

void StatusBar::addPanel(std::string_view text, int width) {
  m_panels.push_back({std::string(text), width});
  changed(Prop::Items);
}

DBNavigator::DBNavigator(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::DBNavigator) {}

DBGrid::DBGrid(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::DBGrid) {
  setTabStop(true);
}

RichEdit::RichEdit(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::RichEdit) {
  setTabStop(true);
}

void RichEdit::setText(std::string_view text) {
  if (m_text == text) return;
  m_text = text;
  changed(Prop::Text);
}

void RichEdit::userSetText(std::string_view text) {
  user([&] { setText(text); });
}

HotKey::HotKey(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::HotKey) {
  setTabStop(true);
}

void HotKey::setShortcut(std::string_view s) {
  if (m_shortcut == s) return;
  m_shortcut = s;
  // A new shortcut is announced as Prop::Text.
  changed(Prop::Text);
}

void HotKey::userSetShortcut(std::string_view s) {
  user([&] { setShortcut(s); });
}

TrackBar::TrackBar(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::TrackBar) {
  setTabStop(true);
}

void TrackBar::setPosition(int p) {
  // Needs minimum <= maximum. The value is clamped before it is compared, so pushing further past
  // an end where the position already stands sends no notice.
  p = std::clamp(p, minimum, maximum);
  if (p == m_position) return;
  m_position = p;
  // The position is announced as Prop::ItemIndex.
  changed(Prop::ItemIndex);
}

void TrackBar::userSetPosition(int p) {
  user([&] { setPosition(p); });
}

StringGrid::StringGrid(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::StringGrid) {
  setTabStop(true);
}

Bevel::Bevel(Form& form, Component* parent, std::string name)
    : Control(form, parent, std::move(name), Kind::Bevel) {}

// A dialog has no parent and is not a Control, so it takes no part in the enabled and visible
// checks.
OpenDialog::OpenDialog(Form& form, std::string name)
    : Component(form, nullptr, std::move(name), Kind::OpenDialog) {}

// The current fileName goes in with the request and is replaced only when a file is chosen; after
// a cancel it is as before. No boundary is entered here, so a failure goes to the caller.
bool OpenDialog::execute() {
  auto chosen = form().dialogs().openFile(initialDir, fileName);
  if (!chosen) return false;
  fileName = *chosen;
  return true;
}

ImageList::ImageList(Form& form, std::string name)
    : Component(form, nullptr, std::move(name), Kind::ImageList) {}

}  // namespace ui
