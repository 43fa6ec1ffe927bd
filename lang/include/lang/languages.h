#pragma once

#include <string>

#include "settings/settings.h"
#include "ui/component.h"
#include "ui/form1.h"

// lang.ini: the list of languages and the retitling of the window.
//
// lang.ini lies in the program folder and is only read. Section "LANGUAGES" lists the
// names as Lang1, Lang2, ...; each language's section holds replacement texts keyed
// "Form1" + control name (tree nodes and radio-group items add their position). A missing
// key leaves the text shown now. The chosen language is written to config.ini through
// Settings and never read back: each start shows the design texts.
namespace lang {

class Languages {
 public:
  // `programDir` is the folder of the executable (no trailing separator).
  Languages(ui::TForm1& form, settings::Settings& settings, std::string programDir);

  // Connects cbLang's change to cbLangChange: the one place where it is wired. The window
  // calls it once, when it is made.
  void wire();

  // One value of `file` in the program folder; `def` when the file, section or key is
  // missing.
  std::string ReadIniValue(const std::string& section, const std::string& key,
                           const std::string& def, const std::string& file);

  // Start-up: adds Lang1, Lang2, ... of "LANGUAGES" to cbLang until a key is missing or
  // holds exactly "error".
  void FillLanguageList();

  // Retitles the window from the section `name` of lang.ini. The name is taken by value:
  // the retitle writes controls, and a caller may hand it a control's own text.
  void ApplyLanguage(std::string name);

  // The user picked a language in cbLang.
  void cbLangChange(ui::Component& Sender);

 private:
  ui::TForm1& m_form;
  settings::Settings& m_settings;
  std::string m_programDir;
};

}  // namespace lang
