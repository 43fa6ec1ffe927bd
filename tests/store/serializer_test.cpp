#include "store/serializer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "store/xml.h"
#include "store_fixture.h"
#include "tests/support/iconv_text.h"

namespace {

using store::Document;
using store::OutputEncoding;
using test_support::iconvTo;

std::string savedBytes(const std::string& file) {
  TempDir dir;
  const std::string path = dir.file("book.xml");
  writeFile(path, file);
  Document doc;
  doc.loadFile(path);
  EXPECT_EQ(doc.parseError().errorCode, 0) << doc.parseError().reason;
  doc.save(path);
  return readFile(path);
}

// The layout and the markup of libxml2's formatted output, which books written so far
// have; each expected text is what libxml2 itself writes for the file.
TEST(Serializer, WritesTheLayoutBooksHaveToday) {
  struct Case {
    std::string_view name;
    std::string file;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"comments, instructions, namespaces, attributes, CDATA and mixed content",
       "<?xml version='1.0' encoding='UTF-8' standalone='no'?><!-- top --><?pi data?>"
       "<parent a=\"1&amp;&quot;&#10;&#9;x\" xmlns=\"urn:x\" xmlns:q=\"urn:q\"><q:user q:z=\"v\">"
       "<!--c--><?p?><nick>t<![CDATA[ a]]]]><![CDATA[>b ]]>u<![CDATA[]]></nick></q:user>"
       "<m>mixed<i>in</i>tail<!--k--></m></parent><!-- after -->",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
       "<!-- top -->\n"
       "<?pi data?>\n"
       "<parent xmlns=\"urn:x\" xmlns:q=\"urn:q\" a=\"1&amp;&quot;&#10;&#9;x\">\n"
       "  <q:user q:z=\"v\">\n"
       "    <!--c-->\n"
       "    <?p?>\n"
       "    <nick>t<![CDATA[ a]]]]><![CDATA[>b ]]>u<![CDATA[]]></nick>\n"
       "  </q:user>\n"
       "  <m>mixed<i>in</i>tail<!--k--></m>\n"
       "</parent>\n"
       "<!-- after -->\n"},
      {"a DTD with entities kept as references",
       "<!DOCTYPE parent [<!ENTITY e \"Ж&amp;\"><!ELEMENT parent ANY>"
       "<!ATTLIST parent a CDATA \"d\">]><parent><n>&e;x</n><n>&e;</n><o><p>&e;</p></o></parent>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!DOCTYPE parent [\n"
       "<!ENTITY e \"Ж&amp;\">\n"
       "<!ELEMENT parent ANY>\n"
       "<!ATTLIST parent a CDATA \"d\">\n"
       "]>\n"
       "<parent>\n"
       "  <n>&e;x</n>\n"
       "  <n>&e;</n>\n"
       "  <o>\n"
       "    <p>&e;</p>\n"
       "  </o>\n"
       "</parent>\n"},
      {"Windows-1251 in the DTD, a comment and an attribute",
       "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><!DOCTYPE parent [<!ENTITY e "
       "\"\xC6&amp;\">]><parent><!--\xC6--><n a=\"\xC6\">&e;\xC6</n></parent>",
       "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n"
       "<!DOCTYPE parent [\n"
       "<!ENTITY e \"\xC6&amp;\">\n"
       "]>\n"
       "<parent>\n"
       "  <!--\xC6-->\n"
       "  <n a=\"\xC6\">&e;\xC6</n>\n"
       "</parent>\n"},
      {"no declaration: UTF-8, non-ASCII attributes as they are",
       "<parent><n a=\"Жж\">Жж\r</n></parent>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parent>\n  <n a=\"Жж\">Жж\n</n>\n</parent>\n"},
      {"UTF-16 with its byte-order mark",
       iconvTo("<?xml version=\"1.0\" encoding=\"UTF-16\"?><parent><n>Ж😀</n></parent>", "UTF-16"),
       "\xFF\xFE" + iconvTo("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<parent>\n  "
                            "<n>Ж😀</n>\n</parent>\n",
                            "UTF-16LE")},
      {"UTF-16BE without one",
       iconvTo("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><parent/>", "UTF-16BE"),
       iconvTo("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>\n<parent/>\n", "UTF-16BE")},
      {"deeper than thirty levels: indentation stops growing at sixty blanks",
       std::string("<a>") +
           [] {
             std::string s;
             for (int i = 0; i < 61; ++i) s += "<b>";
             s += "<c/>";
             for (int i = 0; i < 61; ++i) s += "</b>";
             return s;
           }() +
           "</a>",
       [] {
         std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n";
         const auto pad = [](int level) { return std::string(level > 30 ? 60 : 2 * level, ' '); };
         for (int i = 1; i <= 61; ++i) s += pad(i) + "<b>\n";
         s += pad(62) + "<c/>\n";
         for (int i = 61; i >= 1; --i) s += pad(i) + "</b>\n";
         return s + "</a>\n";
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(savedBytes(c.file), c.written);
  }
}

TEST(Serializer, WritesTheDeclaredEncodingOnlyWhenItReadsBackUnchanged) {
  using Kind = OutputEncoding::Kind;
  struct Case {
    std::string declared;
    Kind kind;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"", Kind::Utf8, "UTF-8"},
      {"utf-8", Kind::Utf8, "utf-8"},
      {"WINDOWS-1251", Kind::Windows1251, "WINDOWS-1251"},
      {"cp1251", Kind::Windows1251, "cp1251"},
      {"MS-CYRL", Kind::Windows1251, "MS-CYRL"},
      {"UTF-16", Kind::Utf16, "UTF-16"},
      {"utf-16le", Kind::Utf16, "utf-16le"},
      {"KOI8-R", Kind::Iconv, "KOI8-R"},
      {"ISO-8859-5", Kind::Iconv, "ISO-8859-5"},
      {"Windows-1252", Kind::Iconv, "Windows-1252"},
      {"ISO-2022-JP", Kind::Iconv, "ISO-2022-JP"},
      {"BIG5", Kind::Iconv, "BIG5"},
      // Names only libxml2's other converters know, encodings that change ASCII, and
      // names nobody knows.
      {"Windows1252", Kind::Utf8, "UTF-8"},
      {"x-mac-roman", Kind::Utf8, "UTF-8"},
      {"ibm-850", Kind::Utf8, "UTF-8"},
      {"WINDOWS1251", Kind::Utf8, "UTF-8"},
      {"UTF-7", Kind::Utf8, "UTF-8"},
      {"Shift_JIS", Kind::Utf8, "UTF-8"},  // glibc reads '\\' as the yen sign
      {"UTF-32", Kind::Utf8, "UTF-8"},
      {"UCS-2", Kind::Utf8, "UTF-8"},
      {"EBCDIC-US", Kind::Utf8, "UTF-8"},
      {"HTML", Kind::Utf8, "UTF-8"},
      {"X-NOPE", Kind::Utf8, "UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    const OutputEncoding e = store::outputEncodingFor(c.declared);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.name, c.name);
  }
}

TEST(Serializer, IconvEncodingsReadBackWithReferencesForWhatTheyLack) {
  struct Case {
    const char* encoding;
    std::string text;  // held by the encoding
  };
  const std::vector<Case> cases = {
      {"ISO-2022-JP", "日本語 テキスト abc"},  // stateful: shifts in and out
      {"BIG5", "中文 許功蓋"},                 // second bytes in the ASCII range
      {"KOI8-R", "Ёжик"},
  };
  const std::string outside = "Ж😀é&<";
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string path = dir.file("book.xml");
    writeFile(path, iconvTo("<?xml version=\"1.0\" encoding=\"" + std::string(c.encoding) +
                                "\"?><parent><n>" + c.text + "</n><n/></parent>",
                            c.encoding));
    Document doc;
    doc.loadFile(path);
    ASSERT_EQ(doc.parseError().errorCode, 0) << doc.parseError().reason;
    ASSERT_EQ(doc.documentElement().child(0).text(), c.text);
    doc.documentElement().child(1).setText(c.text + outside);
    doc.save(path);
    const std::string written = readFile(path);
    EXPECT_EQ(
        written.rfind("<?xml version=\"1.0\" encoding=\"" + std::string(c.encoding) + "\"?>", 0),
        0u)
        << written;
    Document again;
    again.loadFile(path);
    ASSERT_EQ(again.parseError().errorCode, 0) << again.parseError().reason;
    EXPECT_EQ(again.documentElement().child(0).text(), c.text);
    EXPECT_EQ(again.documentElement().child(1).text(), c.text + outside);
  }
}

TEST(Serializer, MarkupTheEncodingCannotHoldWritesTheBookAsUtf8) {
  struct Case {
    std::string_view name;
    std::string text;  // loaded from memory, so it may hold any character
  };
  const std::vector<Case> cases = {
      {"comment",
       "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><parent><!--中--><n>Ж</n></parent>"},
      {"element name", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><parent><中>Ж</中></parent>"},
      {"CDATA",
       "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><parent><n><![CDATA[中]]>Ж</n></parent>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    doc.loadText(c.text);
    ASSERT_EQ(doc.parseError().errorCode, 0) << doc.parseError().reason;
    const std::string written = doc.serialize();
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << written;
    EXPECT_NE(written.find("中"), std::string::npos) << written;
    EXPECT_NE(written.find("Ж"), std::string::npos) << written;
  }
}

// A book loaded from memory is UTF-8 already; it is written back in the encoding its
// declaration names, also after a byte-order mark.
TEST(Serializer, TextFromMemoryIsWrittenInTheEncodingItDeclares) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"Windows-1251", "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><parent><n>Ж</n></parent>",
       "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n  <n>\xC6</n>\n</parent>\n"},
      {"after a byte-order mark",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?><parent><n>Ж</n></parent>",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<parent>\n  <n>\xC6</n>\n</parent>\n"},
      {"single quotes, blanks and standalone",
       "<?xml version='1.0'\n encoding = 'CP1251' standalone='yes' ?><parent><n>Ж</n></parent>",
       "<?xml version=\"1.0\" encoding=\"CP1251\" standalone=\"yes\"?>\n<parent>\n  <n>\xC6</n>\n"
       "</parent>\n"},
      {"none named", "<?xml version=\"1.0\"?><parent><n>Ж</n></parent>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parent>\n  <n>Ж</n>\n</parent>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    doc.loadText(c.text);
    ASSERT_EQ(doc.parseError().errorCode, 0) << doc.parseError().reason;
    EXPECT_EQ(doc.serialize(), c.written);
  }
}

}  // namespace
