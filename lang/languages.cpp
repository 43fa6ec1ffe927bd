#include "lang/languages.h"

#include <utility>

#include "ini/ini_file.h"
#include "ui/controls.h"

namespace lang {
namespace {

constexpr const char* kLangFile = "lang.ini";
constexpr const char* kListSection = "LANGUAGES";
// What a missing list key reads as; only this exact text ends the list.
constexpr const char* kEndOfList = "error";

}  // namespace

Languages::Languages(ui::TForm1& form, settings::Settings& settings, std::string programDir)
    : m_form(form), m_settings(settings), m_programDir(std::move(programDir)) {}

void Languages::wire() {
  m_form.cbLang.OnChange = [this](ui::Component& s) { cbLangChange(s); };
}

std::string Languages::ReadIniValue(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file) {
  return ini::IniFile(m_programDir + "/" + file).readString(section, key, def);
}

// There is no other bound: the list ends only at a missing key or at "error" itself, so
// "Error" or an empty name is listed and the numbers go on after it.
void Languages::FillLanguageList() {
  for (int number = 1;; ++number) {
    const std::string name =
        ReadIniValue(kListSection, "Lang" + std::to_string(number), kEndOfList, kLangFile);
    if (name == kEndOfList) break;
    m_form.cbLang.addItem(name);
  }
}

// Every default is the text shown now, so a key the section lacks leaves the design text
// or that of a language applied earlier. The kinds are tested each on its own and
// exactly (a memo is no edit). Captions, node and item texts raise no handler; an edit's
// new text runs its change handler as typing would, so a language may move the book path.
void Languages::ApplyLanguage(std::string name) {
  const ini::IniFile ini(m_programDir + "/" + kLangFile);
  const std::string& prefix = m_form.name();
  auto read = [&](const std::string& key, const std::string& current) {
    return ini.readString(name, prefix + key, current);
  };
  auto retitle = [&](ui::CaptionControl& control) {
    control.setCaption(read(control.name(), control.caption()));
  };

  m_form.setCaption(ini.readString(name, prefix, m_form.caption()));
  for (ui::Component* c : m_form.components()) {
    if (c->kind() == ui::Kind::Button) retitle(static_cast<ui::Button&>(*c));
    if (c->kind() == ui::Kind::Label) retitle(static_cast<ui::Label&>(*c));
    if (c->kind() == ui::Kind::Edit) {
      auto& edit = static_cast<ui::Edit&>(*c);
      edit.setText(read(edit.name(), edit.text()));
    }
    if (c->kind() == ui::Kind::GroupBox) retitle(static_cast<ui::GroupBox&>(*c));
    if (c->kind() == ui::Kind::TabSheet) retitle(static_cast<ui::TabSheet&>(*c));
    if (c->kind() == ui::Kind::TreeView) {
      auto& tree = static_cast<ui::TreeView&>(*c);
      for (int i = 0; i < tree.nodeCount(); ++i)
        tree.setNodeText(i, read(tree.name() + std::to_string(i),
                                 tree.nodes()[static_cast<std::size_t>(i)].text));
    }
    if (c->kind() == ui::Kind::RadioGroup) {
      auto& group = static_cast<ui::RadioGroup&>(*c);
      retitle(group);
      for (int i = 0; i < group.itemCount(); ++i)
        group.setItemText(
            i, read(group.name() + std::to_string(i), group.items()[static_cast<std::size_t>(i)]));
    }
    if (c->kind() == ui::Kind::CheckBox) retitle(static_cast<ui::CheckBox&>(*c));
  }
}

// The retitle comes first: a failure to write "Lang" leaves the window already retitled.
void Languages::cbLangChange(ui::Component&) {
  ApplyLanguage(m_form.cbLang.text());
  m_settings.WriteSetting("String", "Lang", m_form.cbLang.text(), "config.ini");
}

}  // namespace lang
