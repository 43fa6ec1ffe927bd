/*
 * Checks how the settings tab and config.ini follow each other, with a whole main window started
 * in a temporary program folder. A test either writes config.ini and calls LoadSettings, or starts
 * the program on such a file, or acts on the controls as a user would; then it compares the
 * controls' state and the file's bytes. Reports and the file chooser go through the dialogs
 * object, where tests queue answers and look up what was asked or shown. The file holds
 * Windows-1251 while the controls give UTF-8, hence the byte constants. A second fixture adds a
 * book of one record for the chooser's tests.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_form.h"
#include "book/book_state.h"
#include "tests/support/child_process.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"
#include "text/failure.h"

namespace {

namespace fs = std::filesystem;
using test_support::runUnprivileged;

// Windows-1251 bytes of the Cyrillic words used below.
constexpr std::string_view kAllGroups1251 = "\xC2\xF1\xE5 \xE3\xF0\xF3\xEF\xEF\xFB";  // Все группы
// Written as escapes because the Cyrillic literals in this source are UTF-8: Вася is four bytes in
// config.ini but eight in the text that a control returns.
constexpr std::string_view kVasya1251 = "\xC2\xE0\xF1\xFF";                           // Вася
constexpr std::string_view kFriends1251 = "\xC4\xF0\xF3\xE7\xFC\xFF";  // Друзья
constexpr std::string_view kMan1251 = "\xCC\xF3\xE6";                  // Муж
// Its backslashes are ordinary characters to a POSIX path, so the whole text is one bare file name
// without a folder. The chooser test below relies on that and expects the current folder for it.
constexpr std::string_view kDesignPath = "C:\\Programm Files\\Vevidavo\\phone book\\base.xml";

using test_support::readFile;
using test_support::writeFile;

// Repeats a whole string, which the fill constructor of std::string can't do for а with its two
// bytes in UTF-8. A count of zero or less gives the empty string.
std::string repeat(std::string_view s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

using TestWindow = app::MainForm;
using test_support::optionPageOf;
using test_support::showOptionPage;

// The program started on an empty book with the settings tab in front, config.ini then
// taken away, so that each test sees exactly what it writes.
class SettingsTest : public ::testing::Test, protected test_support::SettingsPageStart {
 protected:
  SettingsTest() : SettingsPageStart("settings_test") {}
  void SetUp() override { newWindow(); }

  std::string config() const { return readFile(configPath()); }
  // Takes the bytes as they are to stand on disk, so a Cyrillic value has to come in as
  // Windows-1251, such as kVasya1251.
  void putConfig(std::string_view text) const { writeFile(configPath(), text); }
};

// The type word is matched exactly: String and string both work, while STRING, Str and the empty
// word write nothing and raise nothing. Integers are stored in plain decimal, so "+007" becomes 7,
// whereas String keeps "007". A Bool takes True and False in any of the cases shown, or a number,
// which is false just when it is zero. A value that does not convert raises a failure before
// config.ini comes into being.
TEST_F(SettingsTest, WriteSettingConvertsByTheExactTypeWord) {
  struct Case {
    std::string_view name;
    std::string type;
    std::string value;
    std::optional<std::string> file;  // config.ini afterwards; nothing when none is made
    std::string error;                // the failure's text, empty when none
  };
  const std::string vasyaUtf8 = "Вася";
  // The Bool numbers are more than integers: 0.5 is true though it would truncate to 0, -0.00e+12
  // is zero whatever its exponent, and a one with 40 zeros is true although no integer type holds
  // it. Yet at least one digit is needed, and an exponent needs digits of its own.
  const Case cases[] = {
      {"String writes the text as it stands", "String", vasyaUtf8,
       "[SETTING]\nk=" + std::string(kVasya1251) + "\n", ""},
      {"string in lower case too", "string", "a b", "[SETTING]\nk=a b\n", ""},
      {"String keeps an integer's text", "String", "007", "[SETTING]\nk=007\n", ""},
      {"Integer in decimal", "Integer", "-12", "[SETTING]\nk=-12\n", ""},
      {"integer drops a plus and leading zeros", "integer", "+007", "[SETTING]\nk=7\n", ""},
      {"Integer that is no number", "Integer", "abc", std::nullopt,
       "'abc' is not a valid integer value"},
      {"Integer from the empty text", "Integer", "", std::nullopt,
       "'' is not a valid integer value"},
      {"Integer too large", "Integer", "99999999999", std::nullopt,
       "'99999999999' is not a valid integer value"},
      {"Bool -1 is true", "Bool", "-1", "[SETTING]\nk=1\n", ""},
      {"bool 1 is true", "bool", "1", "[SETTING]\nk=1\n", ""},
      {"Bool 0 is false", "Bool", "0", "[SETTING]\nk=0\n", ""},
      {"Bool any other number is true", "Bool", "5", "[SETTING]\nk=1\n", ""},
      {"Bool a fraction is a number too", "Bool", "0.5", "[SETTING]\nk=1\n", ""},
      {"Bool a zero with fraction and exponent is false", "Bool", "-0.00e+12", "[SETTING]\nk=0\n",
       ""},
      {"Bool a number too long for any integer", "Bool", "1" + std::string(40, '0'),
       "[SETTING]\nk=1\n", ""},
      {"Bool a point alone is no number", "Bool", ".", std::nullopt,
       "'.' is not a valid boolean value"},
      {"Bool an exponent without digits is no number", "Bool", "1e", std::nullopt,
       "'1e' is not a valid boolean value"},
      {"Bool from the empty text", "Bool", "", std::nullopt, "'' is not a valid boolean value"},
      {"Bool True", "Bool", "True", "[SETTING]\nk=1\n", ""},
      {"bool false in lower case", "bool", "false", "[SETTING]\nk=0\n", ""},
      {"Bool TRUE in capitals", "Bool", "TRUE", "[SETTING]\nk=1\n", ""},
      {"Bool that is neither", "Bool", "abc", std::nullopt, "'abc' is not a valid boolean value"},
      {"Bool yes is no word it knows", "Bool", "yes", std::nullopt,
       "'yes' is not a valid boolean value"},
      {"STRING in capitals writes nothing", "STRING", "x", std::nullopt, ""},
      {"Str abbreviated writes nothing", "Str", "x", std::nullopt, ""},
      {"BOOL in capitals writes nothing", "BOOL", "1", std::nullopt, ""},
      {"empty type word writes nothing", "", "x", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the file gone beforehand, its mere existence after the call tells whether the row wrote
    // anything.
    fs::remove(configPath());
    std::string error;
    try {
      window->settings().WriteSetting(c.type, "k", c.value, "config.ini");
    } catch (const text::Failure& e) {
      error = e.what();
    }
    // Compared for the rows that should succeed too: there the text must have stayed empty.
    EXPECT_EQ(error, c.error);
    if (c.file) {
      EXPECT_EQ(config(), *c.file);
    } else {
      EXPECT_FALSE(fs::exists(configPath()));
    }
  }
}

// The last argument is a bare file name that is looked up in the program folder. Naming another
// file must leave config.ini alone, here not even created.
TEST_F(SettingsTest, WriteSettingUsesTheNamedFileOfTheProgramFolder) {
  window->settings().WriteSetting("String", "Lang", "English", "other.ini");
  EXPECT_EQ(readFile(dir / "other.ini"), "[SETTING]\nLang=English\n");
  EXPECT_FALSE(fs::exists(configPath()));
}

// A restored value is written back in its normal form when restoring it changes the control:
// chOntop=7 ticks the box and becomes chOntop=1. When the control already stands there, the line
// stays as it is, odd spelling included: "chOntop=0 " keeps its trailing blank. A radio index is
// brought into range first, so rgSearch=5 selects the last item, 1, and stores 1. Anything below
// -1 counts as -1, and deselecting writes nothing, so rgSearchtype=-5 stays in the file.
TEST_F(SettingsTest, LoadSettingsRestoresEachKindAndWritesBackOnlyWhatChanged) {
  struct Case {
    std::string_view name;
    std::string before;  // config.ini as the start finds it (Windows-1251)
    std::function<void(const TestWindow&)> check;
    std::optional<std::string> after;  // config.ini after the restore; nothing: unchanged
  };
  const Case cases[] = {
      {"check box 1 ticks it", "[SETTING]\nchOntop=1\n",
       [](const TestWindow& w) { EXPECT_TRUE(w.chOntop.checked()); }, std::nullopt},
      {"check box 7 ticks it and is rewritten as 1", "[SETTING]\nchOntop=7\n",
       [](const TestWindow& w) { EXPECT_TRUE(w.chOntop.checked()); }, "[SETTING]\nchOntop=1\n"},
      {"check box -1 is rewritten as 1", "[SETTING]\nchSearchurl=-1\n",
       [](const TestWindow& w) { EXPECT_TRUE(w.chSearchurl.checked()); },
       "[SETTING]\nchSearchurl=1\n"},
      {"check box true is no number and leaves the line", "[SETTING]\nchOntop=true\n",
       [](const TestWindow& w) { EXPECT_FALSE(w.chOntop.checked()); }, std::nullopt},
      {"check box 0 equals the design and writes nothing", "[SETTING]\nchOntop=0 \n",
       [](const TestWindow& w) { EXPECT_FALSE(w.chOntop.checked()); }, std::nullopt},
      {"radio group 5 selects the last item and stores it", "[SETTING]\nrgSearch=5\n",
       [](const TestWindow& w) { EXPECT_EQ(w.rgSearch.itemIndex(), 1); },
       "[SETTING]\nrgSearch=1\n"},
      {"radio group -1 deselects and writes nothing", "[SETTING]\nrgSearchtype=-1\n",
       [](const TestWindow& w) { EXPECT_EQ(w.rgSearchtype.itemIndex(), -1); }, std::nullopt},
      {"radio group below -1 counts as -1", "[SETTING]\nrgSearchtype=-5\n",
       [](const TestWindow& w) { EXPECT_EQ(w.rgSearchtype.itemIndex(), -1); }, std::nullopt},
      {"radio group at its design index changes nothing", "[SETTING]\nrgSearchtype=1\n",
       [](const TestWindow& w) { EXPECT_EQ(w.rgSearchtype.itemIndex(), 1); }, std::nullopt},
      {"radio group in hexadecimal is stored in decimal", "[SETTING]\nrgSearchresult=0x2\n",
       [](const TestWindow& w) { EXPECT_EQ(w.rgSearchresult.itemIndex(), 2); },
       "[SETTING]\nrgSearchresult=2\n"},
      {"section and key in capitals match", "[setting]\nCHONTOP=1\n",
       [](const TestWindow& w) { EXPECT_TRUE(w.chOntop.checked()); }, std::nullopt},
      {"another section is not read", "[OTHER]\nchOntop=1\nedFilepath=x\n",
       [](const TestWindow& w) {
         // The same key stands in [OTHER], so the box may stay unticked only because the section
         // does not match.
         EXPECT_FALSE(w.chOntop.checked());
         EXPECT_NE(w.edFilepath.text(), "x");
       },
       std::nullopt},
      {"an empty path key empties the path field", "[SETTING]\nedFilepath=\n",
       [](const TestWindow& w) { EXPECT_EQ(w.edFilepath.text(), ""); }, std::nullopt},
      {"the path field shows the stored path",
       "[SETTING]\nedFilepath=/b/" + std::string(kVasya1251) + ".xml\n",
       [](const TestWindow& w) { EXPECT_EQ(w.edFilepath.text(), "/b/Вася.xml"); }, std::nullopt},
      {"other edits show their key and write nothing",
       "[SETTING]\nedNick=" + std::string(kVasya1251) + "\nEdit1=dev\n",
       [](const TestWindow& w) {
         EXPECT_EQ(w.edNick.text(), "Вася");
         EXPECT_EQ(w.Edit1.text(), "dev");
       },
       std::nullopt},
      {"editable combo boxes show their key, pick-only lists ignore it",
       "[SETTING]\ncbSex=" + std::string(kMan1251) +
           "\nfontsymbolsComboBox=Latin\ncbLang=English\n"
           "cbGroup=" +
           std::string(kFriends1251) + "\n",
       [](const TestWindow& w) {
         // An editable combo box accepts any stored text, while cbLang and cbGroup keep what they
         // had: empty and Все группы, not the stored English and Друзья.
         EXPECT_EQ(w.cbSex.text(), "Муж");
         EXPECT_EQ(w.fontsymbolsComboBox.text(), "Latin");
         EXPECT_EQ(w.cbLang.text(), "");
         EXPECT_EQ(w.cbGroup.text(), "Все группы");
       },
       std::nullopt},
      {"lastrecord and lastgroup keep 30 characters",
       "[SETTING]\nlastrecord=" + std::string(kVasya1251) + "\nlastgroup=" + repeat("\xE0", 40) +
           "\n",
       [](const TestWindow& w) {
         EXPECT_EQ(w.bookState().LastRecord, "Вася");
         // The limit counts characters: 40 bytes \xE0 in the file become 30 letters а, which take
         // 60 bytes in UTF-8.
         EXPECT_EQ(w.bookState().LastGroup, repeat("а", 30));
       },
       std::nullopt},
      {"lastgroup in Cyrillic", "[SETTING]\nlastgroup=" + std::string(kFriends1251) + "\n",
       [](const TestWindow& w) { EXPECT_EQ(w.bookState().LastGroup, "Друзья"); }, std::nullopt},
      {"password fields are restored, never written",
       "[SETTING]\neditOldpass=secret\neditNewpass=\n",
       [](const TestWindow& w) {
         EXPECT_EQ(w.editOldpass.text(), "secret");
         EXPECT_EQ(w.editNewpass.text(), "");
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window per row, since the controls would otherwise keep what the row before restored.
    // The file is put down after the start, so the LoadSettings call below is the one that reads
    // it, with the controls still in their design state.
    newWindow();
    putConfig(c.before);
    window->settings().LoadSettings();
    c.check(*window);
    // Compares bytes, so writing the same text again counts as unchanged.
    EXPECT_EQ(config(), c.after ? *c.after : c.before);
  }
}

// Without config.ini the start keeps the design; the only key it writes is the path that
// the failed load of the design's path moves to base2.xml.
TEST_F(SettingsTest, AStartWithoutAFileKeepsTheDesignAndStoresOnlyTheFallbackPath) {
  // The fixture's window goes away before the new start, and window is pointed at the new one at
  // once; until then the old pointer must not be used.
  program.form.reset();
  window = &program.start();
  for (ui::Component* c : window->components()) {
    if (c->kind() == ui::Kind::CheckBox) {
      SCOPED_TRACE(c->name());
      // The cast relies on the kind checked just above. Going through all components covers check
      // boxes added later without a change here.
      EXPECT_FALSE(static_cast<ui::CheckBox*>(c)->checked());
    }
  }
  EXPECT_EQ(window->rgSearchresult.itemIndex(), -1);
  EXPECT_EQ(window->rgSearch.itemIndex(), -1);
  EXPECT_EQ(window->rgSearchtype.itemIndex(), 1);
  // The path moves into the program folder, and field and file have to agree on it afterwards.
  const std::string fallback = (dir / "base2.xml").string();
  EXPECT_EQ(window->edFilepath.text(), fallback);
  EXPECT_EQ(window->fontsymbolsComboBox.text(), "Cyrillic");
  EXPECT_EQ(window->bookState().LastRecord, "");
  EXPECT_EQ(window->bookState().LastGroup, "Все группы");
  EXPECT_EQ(config(), "[SETTING]\nedFilepath=" + fallback + "\n");
}

TEST_F(SettingsTest, LoadSettingsRestoresEveryStoredKeyAndRewritesEachOnce) {
  // Every key the handlers write, each holding the opposite of its design state.
  std::string text = "[SETTING]\n";
  // Taken from the window itself, so that file and expectation list the same boxes in the same
  // order.
  std::vector<std::string> boxes;
  for (ui::Component* c : window->components())
    if (c->kind() == ui::Kind::CheckBox) boxes.push_back(c->name());
  // 5 ticks the box but is not the form that gets stored, so each of these lines has to be
  // rewritten.
  for (const auto& name : boxes) text += name + "=5\n";
  // These values are in range and in plain decimal already, so their lines come out as they went
  // in.
  text += "rgSearchresult=2\nrgSearch=0\nrgSearchtype=3\nedFilepath=/books/b.xml\n";
  text += "lastgroup=" + std::string(kAllGroups1251) + "\n";
  putConfig(text);

  window->settings().LoadSettings();

  // Built in the order of the original lines and compared as a whole: a rewrite that added a
  // second line for a key, or moved one, would fail.
  std::string expected = "[SETTING]\n";
  for (const auto& name : boxes) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(static_cast<ui::CheckBox*>(window->findComponent(name))->checked());
    expected += name + "=1\n";
  }
  expected += "rgSearchresult=2\nrgSearch=0\nrgSearchtype=3\nedFilepath=/books/b.xml\n";
  expected += "lastgroup=" + std::string(kAllGroups1251) + "\n";
  // Keeps the loops from passing on an empty or partial list. The number has to be changed
  // whenever a check box is added or removed.
  EXPECT_EQ(boxes.size(), 26u);
  EXPECT_EQ(window->rgSearchresult.itemIndex(), 2);
  EXPECT_EQ(window->rgSearch.itemIndex(), 0);
  EXPECT_EQ(window->rgSearchtype.itemIndex(), 3);
  EXPECT_EQ(window->edFilepath.text(), "/books/b.xml");
  EXPECT_EQ(config(), expected);
}

// The restore walks the controls in creation order, whatever the order of the file's lines:
// edNick comes before chAutorun, and chAutorun before chOntop. The folder is open to all in
// the first row, so only the file's own mode refuses the write there.
TEST_F(SettingsTest, AWriteThatFailsDuringTheRestoreEndsItThere) {
  struct Case {
    std::string_view name;
    fs::perms folder;
  };
  const fs::perms readOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
  const Case cases[] = {
      {"read-only file in an open folder", fs::perms::all},
      {"read-only file in a read-only folder", readOnlyFolder},
  };
  // The file's order is deliberately not that of the controls: chOntop is the first line, yet it
  // must still be unticked when the write for chAutorun fails. Restoring edNick writes nothing, so
  // it gets through on a read-only file.
  const std::string before =
      "[SETTING]\nchOntop=1\nlastrecord=Y\nchAutorun=1\nedNick=Ann\nlastgroup=X\n";
  const std::string expected = "Unable to write to " + configPath().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left a read-only config.ini, which only a superuser could replace.
    fs::permissions(dir, fs::perms::all);
    fs::remove(configPath());
    newWindow();
    putConfig(before);
    // The modes change last, after the window has started and the file has been written, as both
    // need an open folder.
    fs::permissions(configPath(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir, c.folder);
    // Permission bits do not bind a superuser, hence the child without privileges. What
    // LoadSettings restores lives in the child's own memory, so the controls are examined there
    // and the result comes back as a number.
    const auto child = runUnprivileged([&] {
      std::string error;
      try {
        window->settings().LoadSettings();
      } catch (const text::Failure& e) {
        error = e.what();
      }
      if (error != expected) return 1;
      if (window->edNick.text() != "Ann") return 2;  // restored before the failing control
      // The box is ticked before its value is stored, so the failed write leaves it ticked while
      // the file still has the old line.
      if (!window->chAutorun.checked()) return 3;    // the control keeps its new state
      if (window->chOntop.checked()) return 4;       // the controls after it keep the design
      // The restore ended before these two were read: the file holds Y and X for them, but the
      // start's values remain.
      if (window->bookState().LastRecord != "" || window->bookState().LastGroup != "Все группы")
        return 5;
      return 0;
    });
    if (child.skipped) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(child.exitCode, 0)
        << "1: wrong error, 2: edNick, 3: chAutorun, 4: chOntop, 5: last shown";
    EXPECT_EQ(config(), before);
    // The head of the loop reopens the folder for a following row; after the last row this line is
    // what does it.
    fs::permissions(dir, fs::perms::all);
    // Beside config.ini only the open book.
    EXPECT_EQ(tmp.entries(), (std::vector<std::string>{"book.xml", "config.ini"}))
        << "no temporary file is left behind";
  }
}

// Checks that no two controls share a key and that a key equals its control's name. Since the
// expected text is the whole file, a handler that wrote a second key would fail too.
TEST_F(SettingsTest, EachOptionControlWritesItsOwnKey) {
  for (ui::Component* c : window->components()) {
    if (c->kind() != ui::Kind::CheckBox) continue;
    SCOPED_TRACE(c->name());
    // Starting from no file, the text afterwards is the work of this one control.
    fs::remove(configPath());
    showOptionPage(*window, optionPageOf(*window, *c));
    // The boxes start unticked, as config.ini was not there to restore them, so one click gives 1.
    static_cast<ui::CheckBox*>(c)->userClick();
    EXPECT_EQ(config(), "[SETTING]\n" + c->name() + "=1\n");
  }
  struct Case {
    std::string_view name;
    // A reference to the window's own control, so the table must not outlive that window. The
    // picks 2, 0 and 3 differ from the design's indexes -1, -1 and 1, which makes each pick a
    // change.
    ui::RadioGroup& group;
    int pick;
  };
  const Case groups[] = {
      {"rgSearchresult", window->rgSearchresult, 2},
      {"rgSearch", window->rgSearch, 0},
      {"rgSearchtype", window->rgSearchtype, 3},
  };
  for (const Case& c : groups) {
    SCOPED_TRACE(c.name);
    fs::remove(configPath());
    showOptionPage(*window, optionPageOf(*window, c.group));
    c.group.userPick(c.pick);
    EXPECT_EQ(config(), "[SETTING]\n" + std::string(c.name) + "=" + std::to_string(c.pick) + "\n");
  }
}

TEST_F(SettingsTest, ClickingACheckBoxTwiceWritesOneThenZero) {
  window->chOntop.userClick();
  EXPECT_EQ(config(), "[SETTING]\nchOntop=1\n");
  // The second click has to replace the line that the first one wrote; an added line would show in
  // the comparison below.
  window->chOntop.userClick();
  EXPECT_EQ(config(), "[SETTING]\nchOntop=0\n");
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(SettingsTest, PickingARadioItemWritesItsIndex) {
  showOptionPage(*window, 5);
  // The design's index is 1, so picking 0 is a change. It also shows that index 0 is stored like
  // the others and is not taken for "nothing selected", which is -1.
  window->rgSearchtype.userPick(0);
  EXPECT_EQ(config(), "[SETTING]\nrgSearchtype=0\n");
}

TEST_F(SettingsTest, ThePathFollowsTheFieldKeystrokeByKeystroke) {
  // Emptying the field is itself a change and is stored at once, as a key with an empty value; the
  // key is not removed.
  window->edFilepath.userSetText("");
  EXPECT_EQ(config(), "[SETTING]\nedFilepath=\n");
  struct Case {
    std::string_view name;
    std::string_view key;     // the character typed
    std::string_view text;    // the field afterwards
    std::string_view stored;  // its value in config.ini (Windows-1251)
  };
  // The third value is split into two literals because a hex escape takes in every hex digit that
  // follows: "\xE11" would be read as one escape too large for a char.
  const Case cases[] = {
      {"first", "/", "/", "/"},
      {"second, Cyrillic", "б", "/б", "/\xE1"},
      {"third", "1", "/б1",
       "/\xE1"
       "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows build on each other: a keystroke adds to the text left by the row before, and the
    // file must hold the new text after it. Typing б adds two bytes to the field but the single
    // byte \xE1 to the file.
    window->edFilepath.userType(c.key);
    EXPECT_EQ(window->edFilepath.text(), c.text);
    EXPECT_EQ(config(), "[SETTING]\nedFilepath=" + std::string(c.stored) + "\n");
  }
}

TEST_F(SettingsTest, AFailedWriteIsShownAndTheControlKeepsItsNewState) {
  // A folder where the file should be: no user, however privileged, can write it.
  fs::create_directory(configPath());
  // The failure must not leave this call as an exception; it ends in the list of shown errors
  // instead.
  window->chOntop.userClick();
  EXPECT_EQ(dialogs.errors,
            std::vector<std::string>{"Unable to write to " + configPath().string()});
  // The box is not set back, so after a failed write the window and the file disagree until a
  // later write succeeds.
  EXPECT_TRUE(window->chOntop.checked());
  EXPECT_TRUE(fs::is_directory(configPath()));
  // A temporary file made inside the folder by mistake would be found here.
  EXPECT_TRUE(fs::is_empty(configPath()));
}

// Goes through the controls whose changes are not stored, page by page, and checks once at the
// end: had any of them written a key, config.ini would exist. The same end state shows that none
// of them reports anything.
TEST_F(SettingsTest, ControlsWithoutStorageWriteNothing) {
  showOptionPage(*window, 0);
  window->HotKey1.userSetShortcut("Ctrl+B");
  showOptionPage(*window, 1);
  window->TrackBar1.userSetPosition(5);
  showOptionPage(*window, 3);
  window->fontEdit.userType("Arial");
  window->fontsizeEdit.userType("12");
  window->fontsymbolsComboBox.userType("Latin");
  showOptionPage(*window, 4);
  window->editOldpass.userType("old");
  window->editNewpass.userType("new");
  window->btnApplypass.userClick();
  // Applying leaves the typed text in the field, and neither an error nor a message comes up
  // below.
  EXPECT_EQ(window->editOldpass.text(), "old");
  EXPECT_FALSE(fs::exists(configPath()));
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SettingsTest, ClosingStoresTheLastNickAndGroupWhateverSavedataSays) {
  // Two records in two groups, so that the last one shown can be told from the first. The header
  // names WINDOWS-1251 and the Cyrillic bytes match it.
  writeFile(bookPath(),
            "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><parent>"
            "<user><groupname>A</groupname><nick>a</nick></user><user><groupname>" +
                std::string(kFriends1251) + "</groupname><nick>" + std::string(kVasya1251) +
                "</nick></user></parent>");
  for (const bool savedata : {false, true}) {
    SCOPED_TRACE(savedata ? "chSavedata ticked" : "chSavedata unticked");
    // Serves as the starting file and again as the beginning of the expected one, so that the
    // close is seen to leave the existing lines alone.
    const std::string start =
        "[SETTING]\nedFilepath=" + bookPath() + "\n" + (savedata ? "chSavedata=1\n" : "");
    startOn(start);
    window->PageControl1.userSelectPage(test_support::kBookPage);
    window->cbGroup.userPick(2);
    // Without this, a wrong pick would appear further down as a wrong lastrecord. Item 2 is
    // Друзья, as lastgroup confirms, and Вася is the one record in that group.
    ASSERT_EQ(window->edNick.text(), "Вася");
    // The two keys are stored while the program closes, so errors and file are looked at after
    // this call. They are added in a fixed order, lastrecord before lastgroup.
    program.close();
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(config(), start + "lastrecord=" + std::string(kVasya1251) +
                            "\nlastgroup=" + std::string(kFriends1251) + "\n");
  }
}

TEST_F(SettingsTest, EachTreeNodeShowsItsPage) {
  // The position in this array is the number of the tree node, so a node added or moved in the
  // tree needs the same change here and in the loop's start at 6.
  const std::string_view pages[] = {"pmMain",     "pmInterface", "pmColor", "bdFont",
                                    "bdDatabase", "bdSearch",    "bdSort"};
  // From the last node back, so that every pick is a change of node.
  for (int node = 6; node >= 0; --node) {
    SCOPED_TRACE(node);
    window->TreeView.userSelect(node);
    // Stops the test before the next line would use a null page.
    ASSERT_NE(window->pgctrlSetup.activePage(), nullptr);
    EXPECT_EQ(window->pgctrlSetup.activePage()->name(), pages[node]);
  }
  // Selecting a node that is already selected must leave its page in front. Moving through the
  // tree is no setting, so no config.ini may appear below.
  window->TreeView.userSelect(3);
  window->TreeView.userSelect(3);
  EXPECT_EQ(window->pgctrlSetup.activePageIndex(), 3);
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_FALSE(fs::exists(configPath()));
}

// The chooser's starting folder is that of the path restored at start; the start runs in
// the program folder, so that the empty path's new base.xml lands there.
TEST_F(SettingsTest, StartUpExpandsTheTreeAndStartsTheChooserInTheBookFolder) {
  for (const auto& node : window->TreeView.nodes()) {
    SCOPED_TRACE(node.text);
    EXPECT_TRUE(node.expanded);
  }

  // The current folder belongs to the whole process. It is kept here so that later tests get it
  // back.
  const fs::path oldCwd = fs::current_path();
  fs::current_path(dir);
  const std::string cwd = dir.string();
  struct Case {
    std::string_view name;
    std::string path;
    std::string folder;
  };
  // A relative path is taken from the current folder and tidied: in books/../books/base.xml the
  // first two parts cancel out and cwd + "/books" remains. A path without any folder, which
  // includes the one with backslashes, gives the current folder itself, but an empty path gives an
  // empty starting folder.
  const Case cases[] = {
      {"absolute path", "/home/u/books/base.xml", "/home/u/books"},
      {"file in the root", "/base.xml", "/"},
      {"relative path", "books/../books/base.xml", cwd + "/books"},
      {"bare file name", "base.xml", cwd},
      {"the design's path of another system", std::string(kDesignPath), cwd},
      {"empty path", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOn("[SETTING]\nedFilepath=" + c.path + "\n");
    EXPECT_EQ(window->OpenDialog1.initialDir, c.folder);
    // The stored path decides the folder alone; a file name is offered only once the user has
    // chosen a file.
    EXPECT_EQ(window->OpenDialog1.fileName, "");
  }
  // The temporary folder must not stay the current one, since it may be removed after the test.
  // The loop uses no fatal assertions, so a failing row can't return early and skip this line.
  fs::current_path(oldCwd);
}

// A book of one record: its group and nick at positions 0 and 1.
std::string bookWith(std::string_view group, std::string_view nick) {
  // Both texts go into the XML unescaped, so they must not contain & or <, and they have to be in
  // Windows-1251 as the header says. The other fields of the record are there but empty.
  return "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><parent><user><groupname>" +
         std::string(group) + "</groupname><nick>" + std::string(nick) +
         "</nick><family/><name/><lastname/><sex/><birthday/><icq/><adress/><emails><mail0/>"
         "</emails><phonenumbers/></user></parent>";
}

class FileChooserTest : public SettingsTest {
 protected:
  void SetUp() override {
    // The base class has to run first, because dir, the window and the dialogs are used below.
    SettingsTest::SetUp();
    first = (dir / "first.xml").string();
    writeFile(first, bookWith("Work", "Ann"));
    startOn("[SETTING]\nedFilepath=" + first + "\n");
    // Proves that the book opened without a report. A fatal failure in SetUp keeps the test body
    // from running, so the tests may take a list holding just Ann for granted.
    ASSERT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(window->ListBox1.itemCount(), 1);
    ASSERT_EQ(window->ListBox1.item(0), "Ann");
  }

  // Path of the book that is open when a test body begins; what a test finds in edFilepath if
  // nothing was chosen.
  std::string first;
};

TEST_F(FileChooserTest, CancellingChangesNothing) {
  const std::string before = config();
  // No answer was queued, which stands for a user who cancels. The dialog was still asked for,
  // with the folder of the open book and no file name.
  window->Button3.userClick();
  ASSERT_EQ(dialogs.openRequests.size(), 1u);
  EXPECT_EQ(dialogs.openRequests[0].initialDir, dir.string());
  EXPECT_EQ(dialogs.openRequests[0].fileName, "");
  EXPECT_EQ(window->edFilepath.text(), first);
  EXPECT_EQ(config(), before);
  EXPECT_EQ(window->ListBox1.item(0), "Ann");
  EXPECT_TRUE(window->phoneBook().isOpen());
}

TEST_F(FileChooserTest, AChosenBookReplacesTheLists) {
  const std::string second = (dir / "second.xml").string();
  writeFile(second, bookWith("Home", "Bob"));
  // Queued before the click, because the chooser is answered during it.
  dialogs.openAnswers.push_back(second);
  window->Button3.userClick();
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(window->edFilepath.text(), second);
  EXPECT_EQ(config(), "[SETTING]\nedFilepath=" + second + "\n");
  // -1 means that the text is not in the list: the old book's group has to go, not merely be
  // joined by the new one.
  EXPECT_EQ(window->cbGroup.indexOf("Work"), -1);
  EXPECT_NE(window->cbGroup.indexOf("Home"), -1);
  // Fatal, so that item 0 below is known to exist.
  ASSERT_EQ(window->ListBox1.itemCount(), 1);
  EXPECT_EQ(window->ListBox1.item(0), "Bob");

  // The next time the dialog offers the file chosen last.
  window->Button3.userClick();
  // Just the request matters this time: it now carries the chosen file's name, where the first one
  // had none.
  ASSERT_EQ(dialogs.openRequests.size(), 2u);
  EXPECT_EQ(dialogs.openRequests[1].fileName, second);
  EXPECT_EQ(dialogs.openRequests[1].initialDir, dir.string());
}

// What opens after a failed load is the book page's affair; the lists follow whatever is
// open then, and stay as they were when nothing is.
TEST_F(FileChooserTest, AFileThatIsNoBookIsReportedAndThePathMoves) {
  const std::string junk = (dir / "junk.txt").string();
  writeFile(junk, "not a phone book");
  dialogs.openAnswers.push_back(junk);
  window->Button3.userClick();
  // A book that does not load is announced as a message, not as an error, and the chooser's click
  // ends normally.
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_FALSE(dialogs.messages.empty());
  // The field does not keep the name of the rejected file. It moves to base2.xml in the program
  // folder, and that path is what config.ini holds afterwards.
  const std::string fallback = dir.string() + "/base2.xml";
  EXPECT_EQ(window->edFilepath.text(), fallback);
  EXPECT_EQ(config(), "[SETTING]\nedFilepath=" + fallback + "\n");
  // Both outcomes are accepted, but list and book must agree: with a book open no row may still
  // say Ann, and with none open the old single row has to be there unchanged.
  if (window->phoneBook().isOpen()) {
    for (int i = 0; i < window->ListBox1.itemCount(); ++i)
      EXPECT_NE(window->ListBox1.item(i), "Ann");
  } else {
    ASSERT_EQ(window->ListBox1.itemCount(), 1);
    EXPECT_EQ(window->ListBox1.item(0), "Ann");
  }
}

}  // namespace
