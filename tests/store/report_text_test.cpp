/*
 * Loads broken UTF-8 documents from disk and inspects the two texts of the resulting ParseError.
 * Each must be valid in its byte structure and free of line breaks and replacement characters, and
 * the reason must not be empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "store/xml.h"
#include "store_fixture.h"

// The parser's texts in the load report go into a one-line message box: whole characters,
// no line breaks.
namespace {

bool wholeUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The first byte gives the length: "Д" is D0 94, and D0 & E0 is C0, so two bytes.
    const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    if (c >= 0x80 && (c & 0xC0) == 0x80) return false;
    // A character cut off at the end of the text is caught here, before its missing bytes are
    // read.
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(ReportText, IsOneLineOfWholeCharacters) {
  std::string cyrillic;
  // Every letter takes two bytes, so the single "x" in front of some texts shifts where a cut by
  // bytes falls.
  for (int i = 0; i < 60; ++i) cyrillic += "Д";
  struct Case {
    std::string_view name;
    std::string xml;
  };
  const Case cases[] = {
      // libxml2 quotes the start of the section after a line break, cut by bytes.
      {"unfinished CDATA, odd cut", "<parent><user><nick><![CDATA[x" + cyrillic},
      {"unfinished CDATA, even cut", "<parent><user><nick><![CDATA[" + cyrillic},
      {"unfinished comment", "<parent><!-- x" + cyrillic},
      {"carriage-return line ends", "<parent>\r<user>\r<nick>Д</nock>\r</user>\r</parent>\r"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("book.xml");
    writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + c.xml);
    store::Document doc;
    doc.loadFile(path);
    const store::ParseError& e = doc.parseError();
    ASSERT_NE(e.errorCode, 0);
    for (const std::string* text : {&e.reason, &e.srcText}) {
      EXPECT_TRUE(wholeUtf8(*text)) << *text;
      // A cut character must be dropped whole, not replaced by U+FFFD.
      EXPECT_EQ(text->find("\xEF\xBF\xBD"), std::string::npos) << *text;
      EXPECT_EQ(text->find_first_of("\r\n"), std::string::npos) << *text;
    }
    EXPECT_FALSE(e.reason.empty());
  }
}

}  // namespace
