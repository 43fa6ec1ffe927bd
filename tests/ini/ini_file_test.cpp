/*
 * Checks reads and writes of single ini keys against files spelt out byte for byte. The fixture
 * owns a temporary folder; a test puts bytes into config.ini there, makes an IniFile on its path
 * and compares what a read returns or which bytes a write leaves. Table rows share that one path,
 * so the loops remove or overwrite the file before a row runs. Writes are judged by the folder's
 * listing too, where a stray temporary file would show, and in places by mode, inode and symbolic
 * links. Failures are expected as text::Failure with the path in the text, and the permission rows
 * run in a child process without privileges.
 */
#include "ini/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "text/failure.h"
#include "text/text.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;
using ini::IniFile;
using test_support::runUnprivileged;

// The files below are written byte for byte in Windows-1251. Words used:
//   "\xCF\xF0\xE8\xEC\xE5\xF0" Пример   "\xCA\xEB\xFE\xF7" Ключ
//   "\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5" Значение   "\xA8\xEB\xEA\xE0" Ёлка
//   "\xC2\xF1\xE5 \xE3\xF0\xF3\xEF\xEF\xFB" Все группы

// A fresh folder per test that holds config.ini.
class IniFileTest : public ::testing::Test {
 protected:
  // Depending on the test, this one name stands for a plain file, a symbolic link, a folder or
  // nothing at all.
  std::string path() const { return (m_dir / "config.ini").string(); }

  // Replaces the whole file. Binary mode keeps "\r\n", lone "\r" and NUL bytes as given. The
  // assertion is fatal to this function alone: the calling test goes on after it.
  void put(const std::string& bytes) const {
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good());
  }

  // Binary mode, so that line ends compare exactly. A file that cannot be opened reads as the
  // empty string, so an empty result does not prove that the file exists; listing() does.
  std::string get() const {
    std::ifstream in(path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A set, because the directory iterator promises no order. Links, folders and hidden files are
  // listed as well, so comparing the whole set shows both what is missing and what is left over.
  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Must stay declared before m_dir, whose initialiser asks it for the path: members are
  // initialised in the order of declaration.
  test_support::TempFolder m_tmp{"ini_file_test"};
  fs::path m_dir = m_tmp.path();
};

// The field file holds the raw bytes on disk, while the names, the default and the expected value
// are UTF-8. A Windows-1251 row therefore passes only when the read decodes it: \xC2\xF1\xE5 has
// to come back as Все.
struct ReadCase {
  std::string_view name;
  std::optional<std::string> file;  // nullopt: no file at all
  std::string_view section;
  std::string_view key;
  std::string_view def;
  std::string expected;
};

// The order of the steps matters for long values: blanks and one pair of equal quotes go first,
// then the rest is cut to 2047 characters. With a2047 + "bc" in quotes the result is a2047 without
// the opening quote; a cut made first would have kept that quote and lost the closing one. An
// entry that exists but is empty gives the empty string; the default is for a key that is not
// found.
TEST_F(IniFileTest, ReadsStringsByTheIniRules) {
  // The longest value that a read returns: one character more, as in a2047 + "b", and the last one
  // is dropped.
  const std::string a2047(2047, 'a');
  const ReadCase cases[] = {
      {"plain", "[SETTING]\nedFilepath=/home/u/base.xml\n", "SETTING", "edFilepath", "d",
       "/home/u/base.xml"},
      {"section and key in other case", "[setting]\nCHONTOP=1\n", "SETTING", "chOntop", "d", "1"},
      {"cyrillic section and key in other case",
       "[\xCF\xF0\xE8\xEC\xE5\xF0]\n\xCA\xEB\xFE\xF7=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\n", "ПРИМЕР",
       "клЮЧ", "d", "Значение"},
      {"yo in other case", "[\xA8\xEB\xEA\xE0]\nk=v\n", "ёЛКА", "k", "d", "v"},
      {"blanks around names and values", "  [  SETTING  ]  \t\n \t key \t=  two  words \t \n",
       "SETTING", "key", "d", "two  words"},
      {"double quotes stripped", "[S]\nk=  \"  padded  \"  \n", "S", "k", "d", "  padded  "},
      {"single quotes stripped", "[S]\nk='x'\n", "S", "k", "d", "x"},
      {"only one pair stripped", "[S]\nk=\"\"x\"\"\n", "S", "k", "d", "\"x\""},
      {"unmatched quotes kept", "[S]\nk=\"abc'\n", "S", "k", "d", "\"abc'"},
      {"opening quote only kept", "[S]\nk=\"abc\n", "S", "k", "d", "\"abc"},
      {"lone quote kept", "[S]\nk=\"\n", "S", "k", "d", "\""},
      {"empty value is empty, not the default", "[S]\nk=\n", "S", "k", "d", ""},
      {"blank value is empty", "[S]\nk=   \n", "S", "k", "d", ""},
      {"empty quotes are empty", "[S]\nk=\"\"\n", "S", "k", "d", ""},
      {"value keeps later equals signs", "[S]\nk=a=b\n", "S", "k", "d", "a=b"},
      {"missing file", std::nullopt, "S", "k", "default", "default"},
      {"empty file", "", "S", "k", "default", "default"},
      {"missing section", "[T]\nk=v\n", "S", "k", "default", "default"},
      {"missing key", "[S]\nother=v\n", "S", "k", "default", "default"},
      {"key in the next section only", "[S]\n[T]\nk=v\n", "S", "k", "default", "default"},
      {"key before any section", "k=v\n[S]\n", "S", "k", "default", "default"},
      {"key name is not a prefix", "[S]\nkey=v\n", "S", "k", "default", "default"},
      {"commented key", "[S]\n;k=v\n", "S", "k", "default", "default"},
      {"line without equals sign", "[S]\nk\n", "S", "k", "default", "default"},
      {"header without closing bracket is no section", "[S\nk=v\n", "S", "k", "default", "default"},
      {"header with trailing text", "[S] ; options\nk=v\n", "S", "k", "d", "v"},
      {"windows line ends", "[S]\r\nk=v\r\n", "S", "k", "d", "v"},
      {"no final line end", "[S]\nk=v", "S", "k", "d", "v"},
      {"2047 characters kept", "[S]\nk=" + a2047 + "\n", "S", "k", "d", a2047},
      {"2048 characters cut", "[S]\nk=" + a2047 + "b\n", "S", "k", "d", a2047},
      {"cut after the quotes are stripped", "[S]\nk=\"" + a2047 + "bc\"\n", "S", "k", "d", a2047},
      {"cyrillic cut by characters", "[S]\nk=" + std::string(3000, '\xE0') + "\n", "S", "k", "d",
       [] {
         // Built by a loop because а takes two bytes in UTF-8 and the fill constructor of
         // std::string repeats a single char. The 3000 bytes on disk are 3000 letters, and 2047 of
         // them come back as 4094 bytes.
         std::string s;
         for (int i = 0; i < 2047; ++i) s += "а";
         return s;
       }()},
      {"undefined byte reads as question mark", "[S]\nk=a\x98z\n", "S", "k", "d", "a?z"},
      {"cyrillic value decoded", "[S]\nk=\xC2\xF1\xE5 \xE3\xF0\xF3\xEF\xEF\xFB\n", "S", "k", "d",
       "Все группы"},
      // A file that begins with the UTF-8 byte-order mark is UTF-8 from the first section on.
      {"first section after the mark", "\xEF\xBB\xBF[SETTING]\nk=v\n", "SETTING", "k", "d", "v"},
      {"utf-8 after the mark", "\xEF\xBB\xBF[Пример]\nКлюч=Café Все\n", "пРИМЕР", "ключ", "d",
       "Café Все"},
      {"utf-8 cut by characters",
       "\xEF\xBB\xBF[S]\nk=" +
           [] {
             // 2100 letters are 4200 bytes, so both a limit in bytes and no limit at all would
             // miss the expected 2047 letters. A cut after 2047 bytes would even split a letter,
             // as that number is odd.
             std::string s;
             for (int i = 0; i < 2100; ++i) s += "ü";
             return s;
           }() +
           "\n",
       "S", "k", "d",
       [] {
         std::string s;
         for (int i = 0; i < 2047; ++i) s += "ü";
         return s;
       }()},
      {"broken utf-8 after the mark", "\xEF\xBB\xBF[S]\nk=a\xE0z\n", "S", "k", "d",
       "a\xEF\xBF\xBDz"},
      {"the mark alone is no windows-1251 text", "\xEF\xBB\xBF", "S", "k", "d", "d"},
      {"carriage returns alone end lines", "[A]\rk=a\r[S]\rk=v\r", "S", "k", "d", "v"},
      {"mixed line ends", "[A]\r\nk=a\n[S]\rj=1\r\nk=v", "S", "k", "d", "v"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows without a file need it gone, not just empty. Removing a path that does not exist is no
    // error, so this also works for the first row.
    fs::remove(path());
    if (c.file) put(*c.file);
    EXPECT_EQ(IniFile(path()).readString(c.section, c.key, c.def), c.expected);
  }
}

// The number has to fill the whole value and fit a 32-bit int; otherwise the default comes back,
// not the digits read so far and not a wrapped result. So "12abc" does not give 12, and
// 0x100000000, which is 2 to the power 32, does not wrap to 0. A sign stands before the hex
// prefix: -$10 is -16, while 0x-1 is no number.
TEST_F(IniFileTest, ReadsIntegersWholeOrGivesTheDefault) {
  struct Case {
    std::string_view name;
    std::string value;
    int expected;
  };
  // Differs from every number that a row expects from parsing, so a default can't be mistaken for
  // a parsed value.
  constexpr int def = -77;
  // The smallest int is spelt -2147483647 - 1 since the literal 2147483648 does not fit an int,
  // and the minus sign is applied only after the literal has its type.
  const Case cases[] = {
      {"decimal", "12", 12},
      {"negative", "-3", -3},
      {"plus sign", "+4", 4},
      {"hex 0x", "0x1F", 31},
      {"hex 0X lower digits", "0X1f", 31},
      {"hex dollar", "$10", 16},
      {"negative hex", "-$10", -16},
      {"blanks around", " 7 ", 7},
      {"quoted", "\"42\"", 42},
      {"largest", "2147483647", 2147483647},
      {"smallest", "-2147483648", -2147483647 - 1},
      {"trailing garbage", "12abc", def},
      {"empty", "", def},
      {"word", "true", def},
      {"fraction", "1.5", def},
      {"inner blank", "1 2", def},
      {"sign alone", "-", def},
      {"hex prefix alone", "0x", def},
      {"dollar alone", "$", def},
      {"hex digit outside hex", "12f", def},
      {"double sign", "--1", def},
      {"sign after prefix", "0x-1", def},
      {"overflow", "2147483648", def},
      {"underflow", "-2147483649", def},
      {"huge", "99999999999999999999999", def},
      {"hex overflow", "0x100000000", def},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("[S]\nk=" + c.value + "\n");
    // The file says [S] and k, the call asks for s and K, so these rows rest on the match without
    // regard to case as well.
    EXPECT_EQ(IniFile(path()).readInteger("s", "K", def), c.expected);
  }
  // The last row left a file behind; without any file the default has to come back too.
  fs::remove(path());
  EXPECT_EQ(IniFile(path()).readInteger("S", "k", def), def);
}

// A value is read by the integer rules and any number but zero is true. The words true and false
// are no numbers and leave the default, so "k=true" with the default false stays false. In the
// rows where a number decides, the default is the opposite of the expected result; otherwise they
// would pass without the value being read.
TEST_F(IniFileTest, ReadsBooleansAsIntegers) {
  struct Case {
    std::string_view name;
    std::optional<std::string> line;  // nullopt: key missing
    bool def;
    bool expected;
  };
  const Case cases[] = {
      {"one", "k=1", false, true},
      {"minus one", "k=-1", false, true},
      {"five", "k=5", false, true},
      {"hex", "k=0x10", false, true},
      {"zero", "k=0", true, false},
      {"word true keeps default false", "k=true", false, false},
      {"word false keeps default true", "k=false", true, true},
      {"empty keeps default", "k=", true, true},
      {"missing keeps default true", std::nullopt, true, true},
      {"missing keeps default false", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With no line given, other=1 takes its place, so that the section exists and just the key is
    // missing.
    put("[S]\n" + c.line.value_or("other=1") + "\n");
    EXPECT_EQ(IniFile(path()).readBool("S", "k", c.def), c.expected);
  }
}

// Both before and after are the complete file as bytes, so a row also fixes the lines that must
// not change. The value is passed as UTF-8 whatever the file's encoding.
struct WriteCase {
  std::string_view name;
  std::optional<std::string> before;  // nullopt: no file yet
  std::string_view section;
  std::string_view key;
  std::string_view value;
  std::string after;
};

// A replaced value keeps the line's text up to the value and loses the blanks after it: "  CHONTOP
// = 0 " becomes "  CHONTOP = 1". A new key goes directly below the last entry of its section,
// above blank lines, comments and lines without an equals sign. Line ends follow the file:
// "[A]\nx=1\r\n" gets "\n" for its new lines, a file of "\r\n" gets "\r\n". A value stops at its
// first line break, so it can't bring in further lines or sections.
TEST_F(IniFileTest, WritesAKeyAndLeavesEveryOtherLineAsItWas) {
  // Rows with a NUL byte carry the s suffix on their literals, because a string made from a plain
  // char pointer would end at that byte. A row that turns the file into UTF-8 shows the old lines
  // converted as well: \xCA\xEB\xFE\xF7 on disk becomes Ключ in UTF-8, not just the new value.
  const WriteCase cases[] = {
      {"replaced where it stands", "[A]\nx=1\n[SETTING]\nchOntop=0\nrgSearch=1\n[B]\ny=2\n",
       "SETTING", "chOntop", "1", "[A]\nx=1\n[SETTING]\nchOntop=1\nrgSearch=1\n[B]\ny=2\n"},
      {"replaced in other case keeps the file's spelling and spacing",
       "[setting]\n  CHONTOP = 0 \n", "SETTING", "chOntop", "1", "[setting]\n  CHONTOP = 1\n"},
      {"quoted value replaced whole", "[S]\nk=\"old\"\n", "S", "k", "new", "[S]\nk=new\n"},
      {"replaced by empty", "[S]\nk=old\n", "S", "k", "", "[S]\nk=\n"},
      {"replaced on a last line without line end", "[S]\nk=old", "S", "k", "new", "[S]\nk=new"},
      {"cyrillic names matched", "[\xCF\xF0\xE8\xEC\xE5\xF0]\n\xCA\xEB\xFE\xF7=1\n", "пример",
       "КЛЮЧ", "2", "[\xCF\xF0\xE8\xEC\xE5\xF0]\n\xCA\xEB\xFE\xF7=2\n"},
      {"added after the last entry of its section", "[SETTING]\na=1\n\n; note\n[B]\nb=2\n",
       "SETTING", "c", "3", "[SETTING]\na=1\nc=3\n\n; note\n[B]\nb=2\n"},
      {"added after a section's comment-free tail", "[SETTING]\na=1\nno equals sign\n", "SETTING",
       "c", "3", "[SETTING]\na=1\nc=3\nno equals sign\n"},
      {"added to an empty section", "[SETTING]\n[B]\n", "SETTING", "c", "3",
       "[SETTING]\nc=3\n[B]\n"},
      {"added after a last line without line end", "[SETTING]\na=1", "SETTING", "c", "3",
       "[SETTING]\na=1\nc=3\n"},
      {"new section at the end", "[A]\nx=1\n", "SETTING", "c", "3", "[A]\nx=1\n[SETTING]\nc=3\n"},
      {"new section after a last line without line end", "[A]\nx=1", "SETTING", "c", "3",
       "[A]\nx=1\n[SETTING]\nc=3\n"},
      {"new file", std::nullopt, "SETTING", "c", "3", "[SETTING]\nc=3\n"},
      {"empty file", "", "SETTING", "c", "3", "[SETTING]\nc=3\n"},
      {"windows line ends kept on replace", "[A]\r\nx=1\r\n[S]\r\nk=0\r\n", "S", "k", "1",
       "[A]\r\nx=1\r\n[S]\r\nk=1\r\n"},
      {"windows line ends for an added key", "[S]\r\nk=0\r\n[B]\r\n", "S", "c", "3",
       "[S]\r\nk=0\r\nc=3\r\n[B]\r\n"},
      {"windows line ends for a new section", "[A]\r\nx=1", "S", "c", "3",
       "[A]\r\nx=1\r\n[S]\r\nc=3\r\n"},
      {"unix file with a stray carriage return stays unix", "[A]\nx=1\r\n", "S", "c", "3",
       "[A]\nx=1\r\n[S]\nc=3\n"},
      {"odd lines kept byte for byte",
       "garbage\n  [A]  \n x = 1 \n;k=1\n\t\n[S] ; note\nk=0\nno equals\n\xFF\x98\0\x01 bin\n"s,
       "S", "k", "1",
       "garbage\n  [A]  \n x = 1 \n;k=1\n\t\n[S] ; note\nk=1\nno equals\n\xFF\x98\0\x01 bin\n"s},
      {"cyrillic value as windows-1251", "[S]\n", "S", "lastgroup", "Все группы",
       "[S]\nlastgroup=\xC2\xF1\xE5 \xE3\xF0\xF3\xEF\xEF\xFB\n"},
      {"euro sign is in windows-1251", "[S]\n", "S", "k", "5€", "[S]\nk=5\x88\n"},
      // Text that Windows-1251 cannot hold makes the whole file UTF-8 with the byte-order
      // mark, followed by a line end so that readers that do not know it see the section.
      {"character outside windows-1251 turns the file into utf-8",
       "[S]\n\xCA\xEB\xFE\xF7=\xC2\xF1\xE5\n", "S", "k", "a😀中b",
       "\xEF\xBB\xBF\n[S]\nКлюч=Все\nk=a😀中b\n"},
      {"a new file for such text is utf-8 at once", std::nullopt, "SETTING", "edFilepath",
       "/home/jürgen/Müller.xml", "\xEF\xBB\xBF\n[SETTING]\nedFilepath=/home/jürgen/Müller.xml\n"},
      {"windows line ends after the mark", "[S]\r\nk=0\r\n", "S", "k", "Café",
       "\xEF\xBB\xBF\r\n[S]\r\nk=Café\r\n"},
      {"a tag character, which iconv drops silently, also needs utf-8", "[S]\n", "S", "k",
       "a\U000E0041b", "\xEF\xBB\xBF\n[S]\nk=a\U000E0041b\n"},
      {"a utf-8 file stays utf-8", "\xEF\xBB\xBF[S]\nk=Café\n", "S", "j", "Все",
       "\xEF\xBB\xBF[S]\nk=Café\nj=Все\n"},
      {"a key of the first section after the mark replaced", "\xEF\xBB\xBF[SETTING]\nchOntop=0\n",
       "SETTING", "chOntop", "1", "\xEF\xBB\xBF[SETTING]\nchOntop=1\n"},
      {"a key added to the first section after the mark", "\xEF\xBB\xBF[SETTING]\na=1\n", "SETTING",
       "c", "3", "\xEF\xBB\xBF[SETTING]\na=1\nc=3\n"},
      {"after the mark alone", "\xEF\xBB\xBF", "S", "c", "3", "\xEF\xBB\xBF[S]\nc=3\n"},
      {"carriage-return line ends kept on replace", "[S]\rk=0\r[B]\r", "S", "k", "1",
       "[S]\rk=1\r[B]\r"},
      {"carriage-return line ends for an added key", "[S]\rk=0", "S", "c", "3", "[S]\rk=0\rc=3\r"},
      {"value kept up to its first line break", "[S]\n", "S", "k", "one\n[T]\nx=1", "[S]\nk=one\n"},
      {"first of duplicate keys replaced", "[S]\nk=1\nk=2\n", "S", "k", "9", "[S]\nk=9\nk=2\n"},
      {"key of a later duplicate section replaced", "[S]\na=1\n[T]\n[s]\nk=2\n", "S", "k", "9",
       "[S]\na=1\n[T]\n[s]\nk=9\n"},
      {"new key added to the first duplicate section", "[S]\na=1\n[S]\nb=2\n", "S", "c", "3",
       "[S]\na=1\nc=3\n[S]\nb=2\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path());
    if (c.before) put(*c.before);
    IniFile(path()).writeString(c.section, c.key, c.value);
    EXPECT_EQ(get(), c.after);
    // After a successful write the folder holds config.ini alone: no temporary file stays, and
    // none appears beside a file that was just created.
    EXPECT_EQ(listing(), std::set<std::string>{"config.ini"});
  }
}

// One object does all the writes, starting without a file: the first write creates file and
// section, the later ones add their keys in the order of the calls. The defaults passed to the
// reads differ from the stored values (5 against -1, false against true), so a read that fell back
// would show.
TEST_F(IniFileTest, WritesIntegersAndBooleansAsTextThatReadsBack) {
  const IniFile ini(path());
  ini.writeInteger("SETTING", "rgSearch", -1);
  ini.writeInteger("SETTING", "rgSearchtype", 2);
  ini.writeBool("SETTING", "chOntop", true);
  ini.writeBool("SETTING", "chLogon", false);
  EXPECT_EQ(get(), "[SETTING]\nrgSearch=-1\nrgSearchtype=2\nchOntop=1\nchLogon=0\n");
  EXPECT_EQ(ini.readInteger("SETTING", "rgSearch", 5), -1);
  EXPECT_TRUE(ini.readBool("SETTING", "chOntop", false));
  EXPECT_FALSE(ini.readBool("SETTING", "chLogon", true));
}

// The object must not keep the contents between calls. A copy kept in memory would show twice
// here: the read would still give 1, and the write of j would put k=1 back over the outside
// change.
TEST_F(IniFileTest, EveryOperationReadsTheFileAfresh) {
  const IniFile ini(path());
  EXPECT_EQ(ini.readString("S", "k", "none"), "none");
  ini.writeString("S", "k", "1");
  put("[S]\nk=changed outside\n");
  EXPECT_EQ(ini.readString("S", "k", "none"), "changed outside");
  ini.writeString("S", "j", "2");
  EXPECT_EQ(get(), "[S]\nk=changed outside\nj=2\n");
}

TEST_F(IniFileTest, WriteKeepsPermissionsAndLinks) {
  put("[S]\nk=0\n");
  // Mode 0640 differs from the 0644 that a new file gets under the common mask 022, so a write
  // that puts a new file in place without carrying the mode over would be noticed.
  fs::permissions(path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  IniFile(path()).writeString("S", "k", "1");
  EXPECT_EQ(fs::status(path()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  const fs::path real = m_dir / "real.ini";
  // The real file moves aside and a link takes its old name, so from here on the write reaches it
  // through the link.
  fs::rename(path(), real);
  fs::create_symlink(real, path());
  IniFile(path()).writeString("S", "k", "2");
  // Replacing the link instead of the file it names would leave a plain config.ini here and the
  // old value in real.ini.
  EXPECT_TRUE(fs::is_symlink(path()));
  EXPECT_EQ(get(), "[S]\nk=2\n");
  EXPECT_EQ(listing(), (std::set<std::string>{"config.ini", "real.ini"}));

  // A dangling link: the file it names is created, and the link stays.
  fs::remove(real);
  IniFile(path()).writeString("S", "k", "3");
  EXPECT_TRUE(fs::is_symlink(path()));
  // Read under the target's own name, which shows that the missing file was created there and not
  // at the link's place.
  EXPECT_EQ(test_support::readFile(real), "[S]\nk=3\n");
}

// Only the temporary files of writes whose process has ended are leftovers; a user's own
// hidden files beside config.ini stay, six-letter suffixes included.
TEST_F(IniFileTest, AWriteRemovesTemporaryFilesThatAKilledWriteLeft) {
  put("[S]\nk=0\n");
  const pid_t ended = test_support::endedProcess();
  // A temporary file's name carries the id of the process that wrote it: .config.ini.phonebook-,
  // the id, a dash and six letters or digits. The id is what lets a later write tell a leftover
  // from a file still being written.
  const std::string leftover = ".config.ini.phonebook-" + std::to_string(ended) + "-";
  // Near misses of that pattern: suffixes of other lengths, a six-letter suffix without the
  // phonebook part and the id, another file's name, and a name that is not hidden.
  const std::set<std::string> others = {
      "config.ini",         ".config.ini.",       ".config.ini.abc",   ".config.ini.abcdefg",
      ".config.ini.AbC123", ".config.ini.backup", ".other.ini.AbC123", "config.ini.x"};
  // config.ini is in the set for the final comparison but already has its contents; writing "keep"
  // would destroy the entry that the write below replaces.
  for (const std::string& name : others)
    if (name != "config.ini") test_support::writeFile(m_dir / name, "keep");
  test_support::writeFile(m_dir / (leftover + "AbC123"), "[S]\nk=old copy\n");
  test_support::writeFile(m_dir / (leftover + "zz9ZZ9"), "[S]\nk=older copy\n");
  IniFile(path()).writeString("S", "k", "1");
  // One comparison settles both sides: the two leftovers are gone, and nothing else was removed.
  EXPECT_EQ(listing(), others);
  EXPECT_EQ(get(), "[S]\nk=1\n");
}

TEST_F(IniFileTest, NewFileGetsTheUsualPermissions) {
  // The mask belongs to the whole process, and the expected mode depends on it: 0666 without the
  // bits of 022 is 0644. The former mask is put back right after the write, before any check.
  const mode_t mask = ::umask(022);
  IniFile(path()).writeString("S", "k", "1");
  ::umask(mask);
  EXPECT_EQ(fs::status(path()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

// Garbage around an entry must neither hide it nor be changed by a write. Each row reads first,
// then writes k and compares the whole file again, or its old part when the key had to be
// appended. Of duplicate keys the first counts, and a key absent from the first [S] is looked for
// in a later section of the same name, but not in [T] between them.
TEST_F(IniFileTest, GarbageGivesDefaultsOrTheFirstOccurrence) {
  std::string binary;
  // A fixed start value makes the generator yield the same 65536 bytes in every run, so a failure
  // can be repeated. The unsigned arithmetic wraps by definition.
  unsigned state = 12345;
  for (int i = 0; i < 65536; ++i) {
    state = state * 1103515245u + 12345u;
    // Takes bits 16 to 23, since the low bits of such a generator repeat after a short period.
    binary.push_back(static_cast<char>(state >> 16));
  }
  const std::string bigLine = "big=" + std::string(1 << 20, 'x');
  struct Case {
    std::string_view name;
    std::string file;
    std::string_view key;
    std::string expected;
    std::string_view lineOfK;  // the line that a write of "k" replaces; empty: it appends
  };
  const Case cases[] = {
      {"binary before the section", binary + "\n[S]\nk=v\n", "k", "v", "k=v"},
      {"binary inside the section", "[S]\n" + binary + "\nk=v\n", "k", "v", "k=v"},
      {"binary only", binary, "k", "default", ""},
      {"nul bytes between lines", "[S]\n\0\0\0\nk=v\n"s, "k", "v", "k=v"},
      {"megabyte line read cut", "[S]\n" + bigLine + "\nk=v\n", "big", std::string(2047, 'x'),
       "k=v"},
      {"key after a megabyte line", "[S]\n" + bigLine + "\nk=v\n", "k", "v", "k=v"},
      {"megabyte line without equals sign", "[S]\n" + std::string(1 << 20, '[') + "\nk=v\n", "k",
       "v", "k=v"},
      {"duplicate key: first wins", "[S]\nk=1\nk=2\n", "k", "1", "k=1"},
      {"duplicate section: first section searched first", "[S]\nk=1\n[s]\nk=2\n", "k", "1", "k=1"},
      {"duplicate section: later section searched next", "[S]\na=1\n[T]\nk=3\n[s]\nk=2\n", "k", "2",
       "k=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.file);
    const IniFile ini(path());
    EXPECT_EQ(ini.readString("S", c.key, "default"), c.expected);
    EXPECT_EQ(ini.readInteger("S", "missing", 3), 3);
    ini.writeString("S", "k", "w");
    EXPECT_EQ(ini.readString("S", "k", "default"), "w");
    const std::string after = get();
    // Nothing is replaced here, so it is enough that the old bytes still open the file; the read
    // above has already found the added entry.
    if (c.lineOfK.empty()) {
      EXPECT_EQ(after.substr(0, c.file.size()), c.file);
    } else {
      std::string expected = c.file;
      // The line breaks on both sides make this match a whole line, and the first such line. In
      // "[S]\nk=1\nk=2\n" the match is at 3, so the three characters from 4 on become k=w and k=2
      // stays. The leading break is the reason for at + 1 below.
      const std::size_t at = expected.find("\n"s + std::string(c.lineOfK) + "\n");
      // Guards the table itself: a row whose lineOfK is not in its file would otherwise make
      // replace throw.
      ASSERT_NE(at, std::string::npos);
      expected.replace(at + 1, c.lineOfK.size(), "k=w");
      EXPECT_EQ(after, expected) << "only the line of the key changes";
    }
  }
}

// A value written as the file already holds it leaves the file itself in place, untouched,
// and still clears what killed writes left.
TEST_F(IniFileTest, AWriteOfTheValueTheFileHoldsLeavesTheFileInPlace) {
  put("[S]\r\nk=1\r\n");
  struct stat before {};
  // Fatal, as the comparisons below would mean nothing without the first stat.
  ASSERT_EQ(::stat(path().c_str(), &before), 0);
  const pid_t ended = test_support::endedProcess();
  test_support::writeFile(m_dir / (".config.ini.phonebook-" + std::to_string(ended) + "-AbC123"),
                          "[S]\nk=old copy\n");
  // true is written as 1, which is just what the line holds.
  IniFile(path()).writeBool("S", "k", true);
  struct stat after {};
  ASSERT_EQ(::stat(path().c_str(), &after), 0);
  // Inode and time together rule out both kinds of write: a new file renamed into place would have
  // another inode, and a rewrite in place would move the modification time.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(get(), "[S]\r\nk=1\r\n");
  EXPECT_EQ(listing(), std::set<std::string>{"config.ini"});
}

TEST_F(IniFileTest, WriteIntoAMissingFolderOrOntoAFolderFails) {
  const std::string inMissing = (m_dir / "none" / "config.ini").string();
  try {
    IniFile(inMissing).writeString("S", "k", "1");
    // Reached only when the call returns normally. An exception of another type passes the handler
    // and fails the test by itself.
    ADD_FAILURE() << "no failure";
  } catch (const text::Failure& f) {
    EXPECT_STREQ(f.what(), ("Unable to write to " + inMissing).c_str());
  }

  // Now the path itself is taken by a folder, which no file can be written or renamed over. The
  // text is the same as for a missing folder, so callers can't tell the two causes apart by it.
  fs::create_directory(path());
  try {
    IniFile(path()).writeString("S", "k", "1");
    ADD_FAILURE() << "no failure";
  } catch (const text::Failure& f) {
    EXPECT_STREQ(f.what(), ("Unable to write to " + path()).c_str());
  }
  EXPECT_TRUE(fs::is_directory(path()));
  // Also proves that a write that failed midway cleans up after itself.
  EXPECT_EQ(listing(), std::set<std::string>{"config.ini"});
}

// A write is refused when either the file or its folder is read-only, even where the folder's mode
// alone would allow the file to be replaced. It is also refused when the value would not change,
// so success does not depend on what the file happens to hold.
TEST_F(IniFileTest, WriteToAReadOnlyFileOrFolderFailsAndKeepsTheFile) {
  struct Case {
    std::string_view name;
    fs::perms folder;
    fs::perms file;
    bool value;  // false: the value the file holds, which fails all the same
  };
  const Case cases[] = {
      // The folder is open to all, so only the file's own mode stops the write.
      {"read-only file", fs::perms::all,
       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, true},
      {"read-only folder",
       fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
       fs::perms::all, true},
      {"read-only file, the value it holds", fs::perms::all,
       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},
      {"read-only folder, the value it holds",
       fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
       fs::perms::all, false},
  };
  const std::string before = "[SETTING]\r\nchOntop=0\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comes first because the row before may have closed the folder, and then neither the removal
    // nor the new file would work for an ordinary user.
    fs::permissions(m_dir, fs::perms::all);
    fs::remove(path());
    put(before);
    // The modes are set after put(), which needs write access to both file and folder.
    fs::permissions(path(), c.file);
    fs::permissions(m_dir, c.folder);
    const std::string expected = "Unable to write to " + path();
    // A superuser ignores these permission bits, so the write has to run without privileges. The
    // child reports by its exit code alone, hence a number for each outcome instead of
    // expectations inside it.
    const auto child = runUnprivileged([&] {
      const IniFile ini(path());
      // Separates a file that the child can't even read from a write that wrongly succeeded;
      // without this, a broken setup could pass as the expected failure.
      if (ini.readString("SETTING", "chOntop", "unread") != "0") return 10;  // setup broken
      try {
        ini.writeBool("SETTING", "chOntop", c.value);
        return 11;
      } catch (const text::Failure& f) {
        return f.what() == expected ? 0 : 12;
      } catch (...) {
        return 13;
      }
    });
    if (child.skipped) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(child.exitCode, 0) << "10: file unreadable, 11: no failure, 12: wrong text";
    // Checked here in the parent, on the disk that both processes share: the refused write changed
    // no byte.
    EXPECT_EQ(get(), before);
    EXPECT_EQ(listing(), std::set<std::string>{"config.ini"});
  }
}

}  // namespace
