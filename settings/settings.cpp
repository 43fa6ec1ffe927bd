/*
 * Carries the option controls' state into section "SETTING" of config.ini and back. A control's
 * change event runs its handler, which hands the control to storeOption, and WriteSetting checks
 * and converts the text before writing it under the control's name. LoadSettings goes the other
 * way, and because its setters fire the same events, a restored option can pass through its
 * handler and be written again. That write-back depends on wire having connected the handlers
 * first. The remembered nick and group live in the shared book state instead of in controls, so
 * they are loaded and stored separately.
 */
#include "settings/settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ini/ini_file.h"
#include "text/failure.h"
#include "text/text.h"

namespace settings {

using ini::IniFile;

namespace {

// WriteSetting and LoadSettings both use this name; a change to it would leave the options already
// stored under the old section unread.
constexpr std::string_view kSection = "SETTING";
constexpr const char* kConfigFile = "config.ini";

// Whether `text` is a decimal number (sign, digits with an optional fraction, optional
// exponent), however long, and if so whether it is other than zero. Only the digits before
// the exponent decide that, so no number is too large or too small to tell.
std::optional<bool> parseNumberIsNonZero(std::string_view text) {
  // One cursor moves through sign, digits and exponent, and the text is a number only if it ends
  // up at the end. For "-0.50e3" the sign takes it to 1, the digit loop stops at 5 with nonZero
  // set by the "5", the exponent takes it to 7, the full length, and the result is true.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  bool nonZero = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      nonZero = nonZero || c != '0';
    } else if (c == '.' && !point) {
      // Only the first point is taken. In "1.2.3" the loop stops at the second one, at position 3,
      // and the check for leftover text rejects the whole.
      point = true;
    } else {
      break;
    }
  }
  // At least one digit is needed on either side of the point: ".5" and "5." pass, while an empty
  // text, "-" and "." are no numbers. A leading blank also ends here, since it stops the loop at
  // once.
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Remembers where the exponent's digits should start, so that "1e" and "1e+", which have none,
    // can be told from "1e5".
    const std::size_t exponent = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == exponent) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // The exponent has no say here: "0e5" is false and "1e-999" is true, though the latter would
  // round to zero as a double.
  return nonZero;
}

// Any number (non-zero is true), or "True"/"False" in any letter case.
std::optional<bool> parseBoolean(std::string_view text) {
  // The condition tests whether a number was found, not its value, so "0" returns false from here
  // and does not fall through to the words.
  if (const auto number = parseNumberIsNonZero(text)) return number;
  if (text::equalsIgnoreCase(text, "true")) return true;
  if (text::equalsIgnoreCase(text, "false")) return false;
  return std::nullopt;
}

}  // namespace

// The form, state, page and book are kept as references and must outlive this object; only the
// folder text is owned.
Settings::Settings(ui::TForm1& form, book::BookState& state, book::BookPage& page,
                   const store::PhoneBook& book, std::string programDir)
    : m_form(form),
      m_state(state),
      m_page(page),
      m_book(book),
      m_programDir(std::move(programDir)) {}

// The handlers capture this object's address, so it must stay in place for as long as the controls
// can raise events. Until this has run, a change of an option is not stored.
void Settings::wire() {
  ui::TForm1& f = m_form;
  f.edFilepath.OnChange = [this](ui::Component& s) { edFilepathChange(s); };
  f.chAutorun.OnClick = [this](ui::Component& s) { chAutorunClick(s); };
  f.chLogon.OnClick = [this](ui::Component& s) { chLogonClick(s); };
  f.chMinimizetray.OnClick = [this](ui::Component& s) { chMinimizetrayClick(s); };
  f.chClosetray.OnClick = [this](ui::Component& s) { chClosetrayClick(s); };
  f.chStartminimize.OnClick = [this](ui::Component& s) { chStartminimizeClick(s); };
  f.chHidepanel.OnClick = [this](ui::Component& s) { chHidepanelClick(s); };
  f.chOntop.OnClick = [this](ui::Component& s) { chOntopClick(s); };
  f.chSticwindow.OnClick = [this](ui::Component& s) { chSticwindowClick(s); };
  f.chSaveposition.OnClick = [this](ui::Component& s) { chSavepositionClick(s); };
  f.chSavedata.OnClick = [this](ui::Component& s) { chSavedataClick(s); };
  f.chPopupdelete.OnClick = [this](ui::Component& s) { chPopupdeleteClick(s); };
  f.chPopupdeleteall.OnClick = [this](ui::Component& s) { chPopupdeleteallClick(s); };
  f.chPopupexit.OnClick = [this](ui::Component& s) { chPopupexitClick(s); };
  f.chPopupchange.OnClick = [this](ui::Component& s) { chPopupchangeClick(s); };
  f.chPopupadd.OnClick = [this](ui::Component& s) { chPopupaddClick(s); };
  f.chPopupbirthday.OnClick = [this](ui::Component& s) { chPopupbirthdayClick(s); };
  f.chSearchnick.OnClick = [this](ui::Component& s) { chSearchnickClick(s); };
  f.chSearchname.OnClick = [this](ui::Component& s) { chSearchnameClick(s); };
  f.chSearchfamily.OnClick = [this](ui::Component& s) { chSearchfamilyClick(s); };
  f.chSearchlastname.OnClick = [this](ui::Component& s) { chSearchlastnameClick(s); };
  f.chSearchphone.OnClick = [this](ui::Component& s) { chSearchphoneClick(s); };
  f.chSearchmail.OnClick = [this](ui::Component& s) { chSearchmailClick(s); };
  f.chSearchicq.OnClick = [this](ui::Component& s) { chSearchicqClick(s); };
  f.chSearchadress.OnClick = [this](ui::Component& s) { chSearchadressClick(s); };
  f.chSearchurl.OnClick = [this](ui::Component& s) { chSearchurlClick(s); };
  f.chSearchbirthday.OnClick = [this](ui::Component& s) { chSearchbirthdayClick(s); };
  f.rgSearchresult.OnClick = [this](ui::Component& s) { rgSearchresultClick(s); };
  f.rgSearch.OnClick = [this](ui::Component& s) { rgSearchClick(s); };
  f.rgSearchtype.OnClick = [this](ui::Component& s) { rgSearchtypeClick(s); };
  f.TreeView.OnChange = [this](ui::Component& s, int node) { TreeViewChange(s, node); };
  f.Button3.OnClick = [this](ui::Component& s) { Button3Click(s); };
}

// Gives the path WriteSetting builds when it is passed kConfigFile, so loading and storing meet in
// the same file.
std::string Settings::configPath() const { return m_programDir + "/" + kConfigFile; }

// The type words are compared exactly, each on its own: at most one of them matches, and
// a word in other letter case or abbreviated matches none and writes nothing.
void Settings::WriteSetting(const std::string& type, const std::string& key,
                            const std::string& value, const std::string& file) {
  const IniFile ini(m_programDir + "/" + file);
  if (type == "String" || type == "string") ini.writeString(kSection, key, value);
  if (type == "Integer" || type == "integer") {
    // Parsing comes before the write, so a bad value throws with the file untouched. What is
    // written is the parsed number, not the caller's spelling of it.
    const auto number = ini::parseInteger(value, ini::IntegerDigits::Decimal);
    if (!number) throw text::Failure("'" + value + "' is not a valid integer value");
    ini.writeInteger(kSection, key, *number);
  }
  if (type == "Bool" || type == "bool") {
    const auto flag = parseBoolean(value);
    if (!flag) throw text::Failure("'" + value + "' is not a valid boolean value");
    // The flag is written in one form whatever the caller passed: "-1", "2.5" and "TRUE" all
    // become "1".
    ini.writeBool(kSection, key, *flag);
  }
}

// Every default is the control's current state, so a missing key or a value that does
// not read leaves the control as it is and runs no handler. Setting a control runs its
// handler only on a real change; those handlers are what writes keys back (a ticked box
// read from "7" is rewritten as "1"). A failing write ends the restore at that control.
void Settings::LoadSettings() {
  const IniFile ini(configPath());
  // A handler may write to the file in the middle of this loop. Each key is read before its own
  // control is set, so the write-back replaces a value that has already been used.
  for (ui::Component* c : m_form.components()) {
    if (c->kind() == ui::Kind::CheckBox) {
      auto& box = static_cast<ui::CheckBox&>(*c);
      box.setChecked(ini.readBool(kSection, box.name(), box.checked()));
    }
    if (c->kind() == ui::Kind::RadioGroup) {
      auto& group = static_cast<ui::RadioGroup&>(*c);
      group.setItemIndex(ini.readInteger(kSection, group.name(), group.itemIndex()));
    }
    if (c->kind() == ui::Kind::ComboBox) {
      auto& combo = static_cast<ui::ComboBox&>(*c);
      // wire connects no combo box, so no handler of this class writes this text back.
      combo.setText(ini.readString(kSection, combo.name(), combo.text()));
    }
    if (c->kind() == ui::Kind::Edit) {
      auto& edit = static_cast<ui::Edit&>(*c);
      // For edFilepath a changed text runs edFilepathChange, which stores the path just read.
      edit.setText(ini.readString(kSection, edit.name(), edit.text()));
    }
  }
  // These two are set after all the controls, so a write that fails in the loop leaves them as
  // they were. Unlike a control, they do not keep their current value when the key is missing:
  // they become empty and kAllGroups. Longer texts are cut to kShortTextChars.
  m_state.LastRecord = text::cut(ini.readString(kSection, "lastrecord", ""), book::kShortTextChars);
  m_state.LastGroup =
      text::cut(ini.readString(kSection, "lastgroup", book::kAllGroups), book::kShortTextChars);
}

// The two writes are separate: if the first throws, "lastgroup" keeps its old value in the file.
void Settings::StoreLastShown() {
  WriteSetting("String", "lastrecord", m_state.LastRecord, kConfigFile);
  WriteSetting("String", "lastgroup", m_state.LastGroup, kConfigFile);
}

// A ticked box is passed as "-1", which parseBoolean reads as non-zero, so the file gets "1"; an
// unticked one gives "0". The key is the control's name, the same one LoadSettings looks up.
void Settings::storeOption(const ui::CheckBox& box) {
  WriteSetting("Bool", box.name(), box.checked() ? "-1" : "0", kConfigFile);
}

// The index is passed as text because WriteSetting takes only text. The "Integer" type keeps it
// whole, where "Bool" would turn an index of 2 into "1".
void Settings::storeOption(const ui::RadioGroup& group) {
  WriteSetting("Integer", group.name(), std::to_string(group.itemIndex()), kConfigFile);
}

// Runs on every change of the text, typed or set by code, so the stored path follows the
// field keystroke by keystroke.
void Settings::edFilepathChange(ui::Component&) {
  // Stores whatever the field holds at that moment, without checking that such a file exists.
  WriteSetting("String", m_form.edFilepath.name(), m_form.edFilepath.text(), kConfigFile);
}

// The click handlers ignore the sender and read their own control from the form, so the control
// must already hold its new state when its event runs. A failed write is not caught here and
// reaches whoever changed the control.
void Settings::chAutorunClick(ui::Component&) { storeOption(m_form.chAutorun); }
void Settings::chLogonClick(ui::Component&) { storeOption(m_form.chLogon); }
void Settings::chMinimizetrayClick(ui::Component&) { storeOption(m_form.chMinimizetray); }
void Settings::chClosetrayClick(ui::Component&) { storeOption(m_form.chClosetray); }
void Settings::chStartminimizeClick(ui::Component&) { storeOption(m_form.chStartminimize); }
void Settings::chHidepanelClick(ui::Component&) { storeOption(m_form.chHidepanel); }
void Settings::chOntopClick(ui::Component&) { storeOption(m_form.chOntop); }
void Settings::chSticwindowClick(ui::Component&) { storeOption(m_form.chSticwindow); }
void Settings::chSavepositionClick(ui::Component&) { storeOption(m_form.chSaveposition); }
void Settings::chSavedataClick(ui::Component&) { storeOption(m_form.chSavedata); }
void Settings::chPopupdeleteClick(ui::Component&) { storeOption(m_form.chPopupdelete); }
void Settings::chPopupdeleteallClick(ui::Component&) { storeOption(m_form.chPopupdeleteall); }
void Settings::chPopupexitClick(ui::Component&) { storeOption(m_form.chPopupexit); }
void Settings::chPopupchangeClick(ui::Component&) { storeOption(m_form.chPopupchange); }
void Settings::chPopupaddClick(ui::Component&) { storeOption(m_form.chPopupadd); }
void Settings::chPopupbirthdayClick(ui::Component&) { storeOption(m_form.chPopupbirthday); }
void Settings::chSearchnickClick(ui::Component&) { storeOption(m_form.chSearchnick); }
void Settings::chSearchnameClick(ui::Component&) { storeOption(m_form.chSearchname); }
void Settings::chSearchfamilyClick(ui::Component&) { storeOption(m_form.chSearchfamily); }
void Settings::chSearchlastnameClick(ui::Component&) { storeOption(m_form.chSearchlastname); }
void Settings::chSearchphoneClick(ui::Component&) { storeOption(m_form.chSearchphone); }
void Settings::chSearchmailClick(ui::Component&) { storeOption(m_form.chSearchmail); }
void Settings::chSearchicqClick(ui::Component&) { storeOption(m_form.chSearchicq); }
void Settings::chSearchadressClick(ui::Component&) { storeOption(m_form.chSearchadress); }
void Settings::chSearchurlClick(ui::Component&) { storeOption(m_form.chSearchurl); }
void Settings::chSearchbirthdayClick(ui::Component&) { storeOption(m_form.chSearchbirthday); }
// For the radio groups the overload that stores the item index is chosen by the control's type.
void Settings::rgSearchresultClick(ui::Component&) { storeOption(m_form.rgSearchresult); }
void Settings::rgSearchClick(ui::Component&) { storeOption(m_form.rgSearch); }
void Settings::rgSearchtypeClick(ui::Component&) { storeOption(m_form.rgSearchtype); }

}  // namespace settings
