#include "ui/form.h"

#include <algorithm>

#include "ui/controls.h"

namespace ui {

Component::Component(Form& form, Component* parent, std::string name, Kind kind)
    : m_form(form), m_parent(parent), m_name(std::move(name)), m_kind(kind) {
  // Read before add() lengthens the list, so the first component gets 0.
  m_index = form.componentCount();
  // add() calls parent(), which the initialisers have already set. Only the Component base exists
  // at this point, so add() may do no more than store the pointer.
  form.add(*this);
  if (parent != nullptr) parent->m_children.push_back(this);
}

void Component::changed(Prop what) noexcept { m_form.notify(*this, what); }

std::string_view className(Kind kind) {
  switch (kind) {
    case Kind::PageControl:
      return "TPageControl";
    case Kind::TabSheet:
      return "TTabSheet";
    case Kind::ToolBar:
      return "TToolBar";
    case Kind::ToolButton:
      return "TToolButton";
    case Kind::ListBox:
      return "TListBox";
    case Kind::ComboBox:
      return "TComboBox";
    case Kind::Edit:
      return "TEdit";
    case Kind::Memo:
      return "TMemo";
    case Kind::Button:
      return "TButton";
    case Kind::GroupBox:
      return "TGroupBox";
    case Kind::Label:
      return "TLabel";
    case Kind::CheckBox:
      return "TCheckBox";
    case Kind::RadioGroup:
      return "TRadioGroup";
    case Kind::TreeView:
      return "TTreeView";
    case Kind::Image:
      return "TImage";
    case Kind::StatusBar:
      return "TStatusBar";
    case Kind::DBNavigator:
      return "TDBNavigator";
    case Kind::DBGrid:
      return "TDBGrid";
    case Kind::RichEdit:
      return "TRichEdit";
    case Kind::HotKey:
      return "THotKey";
    case Kind::TrackBar:
      return "TTrackBar";
    case Kind::StringGrid:
      return "TStringGrid";
    case Kind::StaticText:
      return "TStaticText";
    case Kind::Bevel:
      return "TBevel";
    case Kind::OpenDialog:
      return "TOpenDialog";
    case Kind::ImageList:
      return "TImageList";
  }
  return "?";
}

Form::Form(std::string name, Dialogs& dialogs) : m_name(std::move(name)), m_dialogs(dialogs) {}

void Form::setCaption(std::string_view caption) {
  if (m_caption == caption) return;
  m_caption = caption;
  if (m_observer != nullptr) m_observer->formChanged();
}

// Exact match in creation order: of two components with the same name, the earlier one is found.
Component* Form::findComponent(std::string_view name) const {
  for (Component* c : m_components)
    if (c->name() == name) return c;
  return nullptr;
}

void Form::add(Component& component) {
  m_components.push_back(&component);
  if (component.parent() == nullptr) m_topLevel.push_back(&component);
}

// An exception escaping from the observer would end the program here, because of noexcept.
void Form::notify(Component& component, Prop what) noexcept {
  if (m_observer != nullptr) m_observer->changed(component, what);
}

void Form::showFailure(const char* text) noexcept {
  try {
    m_dialogs.showError(text);
  } catch (...) {
    // The error box itself failed; there is nowhere left to show it.
  }
}

void Form::setShownSize(int width, int height) {
  m_shownWidth = width;
  m_shownHeight = height;
  // Tested after the new size is stored, since onScreen() reads it. Enlarging the window again
  // does not bring a dropped focus back.
  if (m_focused != nullptr && !onScreen(*m_focused)) m_focused = nullptr;
}

bool Form::onScreen(const Control& control) const {
  // A window whose size nobody gave shows everything.
  if (shownWidth() <= 0 || shownHeight() <= 0) return true;
  // Only the outermost ancestor is measured, as its bounds are relative to the window; a child's
  // are relative to its parent.
  const Component* top = &control;
  while (top->parent() != nullptr) top = top->parent();
  if (!top->isControl()) return true;
  const Bounds& b = static_cast<const Control*>(top)->bounds();
  // Partial overlap is enough, touching an edge is not. With a shown width of 368, a control at
  // left 400 is off screen until the width exceeds 400.
  return b.left < shownWidth() && b.top < shownHeight() && b.left + b.width > 0 &&
         b.top + b.height > 0;
}

bool Form::setFocus(Control& control) {
  if (!control.reachable() || !onScreen(control)) return false;
  m_focused = &control;
  return true;
}

// Unlike setFocus(), also records the request and tells the observer. A refused request leaves the
// earlier focus and request as they were.
bool Form::requestFocus(Control& control) {
  if (!setFocus(control)) return false;
  m_focusRequest = &control;
  if (m_observer != nullptr) m_observer->formChanged();
  return true;
}

ToolButton* Form::commandFor(const KeyChord& chord) const {
  for (Component* c : m_components) {
    if (c->kind() != Kind::ToolButton) continue;
    auto* button = static_cast<ToolButton*>(c);
    const auto& keys = button->keys();
    // Unreachable buttons are passed over, so a later button with the same chord can still answer.
    if (button->reachable() && std::find(keys.begin(), keys.end(), chord) != keys.end())
      return button;
  }
  return nullptr;
}

// The look-up runs inside the boundary too: a key that fails there is taken as pressed, its
// failure shown, and goes to no control.
bool Form::userCommandKey(const KeyChord& chord) {
  bool pressed = true;
  boundary([&] {
    ToolButton* button = commandFor(chord);
    if (button == nullptr) {
      pressed = false;
      return;
    }
    button->userClick();
  });
  return pressed;
}

namespace {

std::vector<Component*> inTabOrder(const std::vector<Component*>& siblings) {
  std::vector<Component*> out;
  for (Component* c : siblings)
    if (c->isControl()) out.push_back(c);
  // Stable, so siblings with equal tab orders keep their creation order.
  std::stable_sort(out.begin(), out.end(), [](Component* a, Component* b) {
    return static_cast<Control*>(a)->tabOrder() < static_cast<Control*>(b)->tabOrder();
  });
  return out;
}

// Depth first, each level in tab order. A page control is visited itself, then only the
// contents of its active page; hidden, disabled and off-screen branches are skipped whole.
void collect(const Form& form, const std::vector<Component*>& siblings,
             std::vector<Control*>& out) {
  for (Component* c : inTabOrder(siblings)) {
    auto* control = static_cast<Control*>(c);
    if (!control->enabled() || !control->visible() || !form.onScreen(*control)) continue;
    // A container that is no tab stop itself is still searched for children below.
    if (control->tabStop()) out.push_back(control);
    if (auto* pages = dynamic_cast<PageControl*>(control)) {
      if (TabSheet* page = pages->activePage()) collect(form, page->children(), out);
    } else if (control->kind() != Kind::TabSheet) {
      collect(form, control->children(), out);
    }
  }
}

}  // namespace

std::vector<Control*> Form::tabCycle() const {
  std::vector<Control*> out;
  collect(*this, m_topLevel, out);
  return out;
}

void Form::userTab(bool backward) {
  boundary([&] {
    const auto cycle = tabCycle();
    if (cycle.empty()) return;
    auto it = std::find(cycle.begin(), cycle.end(), m_focused);
    std::size_t pos;
    // Nothing focused, or the focused control has left the cycle: start from an end.
    if (it == cycle.end()) {
      pos = backward ? cycle.size() - 1 : 0;
    } else {
      const auto here = static_cast<std::size_t>(it - cycle.begin());
      // Adding the size first keeps the unsigned value from wrapping below zero: with 3 controls,
      // back from 0 gives (0 + 3 - 1) % 3 = 2.
      pos = backward ? (here + cycle.size() - 1) % cycle.size() : (here + 1) % cycle.size();
    }
    m_focused = cycle[pos];
  });
}

}  // namespace ui
