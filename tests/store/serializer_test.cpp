/*
 * Checks the bytes that books and single records are written as, and which encoding is chosen for
 * them. Some tests go through a file, so that its own encoding is decoded on loading; others load
 * UTF-8 text from memory and compare `serialize` directly. The later tests build records from
 * `Content` and hold `serializeRecord` against the whole writer, both on success and on failure.
 * Most are tables of cases run in a loop, with a trace naming the case that failed.
 */
#include "store/serializer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/phone_book.h"
#include "store/record_fields.h"
#include "store/xml.h"
#include "store_fixture.h"
#include "tests/support/iconv_text.h"

namespace {

using store::Document;
using store::OutputEncoding;
using store::record::Content;
using store::record::Field;
using test_support::iconvTo;

// Saves over the path it loaded from and returns the new bytes. A parse error is reported with
// `EXPECT_EQ`, because gtest's `ASSERT_` macros need a function that returns void; the save
// therefore still runs after a failed load.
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
  // In the first case the namespace declarations come out ahead of the attribute `a`, which
  // preceded them in the input. The CDATA text "]]>" stays split over two sections, as one section
  // cannot contain its own end marker. Elements holding text, such as `nick` and `m`, stay on one
  // line, since added indentation would become part of their text.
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
             // With `<a>` outside, the 61 nested `<b>` elements put `<c/>` at level 62, well past
             // the level where the indentation stops growing.
             for (int i = 0; i < 61; ++i) s += "<b>";
             s += "<c/>";
             for (int i = 0; i < 61; ++i) s += "</b>";
             return s;
           }() +
           "</a>",
       [] {
         std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n";
         // Two blanks a level up to level 30: level 3 gives 6, level 30 gives 60, and levels 31 to
         // 62 give 60 as well.
         const auto pad = [](int level) { return std::string(level > 30 ? 60 : 2 * level, ' '); };
         for (int i = 1; i <= 61; ++i) s += pad(i) + "<b>\n";
         s += pad(62) + "<c/>\n";
         // Counts down, so that each end tag gets the indentation of its own start tag.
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
  // An accepted name keeps the spelling it was declared with, so "utf-8" stays in lower case and
  // "cp1251" is not turned into "WINDOWS-1251". A refused name, like an empty one, yields the
  // UTF-8 kind under the name "UTF-8". Spelling decides: "WINDOWS-1251" is accepted, "WINDOWS1251"
  // is not.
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

// The first `<n>` keeps the text it was loaded with and the second gets new text, so both
// untouched and changed content pass through the converter.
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
  // None of the three encodings has the emoji, while KOI8-R does have "Ж", so held and missing
  // characters meet in one text. The "&" and "<" need escaping in any encoding.
  const std::string outside = "Ж😀é&<";
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string path = dir.file("book.xml");
    // The conversion covers the declaration as well as the content, so the file is in the named
    // encoding throughout.
    writeFile(path, iconvTo("<?xml version=\"1.0\" encoding=\"" + std::string(c.encoding) +
                                "\"?><parent><n>" + c.text + "</n><n/></parent>",
                            c.encoding));
    Document doc;
    doc.loadFile(path);
    ASSERT_EQ(doc.parseError().errorCode, 0) << doc.parseError().reason;
    // Shows that loading decoded the file correctly; without this, a later mismatch could come
    // from reading rather than writing.
    ASSERT_EQ(doc.documentElement().child(0).text(), c.text);
    doc.documentElement().child(1).setText(c.text + outside);
    doc.save(path);
    const std::string written = readFile(path);
    // `rfind` with position 0 can match only at the start, so this tests for a prefix. The
    // declared name must survive: characters missing from element text do not turn the book into
    // UTF-8.
    EXPECT_EQ(
        written.rfind("<?xml version=\"1.0\" encoding=\"" + std::string(c.encoding) + "\"?>", 0),
        0u)
        << written;
    // A fresh document reads the saved bytes, so the comparison does not rest on the tree still in
    // memory.
    Document again;
    again.loadFile(path);
    ASSERT_EQ(again.parseError().errorCode, 0) << again.parseError().reason;
    EXPECT_EQ(again.documentElement().child(0).text(), c.text);
    EXPECT_EQ(again.documentElement().child(1).text(), c.text + outside);
  }
}

// XML allows character references in element text and attribute values, but not in comments, names
// or CDATA sections. A character missing there cannot be replaced, so the whole book changes
// encoding.
TEST(Serializer, MarkupTheEncodingCannotHoldWritesTheBookAsUtf8) {
  struct Case {
    std::string_view name;
    std::string text;  // loaded from memory, so it may hold any character
  };
  // Both declared encodings hold "Ж" but lack "中", so it is the latter that forces the change in
  // each case.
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
    // The character must appear as itself, not as a numeric reference.
    EXPECT_NE(written.find("中"), std::string::npos) << written;
    // "Ж" is one byte in either declared encoding; finding its two UTF-8 bytes shows that the
    // content was converted along with the declaration.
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
  // Byte C6 is "Ж" in Windows-1251. The byte-order mark is not written back, quotes and blanks in
  // the declaration are normalised, and the encoding's spelling and `standalone` are kept.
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

// Records of every shape the program writes: blank, applied, empty, and with texts that
// need escaping or that an encoding lacks.
struct RecordCase {
  // The name is used only to trace a failure to its record.
  std::string_view name;
  Content content;
};

std::vector<RecordCase> recordCases() {
  // Texts are given by position and may stop early: {"g", "n"} fills positions 0 and 1 and leaves
  // the others as `Content` starts them. A missing description and an empty one are separate
  // inputs, `std::nullopt` and "".
  const auto record = [](std::vector<std::string> texts, std::vector<std::string> emails,
                         std::vector<std::pair<std::string, std::string>> phones,
                         std::optional<std::string> description) {
    Content c;
    // `at` throws when a case lists more texts than there are slots, instead of writing out of
    // range.
    for (std::size_t i = 0; i < texts.size(); ++i) c.texts.at(i) = texts[i];
    c.emails = std::move(emails);
    c.phones = std::move(phones);
    c.description = std::move(description);
    return c;
  };
  std::vector<std::string> manyMails;
  std::vector<std::pair<std::string, std::string>> manyPhones;
  // Twelve addresses, and twenty-five numbers below, take the item indexes into two digits.
  for (int i = 0; i < 12; ++i) manyMails.push_back("user" + std::to_string(i) + "@example.org");
  // Every third number, from index 0 to 24, has an empty description: 9 of the 25. Empty and
  // filled descriptions thus alternate within one list.
  for (int i = 0; i < 25; ++i)
    manyPhones.emplace_back("+7 495 000-00-" + std::to_string(i), i % 3 == 0 ? "" : "раб.");
  return {
      {"blank", record({"Друзья"}, {""}, {{"", ""}}, "Описание отсутствует")},
      {"every field and list empty", record({}, {}, {}, std::nullopt)},
      {"an empty description", record({"g", "n"}, {"a@b.c"}, {{"1", "d"}}, "")},
      {"Cyrillic", record({"Работа", "Ёжик", "Иванов", "Иван", "Иванович", "Мужской", "01.02.1980",
                           "123456", "Москва, ул. Тверская, д. 1"},
                          {"ёжик@почта.рф"}, {{"+7 (495) 123-45-67", "домашний"}}, std::nullopt)},
      {"outside Windows-1251", record({"日本", "😀", "café", "Ж日😀é", "", "", "", "", "€ „“ №"},
                                      {"日本@example.jp"}, {{"😀", "日本"}}, "😀")},
      {"characters that need escaping",
       record({"<a & b>", "\"quoted\" 'single'", "&amp;", "]]>", "line\r\nend", "tab\there", "\r",
               "  ", "first line\nsecond line\n"},
              {"<x@y>"}, {{"&", "\"'"}}, "<description/>")},
      {"many addresses and numbers", record({"g", "n"}, manyMails, manyPhones, std::nullopt)},
  };
}

// The bytes of a record on its own are exactly those the whole writer writes in its place,
// in the encodings whose books are saved by splicing: the whole book is its declaration
// line, the root, and each record on a line of its own indented by two blanks.
TEST(Serializer, ARecordOnItsOwnIsWrittenAsTheWholeBookWritesIt) {
  // Empty: no declaration in the loaded text.
  const std::vector<std::string> encodings = {"", "UTF-8", "WINDOWS-1251", "cp1251"};
  const std::vector<RecordCase> records = recordCases();
  for (const std::string& declared : encodings) {
    SCOPED_TRACE(declared.empty() ? "no declaration" : declared);
    // With no declared encoding the loaded text is just the root element, yet the expected output
    // below still declares UTF-8.
    const std::string declaration =
        declared.empty() ? "" : "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>";
    Document doc;
    doc.loadText(declaration + "<parent/>");
    ASSERT_EQ(doc.parseError().errorCode, 0) << doc.parseError().reason;
    for (const RecordCase& r : records)
      doc.documentElement().appendChild(store::createRecord(doc, r.content));
    const std::string whole = doc.serialize();

    // Taken from the same declared name as the document, so both writers work in one encoding.
    const OutputEncoding enc = store::outputEncodingFor(declared);
    std::string expected = "<?xml version=\"1.0\" encoding=\"" +
                           (declared.empty() ? "UTF-8" : declared) + "\"?>\n<parent>\n";
    // `at` is the offset in `whole` where the next record's line should begin. The header is
    // asserted first, because a wrong one would shift each slice that follows.
    std::size_t at = expected.size();
    ASSERT_EQ(whole.substr(0, at), expected);
    for (const RecordCase& r : records) {
      SCOPED_TRACE(r.name);
      const std::string bytes = store::serializeRecord(r.content, enc);
      // `serializeRecord` returns neither the indentation before the record nor the line end after
      // it; both are added here, as a caller placing a record into a book must do.
      const std::string line = "  " + bytes + "\n";
      // Comparing slice by slice names the record that differs; a record of the wrong length also
      // puts the later slices out of step.
      EXPECT_EQ(whole.substr(at, line.size()), line);
      at += line.size();
      expected += line;
    }
    expected += "</parent>\n";
    // The full comparison also covers the root's end tag and anything written after it.
    EXPECT_EQ(whole, expected);
  }
}

// A record that cannot be written fails as building its element fails, with the same text;
// one that an iconv encoding does not read back unchanged (TCVN joins a letter and a
// combining mark) makes the whole book UTF-8. A record alone is never written in such an
// encoding: those books are written whole.
TEST(Serializer, ARecordOnItsOwnFailsWhereTheBookWouldNotHoldIt) {
  struct Case {
    std::string_view name;
    Field field;
    std::string text;
    std::string error;
  };
  // The byte D0 opens a two-byte UTF-8 sequence that is never completed. The control character's
  // literal is split because a hex escape takes as many digits as follow, so "\x01b" would be the
  // single character 1B. U+FFFE is properly encoded UTF-8, but XML excludes the character.
  const std::vector<Case> cases = {
      {"not UTF-8", Field::Nick, "\xD0", "The text is not valid UTF-8"},
      {"a control character", Field::Adress,
       "a\x01"
       "b",
       "The text contains a character that XML cannot hold (U+0001)"},
      {"U+FFFE", Field::Group, "\xEF\xBF\xBE",
       "The text contains a character that XML cannot hold (U+FFFE)"},
  };
  // A single record can be written in this encoding, so the failures below come from the text and
  // not from the encoding.
  const OutputEncoding enc = store::outputEncodingFor("WINDOWS-1251");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Content content;
    content[c.field] = c.text;
    try {
      store::serializeRecord(content, enc);
      // Reached only when the call above did not throw.
      ADD_FAILURE() << "no failure";
    } catch (const text::Failure& f) {
      EXPECT_EQ(std::string(f.what()), c.error);
    }
    Document doc;
    // The inner handler checks the message and rethrows, so that `EXPECT_THROW` still sees the
    // exception and checks its type.
    EXPECT_THROW(
        {
          try {
            doc.createElement("n").setText(c.text);
          } catch (const text::Failure& f) {
            EXPECT_EQ(std::string(f.what()), c.error);
            throw;
          }
        },
        text::Failure);
  }
  // The same in a phone's description, the last text of a record.
  Content content;
  // The first phone is valid, so the writer has to check the second one's description as well to
  // fail here.
  content.phones = {{"1", "ok"}, {"2", "\x1F"}};
  EXPECT_THROW(store::serializeRecord(content, enc), text::Failure);

  const OutputEncoding tcvn = store::outputEncodingFor("TCVN5712-1");
  // If the name were refused, the book would be UTF-8 for that reason alone, and the check after
  // `serialize` would prove nothing about the record.
  ASSERT_EQ(tcvn.kind, OutputEncoding::Kind::Iconv);
  Content joined;
  joined[Field::Nick] = "a\xCC\x80";  // "a" and a combining grave accent
  Document doc;
  doc.loadText("<?xml version=\"1.0\" encoding=\"TCVN5712-1\"?><parent/>");
  // Building and appending the record succeeds; the encoding comes into play only when the
  // document is serialized.
  doc.documentElement().appendChild(store::createRecord(doc, joined));
  // Read back from TCVN, the letter and the mark would be the single character "à", which differs
  // from the text given. The UTF-8 declaration shows that the writer gave up the declared
  // encoding.
  EXPECT_EQ(doc.serialize().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  for (const std::string name : {"TCVN5712-1", "UTF-16"}) {
    try {
      // The content is empty, so the encoding is the only thing left to refuse. UTF-16 is refused
      // too, although whole books are written in it, and the message ends with the encoding's
      // name.
      store::serializeRecord(Content{}, store::outputEncodingFor(name));
      ADD_FAILURE() << "no failure for " << name;
    } catch (const text::Failure& f) {
      EXPECT_EQ(std::string(f.what()),
                "A record alone is written only in UTF-8 or Windows-1251, not in " + name);
    }
  }
}

}  // namespace
