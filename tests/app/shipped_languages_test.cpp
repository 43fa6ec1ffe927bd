#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_form.h"
#include "tests/support/temp_folder.h"
#include "text/windows1251.h"
#include "ui/controls.h"
#include "ui/dialogs.h"

// The lang.ini that the program ships with, checked against the window it retitles and
// then applied through the program's own form, as a user picks each language on the
// settings page.
namespace fs = std::filesystem;
namespace windows1251 = text::windows1251;

namespace {

using test_support::readFile;
using test_support::writeFile;

// The edits that show the user's data (the record, its phone entries, the book path). The
// shipped file leaves them alone: a text for them would stand in for the shown record, be
// saved with it, or move the phone book.
const std::set<std::string> kDataFields = {"edName",      "edFamily",    "edLastname",
                                           "edBirthday",  "edICQ",       "edNick",
                                           "edPhonedesc", "edTelephone", "edFilepath"};

struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;  // in file order, UTF-8
};

// The file read line by line (sections, "key=value", ";" comments), quotes taken off as the
// program's INI reader does.
std::vector<Section> parseIni(const std::string& bytes) {
  std::vector<Section> sections;
  const std::string text = windows1251::toUtf8(bytes);
  std::size_t pos = 0;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
      s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
      s.remove_suffix(1);
    return std::string(s);
  };
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || sections.empty()) {
      ADD_FAILURE() << "stray line: " << line;
      continue;
    }
    std::string value = trim(std::string_view(line).substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    sections.back().entries.emplace_back(trim(std::string_view(line).substr(0, eq)), value);
  }
  return sections;
}

// What a retitle shows for each key: the window's caption, and per component of the kinds
// a language retitles, its caption or text, its node texts and its item texts.
std::map<std::string, std::string> retitledTexts(const ui::TForm1& form) {
  std::map<std::string, std::string> texts;
  const std::string& prefix = form.name();
  texts[prefix] = form.caption();
  for (const ui::Component* c : form.components()) {
    const std::string key = prefix + c->name();
    switch (c->kind()) {
      case ui::Kind::Button:
      case ui::Kind::Label:
      case ui::Kind::GroupBox:
      case ui::Kind::TabSheet:
      case ui::Kind::CheckBox:
        texts[key] = static_cast<const ui::CaptionControl&>(*c).caption();
        break;
      case ui::Kind::Edit:
        texts[key] = static_cast<const ui::Edit&>(*c).text();
        break;
      case ui::Kind::TreeView: {
        const auto& nodes = static_cast<const ui::TreeView&>(*c).nodes();
        for (std::size_t i = 0; i < nodes.size(); ++i)
          texts[key + std::to_string(i)] = nodes[i].text;
        break;
      }
      case ui::Kind::RadioGroup: {
        const auto& group = static_cast<const ui::RadioGroup&>(*c);
        texts[key] = group.caption();
        for (std::size_t i = 0; i < group.items().size(); ++i)
          texts[key + std::to_string(i)] = group.items()[i];
        break;
      }
      default:
        break;
    }
  }
  return texts;
}

bool hasCyrillic(std::string_view utf8) {
  // Cyrillic letters are U+0400..U+04FF: lead bytes 0xD0..0xD3 in UTF-8.
  for (unsigned char ch : utf8)
    if (ch >= 0xD0 && ch <= 0xD3) return true;
  return false;
}

const char* kBook =
    "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n"
    "<parent>\n"
    "  <user><groupname>work</groupname><nick>boss</nick><family>Smith</family><name>John</name>"
    "<lastname>P</lastname><sex/><birthday>1.1.1970</birthday><icq>42</icq><adress>Kyiv</adress>"
    "<emails/><phonenumbers><phone0>111</phone0><disc0>home</disc0></phonenumbers></user>\n"
    "</parent>\n";

class ShippedLanguages : public ::testing::Test {
 protected:
  void SetUp() override {
    shipped = readFile(PHONEBOOK_SHIPPED_LANG_INI);
    ASSERT_FALSE(shipped.empty()) << PHONEBOOK_SHIPPED_LANG_INI;
    sections = parseIni(shipped);
  }

  const Section* section(std::string_view name) const {
    for (const Section& s : sections)
      if (s.name == name) return &s;
    return nullptr;
  }
  std::vector<std::string> languages() const {
    std::vector<std::string> names;
    if (const Section* list = section("LANGUAGES"))
      for (const auto& [key, value] : list->entries) names.push_back(value);
    return names;
  }

  std::string shipped;
  std::vector<Section> sections;
};

}  // namespace

TEST_F(ShippedLanguages, EverySectionHoldsAKeyForEachRetitledTextAndNoOther) {
  ui::RecordingDialogs dialogs;
  const app::MainForm form(dialogs, "/nonexistent");
  std::set<std::string> expected;
  for (const auto& [key, text] : retitledTexts(form))
    if (!kDataFields.contains(key.substr(form.name().size()))) expected.insert(key);
  ASSERT_EQ(expected.size(), 102u);

  const std::vector<std::string> names = languages();
  ASSERT_EQ(names, (std::vector<std::string>{"English", "Українська", "Русский"}));
  const Section* list = section("LANGUAGES");
  for (std::size_t i = 0; i < list->entries.size(); ++i)
    EXPECT_EQ(list->entries[i].first, "Lang" + std::to_string(i + 1));

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Section* s = section(name);
    ASSERT_NE(s, nullptr);
    std::set<std::string> keys;
    for (const auto& [key, value] : s->entries) {
      EXPECT_TRUE(keys.insert(key).second) << "twice: " << key;
      EXPECT_TRUE(expected.contains(key)) << "names nothing that a language retitles: " << key;
    }
    for (const std::string& key : expected) EXPECT_TRUE(keys.contains(key)) << "missing: " << key;
  }
  // The Russian section gives the design texts back, except that the settings pages, whose
  // tabs never show and carry their own names at design, get the names of their tree nodes.
  const auto design = retitledTexts(form);
  for (const auto& [key, value] : section("Русский")->entries)
    if (design.at(key) != key.substr(form.name().size())) {
      EXPECT_EQ(value, design.at(key)) << key;
    }
}

TEST_F(ShippedLanguages, PickingEachLanguageRetitlesTheWholeWindowAndLeavesTheDataAlone) {
  test_support::TempFolder tmp{"shipped_lang"};
  const fs::path programDir = tmp.path() / "program";
  fs::create_directories(programDir);
  writeFile(programDir / "lang.ini", shipped);
  const fs::path book = tmp.path() / "book.xml";
  writeFile(book, kBook);
  writeFile(programDir / "config.ini", "[SETTING]\nedFilepath=" + book.string() + "\n");

  ui::RecordingDialogs dialogs;
  app::MainForm form(dialogs, programDir.string());
  form.boundary([&] { form.FormCreate(); });
  ASSERT_TRUE(dialogs.messages.empty());
  ASSERT_TRUE(dialogs.errors.empty());
  ASSERT_EQ(form.edNick.text(), "boss");
  const auto shown = retitledTexts(form);

  const std::vector<std::string> names = languages();
  ASSERT_EQ(form.cbLang.itemCount(), static_cast<int>(names.size()));
  for (int i = 0; i < form.cbLang.itemCount(); ++i) {
    SCOPED_TRACE(names[static_cast<std::size_t>(i)]);
    form.PageControl1.userSelectPage(2);
    form.cbLang.userPick(i);
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    const auto texts = retitledTexts(form);
    for (const auto& [key, value] : section(names[static_cast<std::size_t>(i)])->entries)
      EXPECT_EQ(texts.at(key), value) << key;
    // The record, its phone entries and the book path are still the user's.
    for (const std::string& field : kDataFields)
      EXPECT_EQ(texts.at(form.name() + field), shown.at(form.name() + field)) << field;
    if (names[static_cast<std::size_t>(i)] == "English") {
      for (const auto& [key, value] : texts) {
        if (!kDataFields.contains(key.substr(form.name().size()))) {
          EXPECT_FALSE(hasCyrillic(value)) << key << " still shows " << value;
        }
      }
    }
    EXPECT_NE(readFile(programDir / "config.ini")
                  .find("Lang=" + windows1251::fromUtf8(names[static_cast<std::size_t>(i)])),
              std::string::npos);
  }
  EXPECT_EQ(form.edFilepath.text(), book.string());
}
