#include "ui/form.h"

#include <algorithm>

#include "ui/controls.h"

namespace ui {

Component::Component(Form& form, Component* parent, std::string name, Kind kind)
    : m_form(form), m_parent(parent), m_name(std::move(name)), m_kind(kind) {
  m_index = form.componentCount();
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

Component* Form::findComponent(std::string_view name) const {
  for (Component* c : m_components)
    if (c->name() == name) return c;
  return nullptr;
}

void Form::add(Component& component) {
  m_components.push_back(&component);
  if (component.parent() == nullptr) m_topLevel.push_back(&component);
}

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

bool Form::setFocus(Control& control) {
  if (!control.reachable()) return false;
  m_focused = &control;
  return true;
}

namespace {

std::vector<Component*> inTabOrder(const std::vector<Component*>& siblings) {
  std::vector<Component*> out;
  for (Component* c : siblings)
    if (c->isControl()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](Component* a, Component* b) {
    return static_cast<Control*>(a)->tabOrder() < static_cast<Control*>(b)->tabOrder();
  });
  return out;
}

// Depth first, each level in tab order. A page control is visited itself, then only the
// contents of its active page; hidden and disabled branches are skipped whole.
void collect(const std::vector<Component*>& siblings, std::vector<Control*>& out) {
  for (Component* c : inTabOrder(siblings)) {
    auto* control = static_cast<Control*>(c);
    if (!control->enabled() || !control->visible()) continue;
    if (control->tabStop()) out.push_back(control);
    if (auto* pages = dynamic_cast<PageControl*>(control)) {
      if (TabSheet* page = pages->activePage()) collect(page->children(), out);
    } else if (control->kind() != Kind::TabSheet) {
      collect(control->children(), out);
    }
  }
}

}  // namespace

std::vector<Control*> Form::tabCycle() const {
  std::vector<Control*> out;
  collect(m_topLevel, out);
  return out;
}

void Form::userTab(bool backward) {
  boundary([&] {
    const auto cycle = tabCycle();
    if (cycle.empty()) return;
    auto it = std::find(cycle.begin(), cycle.end(), m_focused);
    std::size_t pos;
    if (it == cycle.end()) {
      pos = backward ? cycle.size() - 1 : 0;
    } else {
      const auto here = static_cast<std::size_t>(it - cycle.begin());
      pos = backward ? (here + cycle.size() - 1) % cycle.size() : (here + 1) % cycle.size();
    }
    m_focused = cycle[pos];
  });
}

}  // namespace ui
