/*
 * Checks how the texts in lang.ini reach the main window: which names the language list offers,
 * which captions and texts a retitle replaces, and what a pick in the list writes to config.ini.
 * The retitle tests write lang.ini, apply a language and, where the whole window matters, compare
 * snapshots of its texts taken before and after. Tests that use the list write lang.ini before
 * they open a new window, because the list is expected to be filled by then; ApplyLanguage also
 * sees a file written after the window was opened. Input files hold Windows-1251 bytes, while the
 * window's texts are compared as UTF-8.
 */
#include "lang/languages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_form.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Windows-1251 bytes of the Cyrillic words used below.
constexpr std::string_view kRussian1251 = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9";  // Русский
// Stands only in the contents of lang.ini; the window must show the word as UTF-8, so a match
// proves that the value was decoded.
constexpr std::string_view kAbv1251 = "\xC0\xE1\xE2";                      // Абв

using test_support::readFile;
using test_support::writeFile;

using TestWindow = app::MainForm;

// Every text the window shows, keyed by the name a language would use for it (with the
// position for tree nodes and items), so that a retitle shows as the entries it changed.
std::map<std::string, std::string> textsOf(const ui::TForm1& w) {
  std::map<std::string, std::string> out;
  // The empty key is the window itself, as in lang.ini, where its caption has the key "Form1" with
  // no control name behind it.
  out[""] = w.caption();
  for (ui::Component* c : w.components()) {
    const std::string& n = c->name();
    // The casts are separate tests and not an else chain, because one control can give several
    // entries: a radio group gives its caption as "rgSearch" and its items as "rgSearch0" and
    // "rgSearch1". Where two casts write the same key, the later one wins.
    if (auto* caption = dynamic_cast<ui::CaptionControl*>(c)) out[n] = caption->caption();
    if (auto* text = dynamic_cast<ui::TextControl*>(c)) out[n] = text->text();
    // Joins the shown text and the list, so a change in either is seen: with "English" picked from
    // a list of one the entry is "English|English\n".
    if (auto* combo = dynamic_cast<ui::ComboBox*>(c))
      out[n] = combo->text() + "|" + combo->itemsText();
    if (auto* list = dynamic_cast<ui::ListBox*>(c))
      for (int i = 0; i < list->itemCount(); ++i) out[n + std::to_string(i)] = list->item(i);
    if (auto* rich = dynamic_cast<ui::RichEdit*>(c)) out[n] = rich->text();
    // Positions count from 0 and follow the name directly, as in the language keys: the fourth
    // node is "TreeView3".
    if (auto* tree = dynamic_cast<ui::TreeView*>(c))
      for (int i = 0; i < tree->nodeCount(); ++i)
        out[n + std::to_string(i)] = tree->nodes()[static_cast<std::size_t>(i)].text;
    if (auto* group = dynamic_cast<ui::RadioGroup*>(c))
      for (int i = 0; i < group->itemCount(); ++i)
        out[n + std::to_string(i)] = group->items()[static_cast<std::size_t>(i)];
  }
  return out;
}

// Both maps must come from a window with the same controls and items. The lookup uses at, so a key
// that exists only in after throws and fails the test instead of passing as a change.
std::map<std::string, std::string> changes(const std::map<std::string, std::string>& before,
                                           const std::map<std::string, std::string>& after) {
  std::map<std::string, std::string> out;
  for (const auto& [key, text] : after)
    if (before.at(key) != text) out[key] = text;
  return out;
}

// The program started on an empty book with the settings tab in front, config.ini then
// taken away: a retitle that raised an option handler would write config.ini again, so its
// absence shows that none ran.
class LanguagesTest : public ::testing::Test, protected test_support::SettingsPageStart {
 protected:
  LanguagesTest() : SettingsPageStart("languages_test") {}
  // Opens a window before each test has written lang.ini; tests that depend on the language list
  // therefore call newWindow again after putLang.
  void SetUp() override { newWindow(); }

  // The text goes to the file as bytes, so Cyrillic must be passed in Windows-1251, as the two
  // constants above hold it.
  void putLang(std::string_view text) const { writeFile(dir / "lang.ini", text); }
};

// Names are taken from Lang1 upwards until a key is missing, so with 1, 2 and 4 present Lang4 is
// not reached. The end word is matched by exact letter case: "Error" is listed as a name, "error"
// stops the list. A key with an empty value is present and does not stop it.
TEST_F(LanguagesTest, TheListEndsAtTheFirstMissingKeyOrAtError) {
  struct Case {
    std::string_view name;
    std::string langIni;  // nothing written when empty
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"no lang.ini", "", {}},
      {"keys 1, 2 and 4",
       "[LANGUAGES]\nLang1=English\nLang2=Deutsch\nLang4=Polski\n",
       {"English", "Deutsch"}},
      {"Lang2 without Lang1", "[LANGUAGES]\nLang2=Deutsch\n", {}},
      {"error ends the list, Error does not",
       "[LANGUAGES]\nLang1=Error\nLang2=English\nLang3=error\nLang4=Deutsch\n",
       {"Error", "English"}},
      {"an empty name is listed", "[LANGUAGES]\nLang1=\nLang2=English\n", {"", "English"}},
      {"the same name twice",
       "[LANGUAGES]\nLang1=English\nLang2=English\n",
       {"English", "English"}},
      {"Cyrillic name", "[LANGUAGES]\nLang1=" + std::string(kRussian1251) + "\n", {"Русский"}},
      {"section and keys in other letter case",
       "[languages]\nLANG1=English\nlang2=Deutsch\n",
       {"English", "Deutsch"}},
      {"another section is not read", "[English]\nLang1=English\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the case that writes nothing would find the lang.ini of the case before it.
    fs::remove(dir / "lang.ini");
    if (!c.langIni.empty()) putLang(c.langIni);
    newWindow();
    EXPECT_EQ(window->cbLang.items(), c.listed);
    // Filling the list selects nothing: even with names in it the index stays -1 and the text
    // empty.
    EXPECT_EQ(window->cbLang.itemIndex(), -1);
    EXPECT_EQ(window->cbLang.text(), "");
  }
}

// Compares the whole set of changes, so a text that changed without being expected fails a case
// just as a missing change does. The control kinds that must not be retitled are given the value
// "x", which would show up in that set.
TEST_F(LanguagesTest, ARetitleChangesExactlyTheTextsItHasKeysFor) {
  struct Case {
    std::string_view name;
    std::string langIni;
    std::map<std::string, std::string> changed;  // by the keys of textsOf
  };
  const Case cases[] = {
      {"only the node Шрифт", "[English]\nForm1TreeView3=Font\n", {{"TreeView3", "Font"}}},
      {"one of each kind that is retitled",
       "[English]\nForm1=Phone Book\nForm1btnAddphone=Add\nForm1lbFilepath=Book file:\n"
       "Form1edNick=nick\nForm1GroupBox2=Person\nForm1tabBook=Book\nForm1TreeView0=General\n"
       "Form1rgSearch=Search\nForm1rgSearch0=Upwards\nForm1chOntop=Always on top\n",
       {{"", "Phone Book"},
        {"btnAddphone", "Add"},
        {"lbFilepath", "Book file:"},
        {"edNick", "nick"},
        {"GroupBox2", "Person"},
        {"tabBook", "Book"},
        {"TreeView0", "General"},
        {"rgSearch", "Search"},
        {"rgSearch0", "Upwards"},
        {"chOntop", "Always on top"}}},
      {"kinds that are never retitled",
       "[English]\nForm1PageControl1=x\nForm1ToolBar1=x\nForm1tbCreate=x\nForm1ListBox1=x\n"
       "Form1ListBox10=x\nForm1cbGroup=x\nForm1cbSex=x\nForm1cbSex0=x\nForm1memoAdres=x\n"
       "Form1fontpreviewStaticText=x\nForm1HotKey1=x\nForm1TrackBar1=x\nForm1StatusBar1=x\n"
       "Form1richAbout=x\nForm1OpenDialog1=x\nForm1ImageList1=x\nForm1Bevel1=x\n",
       {}},
      {"positions beyond the nodes and items are not read",
       "[English]\nForm1TreeView7=x\nForm1rgSearch2=x\nForm1rgSearch-1=x\n",
       {}},
      {"key names in other letter case",
       "[english]\nFORM1TABBOOK=Book\nform1treeview6=Sorting\n",
       {{"tabBook", "Book"}, {"TreeView6", "Sorting"}}},
      {"Cyrillic text",
       "[English]\nForm1lbLang=" + std::string(kAbv1251) + "\n",
       {{"lbLang", "Абв"}}},
      {"an empty value empties the text", "[English]\nForm1lbLang=\n", {{"lbLang", ""}}},
      {"another language's section is not read", "[Deutsch]\nForm1tabBook=Buch\n", {}},
      {"no section of that name", "[LANGUAGES]\nLang1=English\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A retitle stays in the window, so each case needs a new one; otherwise the texts of the
    // previous case would be its starting point.
    newWindow();
    putLang(c.langIni);
    const auto before = textsOf(*window);
    window->languages().ApplyLanguage("English");
    EXPECT_EQ(changes(before, textsOf(*window)), c.changed);
    EXPECT_FALSE(fs::exists(configPath()));
  }
}

TEST_F(LanguagesTest, RenamingTheSelectedRadioItemKeepsItSelected) {
  putLang("[English]\nForm1rgSearchtype1=Fast\n");
  // These two assertions fix the starting state: without item 1 being selected beforehand, finding
  // index 1 afterwards would not prove that the selection was kept.
  ASSERT_EQ(window->rgSearchtype.items()[1], "Быстро");
  ASSERT_EQ(window->rgSearchtype.itemIndex(), 1);
  window->languages().ApplyLanguage("English");
  EXPECT_EQ(window->rgSearchtype.items()[1], "Fast");
  EXPECT_EQ(window->rgSearchtype.itemIndex(), 1);
  EXPECT_FALSE(fs::exists(configPath()));
}

// The path field is the exception among the retitled controls: its new text is also stored, so
// config.ini comes back. The exact contents show that ApplyLanguage writes no "Lang" entry, unlike
// a pick in the list.
TEST_F(LanguagesTest, ALanguageThatNamesAPathMovesTheBookPath) {
  putLang("[English]\nForm1edFilepath=/books/english.xml\n");
  window->languages().ApplyLanguage("English");
  EXPECT_EQ(window->edFilepath.text(), "/books/english.xml");
  EXPECT_EQ(readFile(configPath()), "[SETTING]\nedFilepath=/books/english.xml\n");
}

// The caption comes first and the controls follow in creation order, whatever the order of
// the section's lines: a path whose write fails ends the retitle at edFilepath, so chOntop
// before it is retitled and Button3 and chSavedata after it are not; "Lang" is not written.
TEST_F(LanguagesTest, AFailingPathWriteEndsTheRetitleAtThePathField) {
  // The section's lines run roughly against the creation order, with the window's caption last, so
  // a retitle that followed the file would give another result.
  putLang(
      "[LANGUAGES]\nLang1=English\n[English]\nForm1chSavedata=Keep\nForm1Button3=...\n"
      "Form1edFilepath=/books/english.xml\nForm1chOntop=On top\nForm1=Phone Book\n");
  newWindow();
  fs::create_directory(configPath());  // a folder in its place: no one can write it
  const auto before = textsOf(*window);
  window->cbLang.userPick(0);
  EXPECT_EQ(dialogs.errors,
            std::vector<std::string>{"Unable to write to " + configPath().string()});
  // The path field shows the new path although storing it failed, so its text is already set when
  // the write throws. The pick in cbLang stays as well.
  EXPECT_EQ(changes(before, textsOf(*window)),
            (std::map<std::string, std::string>{{"", "Phone Book"},
                                                {"chOntop", "On top"},
                                                {"edFilepath", "/books/english.xml"},
                                                {"cbLang", "English|English\n"}}));
  EXPECT_TRUE(fs::is_empty(configPath()));
}

// A retitle touches only the texts its section has keys for and does not first restore the
// original ones, so "Book" from English outlives the switch to Deutsch.
TEST_F(LanguagesTest, AKeyTheNextLanguageLacksKeepsTheTextOfTheOneBefore) {
  putLang("[English]\nForm1tabBook=Book\nForm1tabAbout=About\n[Deutsch]\nForm1tabAbout=Info\n");
  window->languages().ApplyLanguage("English");
  window->languages().ApplyLanguage("Deutsch");
  EXPECT_EQ(window->tabBook.caption(), "Book");
  EXPECT_EQ(window->tabAbout.caption(), "Info");
}

TEST_F(LanguagesTest, PickingALanguageRetitlesAndWritesItsName) {
  putLang("[LANGUAGES]\nLang1=English\nLang2=" + std::string(kRussian1251) +
          "\n[English]\n"
          "Form1lbLang=Language:\n[" +
          std::string(kRussian1251) + "]\nForm1lbLang=" + std::string(kAbv1251) + "\n");
  newWindow();
  window->cbLang.userPick(1);
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(window->lbLang.caption(), "Абв");
  // The name goes back in the same Windows-1251 bytes that lang.ini has, although the list holds
  // it as UTF-8.
  EXPECT_EQ(readFile(configPath()), "[SETTING]\nLang=" + std::string(kRussian1251) + "\n");
  window->cbLang.userPick(0);
  EXPECT_EQ(window->lbLang.caption(), "Language:");
  EXPECT_EQ(readFile(configPath()), "[SETTING]\nLang=English\n");
}

// No path is named here, so the only write is that of the picked name. The caption is already
// changed when it fails, and one error is shown.
TEST_F(LanguagesTest, AFailedWriteOfTheChoiceComesAfterTheRetitle) {
  putLang("[LANGUAGES]\nLang1=English\n[English]\nForm1lbLang=Language:\n");
  newWindow();
  fs::create_directory(configPath());  // a folder in its place: no one can write it
  window->cbLang.userPick(0);
  EXPECT_EQ(window->lbLang.caption(), "Language:");
  EXPECT_EQ(dialogs.errors,
            std::vector<std::string>{"Unable to write to " + configPath().string()});
}

// A missing key and a missing file give the same result, the caller's default. The bare name
// "lang.ini" is found in dir, where putLang writes.
TEST_F(LanguagesTest, ReadIniValueReadsOneValueOrGivesTheDefault) {
  putLang("[English]\nForm1=Phone Book\n");
  EXPECT_EQ(window->languages().ReadIniValue("English", "Form1", "def", "lang.ini"), "Phone Book");
  EXPECT_EQ(window->languages().ReadIniValue("English", "Form2", "def", "lang.ini"), "def");
  EXPECT_EQ(window->languages().ReadIniValue("English", "Form1", "def", "missing.ini"), "def");
}

}  // namespace
