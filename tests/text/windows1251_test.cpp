/*
 * Checks the Windows-1251 conversions twice: against glibc's iconv for all 256 byte values, there
 * and back, and then against a written table for the conversions that mark what they cannot hold.
 */
#include "text/windows1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>

namespace {

namespace windows1251 = text::windows1251;

TEST(Windows1251, TableAgreesWithGlibcForEveryByte) {
  iconv_t cd = ::iconv_open("UTF-8", "CP1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    char in = static_cast<char>(b);
    char* src = &in;
    std::size_t left = 1;
    char out[8];
    char* dst = out;
    std::size_t room = sizeof out;
    // iconv advances dst and lowers room as it writes, so sizeof out - room is the length of its
    // UTF-8: 2 for Ж, 0 for a byte it refuses. A refused byte must therefore leave decoded empty
    // too.
    const bool known = ::iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1);
    const std::string glibc(out, sizeof out - room);
    std::string decoded;
    EXPECT_EQ(windows1251::decodeAppend(std::string_view(&in, 1), decoded), known);
    EXPECT_EQ(decoded, glibc);
    if (known) {
      std::string back;
      EXPECT_TRUE(windows1251::encode(decoded, back));
      EXPECT_EQ(back, std::string(1, in));
      EXPECT_EQ(windows1251::toByte(
                    static_cast<char32_t>(windows1251::toChar(static_cast<unsigned char>(b)))),
                b);
    } else {
      EXPECT_EQ(windows1251::toChar(static_cast<unsigned char>(b)), -1);
    }
  }
  ::iconv_close(cd);
  std::string out;
  // A failed encode keeps what it wrote before the character it could not hold.
  EXPECT_FALSE(windows1251::encode("a中", out));
  EXPECT_EQ(out, "a");
  EXPECT_EQ(windows1251::toByte(0x98), -1);
}

// The marking conversions of the INI files: one "?" for each character Windows-1251 lacks
// and for each broken sequence, the same as glibc's iconv gives with a "?" per failure.
TEST(Windows1251, MarksWhatItCannotHoldWithOneQuestionMarkEach) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view bytes;
    bool fits;
  };
  // The count of marks depends on how a sequence is broken: C0 80 has the shape of a whole
  // sequence and gives one, while E2 82 lacks its third byte and gives one per byte.
  const Case cases[] = {
      {"ascii", "abc", "abc", true},
      {"cyrillic and the euro sign", "Жё€", "\xC6\xB8\x88", true},
      {"a character outside the code page", "a中b", "a?b", false},
      {"a tag character, which iconv drops silently", "a\U000E0041b", "a?b", false},
      {"an overlong form", "\xC0\x80", "?", false},
      {"an encoded surrogate", "\xED\xA0\x80", "?", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "?", false},
      {"a sequence cut off at the end", "a\xE2\x82", "a??", false},
      {"a sequence broken by ASCII",
       "\xE2\x82"
       "A",
       "??A", false},
      {"a stray continuation byte", "\x80", "?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windows1251::fromUtf8(c.text), c.bytes);
    EXPECT_EQ(windows1251::fits(c.text), c.fits);
  }
  EXPECT_EQ(windows1251::toUtf8("a\x98\xC6"), "a?Ж");
}

}  // namespace
