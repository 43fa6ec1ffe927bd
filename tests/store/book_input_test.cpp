/*
 * Checks which XML declarations yield an encoding name, then that a Windows-1251 book loaded by
 * store::Document holds the texts iconv makes of the same bytes. The second test builds file and
 * expected texts side by side, compares them child by child and serializes the document again.
 */
#include "store/book_input.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "store/xml.h"
#include "store_fixture.h"

namespace {

TEST(BookInput, TakesOnlyAPlainDeclaration) {
  struct Case {
    std::string text;
    std::string encoding;
  };
  // An empty encoding means the declaration is refused; an accepted name comes back as spelled, so
  // windows-1251 stays in lower case.
  const std::vector<Case> cases = {
      {"<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><parent/>", "WINDOWS-1251"},
      {"<?xml version='1.0' encoding='windows-1251' standalone='yes'?>", "windows-1251"},
      {"<?xml\n version = \"1.0\"\tencoding=\"CP1251\" ?>", "CP1251"},
      {"<?xml version=\"1.1\" encoding=\"WINDOWS-1251\"?>", ""},
      {"<?xml version=\"1.0\"?>", ""},
      {"<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" other=\"x\"?>", ""},
      {"<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" standalone=\"maybe\"?>", ""},
      {"<?xml version=\"1.0\" encoding=\"WINDOWS 1251\"?>", ""},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>", ""},
      {" <?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>", ""},
      {"<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(store::plainDeclaredEncoding(c.text), c.encoding);
  }
}

// glibc's reading of Windows-1251 bytes.
std::string fromCp1251(const std::string& bytes) {
  iconv_t cd = ::iconv_open("UTF-8", "CP1251");
  // A Windows-1251 byte takes at most three bytes in UTF-8, as the euro sign does, so the output
  // cannot run out of room.
  std::string out(bytes.size() * 3, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* dst = out.data();
  std::size_t room = out.size();
  ::iconv(cd, &in, &inLeft, &dst, &room);
  ::iconv_close(cd);
  out.resize(out.size() - room);
  return out;
}

TEST(BookInput, AWindows1251BookReadsAsGlibcReadsIt) {
  // Every defined byte in every position of the parser's reads, over many reads.
  std::string all;
  for (int b = 0x20; b < 256; ++b) {
    // 0x98 has no character in Windows-1251, and '<' and '&' would start markup inside the text.
    if (b != 0x98 && b != '<' && b != '&' && b != '>') all += static_cast<char>(b);
  }
  std::string file = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<parent>\n";
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    // Dropping 0 to 39 leading bytes varies the record length, so the same byte lands at shifting
    // file offsets; the number appended tells the records apart.
    const std::string t = all.substr(static_cast<std::size_t>(i) % 40) + std::to_string(i);
    texts.push_back(fromCp1251(t));
    file += "  <nick>" + t + "</nick>\n";
  }
  file += "</parent>\n";
  TempDir dir;
  const std::string path = dir.file("book.xml");
  writeFile(path, file);
  store::Document doc;
  doc.loadFile(path);
  ASSERT_EQ(doc.parseError().errorCode, 0) << doc.parseError().reason;
  // Stops on a wrong count, which keeps texts[i++] below within range.
  ASSERT_EQ(doc.documentElement().childCount(), texts.size());
  std::size_t i = 0;
  for (store::Element nick : doc.documentElement().children()) {
    ASSERT_EQ(nick.text(), texts[i++]);
  }
  // Kept as declared and written back byte for byte.
  EXPECT_EQ(doc.serialize(), file);
}

}  // namespace
