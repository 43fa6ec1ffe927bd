/*
 * Checks the UTF-8 helpers through tables of cases: cutting and counting by character, comparing
 * without regard to letter case, and replacing malformed bytes. Each row is traced by its name, so
 * a failure tells which case broke, and no test shares state with another.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <string_view>

TEST(Text, CutsAndCountsCharactersNotBytes) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::size_t max;
    std::string_view cut;
    std::size_t length;
  };
  // The bad byte and the "b" after it are separate literals because b is a hex digit and would be
  // read into the escape. The text counts as three characters, so a cut at 2 keeps the bad byte
  // unchanged.
  const Case cases[] = {
      {"latin shorter than cap", "abc", 30, "abc", 3},
      {"cyrillic cut at cap", "Всегруппы", 3, "Все", 9},
      {"mixed cut at cap", "aЖbЁc", 4, "aЖbЁ", 5},
      {"empty", "", 20, "", 0},
      {"lone bad byte counts as one",
       "a\xFF"
       "b",
       2, "a\xFF", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::cut(c.text, c.max), c.cut);
    EXPECT_EQ(text::length(c.text), c.length);
  }
}

TEST(Text, ComparesWholeTextsIgnoringLetterCase) {
  struct Case {
    std::string_view name;
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  const Case cases[] = {
      {"latin", "Friends", "fRIENDS", true},
      {"cyrillic", "Все Группы", "все группы", true},
      {"yo", "ЁЛКА", "ёлка", true},
      {"ghe with upturn", "Ґанок", "ґанок", true},
      {"ukrainian i and ye", "ІЄЇ", "ієї", true},
      {"prefix is not equal", "Друзья", "Друз", false},
      {"blank counts", "A ", "a", false},
      {"e is not yo", "Елка", "Ёлка", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::equalsIgnoreCase(c.a, c.b), c.equal);
  }
}

TEST(Text, ReplacesEachByteOutsideAWellFormedCharacter) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view wellFormed;
  };
  const Case cases[] = {
      {"well-formed text stays", "aЖ€😀", "aЖ€😀"},
      {"a stray continuation byte",
       "a\x80"
       "b",
       "a\uFFFDb"},
      {"an overlong form, byte by byte", "\xC0\x80", "\uFFFD\uFFFD"},
      {"an encoded surrogate, byte by byte", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"a sequence cut off at the end", "a\xE2\x82", "a\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::wellFormed(c.text), c.wellFormed);
    // Text counts as well-formed exactly when the replacement would change nothing, so the rows
    // need no flag.
    EXPECT_EQ(text::isWellFormed(c.text), c.text == c.wellFormed);
  }
}
