/*
 * Checks the byte offsets scanBookSpans gives for a book's root tags and records, and its refusal
 * of cut or malformed input. In the hand-written cases locate searches the UTF-8 text for the
 * expected offsets, and encode and mapOffset carry text and offsets over to each form before the
 * two are compared. The cut test goes through the same cases and forms, but takes the root's end
 * from the scan of the whole text. The last test holds the scan against checkBookLayout, for
 * corpus files and generated books written one after another to the same temporary path.
 */
#include "store/book_spans.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/book_gen.h"
#include "store_fixture.h"
#include "tests/support/book_spans_check.h"
#include "tests/support/iconv_text.h"

namespace {

using namespace std::string_literals;
using store::BookSpans;
using store::scanBookSpans;

// A document and where its parts lie, given as texts: the root's start tag (its first
// occurrence) and each record, with the white space right before it,
// found one after another; the root's end tag is the last "</" of the root's name.
struct Case {
  std::string_view name;
  std::string doc;  // UTF-8
  std::string rootOpen;
  // In document order, since locate only searches forward. The lead is just the blanks that touch
  // the record: in "text  <b>" it is the two spaces, and it is empty when a tag, comment or text
  // comes right before.
  std::vector<std::pair<std::string, std::string>> records;  // lead, record
  bool selfClosing = false;
};

// Ends are one past the last byte, and a record's lead equals its begin when no white space
// precedes it.
struct Expected {
  std::size_t rootOpenEnd = 0;
  std::size_t rootCloseBegin = 0;
  std::vector<store::RecordSpan> records;
};

// Offsets in the UTF-8 text.
Expected locate(const Case& c) {
  Expected e;
  // The case must hold rootOpen literally, as npos plus a size would wrap to a small offset. With
  // a declaration of 21 bytes and "<parent>" of 8, the root's content begins at 29.
  e.rootOpenEnd = c.doc.find(c.rootOpen) + c.rootOpen.size();
  std::size_t from = e.rootOpenEnd;
  for (const auto& [lead, record] : c.records) {
    // Starting after the previous record keeps a repeated text from matching the same place twice,
    // and starting after the root's tag keeps the prolog out.
    const std::size_t at = c.doc.find(lead + record, from);
    // Not fatal, because gtest's ASSERT macros need a function that returns void.
    EXPECT_NE(at, std::string::npos) << record;
    // For "<parent> <a/></parent>" this is lead 8, begin 9, end 13.
    e.records.push_back({at, at + lead.size(), at + lead.size() + record.size()});
    from = at + lead.size() + record.size();
  }
  if (c.selfClosing) {
    e.rootCloseBegin = e.rootOpenEnd;
  } else {
    // The name ends at the first blank or '>': in "<parent>" the '>' is at 7, so 6 characters are
    // taken from 1.
    const std::string name = c.rootOpen.substr(1, c.rootOpen.find_first_of(" \t\r\n>") - 1);
    // Searched from the back, since a processing instruction or comment may hold "</parent>"
    // earlier. The '>' is left out because blanks may stand before it, as in "</parent\n>".
    e.rootCloseBegin = c.doc.rfind("</" + name);
  }
  return e;
}

// One way of writing the bytes: the encoding for iconv, a mark first.
struct Form {
  std::string_view name;
  const char* encoding;
  std::string_view mark;
};

// The texts of cases() must be writable in each of these. One case declares WINDOWS-1251 and is
// scanned as UTF-8 too, with the same parts expected, so the declared name must not change the
// result.
const Form kForms[] = {
    {"UTF-8", "UTF-8", ""},
    {"UTF-8 with a mark", "UTF-8", "\xEF\xBB\xBF"},
    {"Windows-1251", "WINDOWS-1251", ""},
};

std::vector<Case> cases() {
  // Only elements directly under the root count as records. What looks like a tag in a comment, a
  // processing instruction, CDATA, an attribute value or an entity's text does not, nor does a
  // reference such as &e; whose entity holds a <user>.
  return {
      {"one record on one line",
       "<?xml version=\"1.0\"?><parent><user><nick>a</nick></user></parent>",
       "<parent>",
       {{"", "<user><nick>a</nick></user>"}}},
      {"indented records",
       "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n  <user>\n    "
       "<nick>Иван</nick>\n  </user>\r\n\t<user/>\n</parent>\n",
       "<parent>",
       {{"\n  ", "<user>\n    <nick>Иван</nick>\n  </user>"}, {"\r\n\t", "<user/>"}}},
      {"no declaration, no records", "<parent></parent>", "<parent>", {}},
      {"self-closing root", "<?xml version='1.0'?>\n<parent/>\n", "<parent/>", {}, true},
      {"self-closing root with attributes",
       "<parent a=\"x/\" b='>' />",
       "<parent a=\"x/\" b='>' />",
       {},
       true},
      {"empty root between blanks", "\n\n<parent>\n\n</parent>\n\n", "<parent>", {}},
      {"empty-element records",
       "<parent><a/><b /><c x='1'/></parent>",
       "<parent>",
       {{"", "<a/>"}, {"", "<b />"}, {"", "<c x='1'/>"}}},
      {"attributes holding markup",
       "<parent k=\"<>\"><user a=\"x>y\" b='/>' c=\"it's\" d='say \"hi\"'><f "
       "g=\"</user>\"/></user></parent>",
       "<parent k=\"<>\">",
       {{"", "<user a=\"x>y\" b='/>' c=\"it's\" d='say \"hi\"'><f g=\"</user>\"/></user>"}}},
      {"white space inside tags",
       "<parent\n>\n<user\n\ta = 'v'\n>x</user\n >\n</parent\n>",
       "<parent\n>",
       {{"\n", "<user\n\ta = 'v'\n>x</user\n >"}}},
      {"comments, before, inside and after",
       "<!-- a <b> --><!----><parent><!-- <c/> --><user><!-- </user> --></user> <!--x--></parent>"
       "<!-- <d/> -->",
       "<parent>",
       {{"", "<user><!-- </user> --></user>"}}},
      {"processing instructions",
       "<?xml version=\"1.0\"?><?pi <a/> ?><parent><?p </parent> ?><user><?q "
       "?></user></parent><?z?>",
       "<parent>",
       {{"", "<user><?q ?></user>"}}},
      {"CDATA sections",
       "<parent><![CDATA[<a/>]]><user><![CDATA[</user>]]]]><![CDATA[>]]></user><![CDATA[]]></"
       "parent>",
       "<parent>",
       {{"", "<user><![CDATA[</user>]]]]><![CDATA[>]]></user>"}}},
      {"doctype with an internal subset",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE parent [\n"
       "  <!ELEMENT parent (user)*>\n"
       "  <!ATTLIST user a CDATA \"x>]'\">\n"
       "  <!ENTITY e \"<user>&#60;</user>\">\n"
       "  <!ENTITY q '\"]>'>\n"
       "  <!-- ]> <x> -->\n"
       "  <?pi ]> ?>\n"
       "  <!ENTITY % p \"<!ENTITY f 'v'>\"> %p;\n"
       "]>\n<parent>&e;<user>&q;&f;&amp;&#x3C;&#60;</user>&e;</parent>",
       "<parent>",
       {{"", "<user>&q;&f;&amp;&#x3C;&#60;</user>"}}},
      {"doctype with an external id",
       "<!DOCTYPE parent SYSTEM \"a>[b.dtd\"><parent><a/></parent>",
       "<parent>",
       {{"", "<a/>"}}},
      {"doctype with a public id and a subset",
       "<!DOCTYPE parent PUBLIC '-//x//y' \"z]>\" [<!ENTITY a 'b'>]  >\n<parent> <a/></parent>",
       "<parent>",
       {{" ", "<a/>"}}},
      {"namespace prefixes",
       "<p:parent xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:user><p:nick>x</p:nick></p:user><user/>"
       "</p:parent>",
       "<p:parent xmlns:p=\"urn:p\" xmlns=\"urn:d\">",
       {{"", "<p:user><p:nick>x</p:nick></p:user>"}, {"", "<user/>"}}},
      {"nested records of the same name",
       "<parent><user><user><user/></user></user><user>t</user></parent>",
       "<parent>",
       {{"", "<user><user><user/></user></user>"}, {"", "<user>t</user>"}}},
      {"text and references between records",
       "<parent>lead &lt; <a>1</a>text  <b>2</b>&amp;\n<c>3</c>tail</parent>",
       "<parent>",
       {{" ", "<a>1</a>"}, {"  ", "<b>2</b>"}, {"\n", "<c>3</c>"}}},
      {"Cyrillic names and texts",
       "<?xml version=\"1.0\"?><книга><запись имя=\"Ёж\">Щука</запись> <запись/></книга>",
       "<книга>",
       {{"", "<запись имя=\"Ёж\">Щука</запись>"}, {" ", "<запись/>"}}},
      {"the root named like a record", "<user><user/></user>", "<user>", {{"", "<user/>"}}},
      {"a NUL after the root ends the document",
       "<parent> <a/></parent>\n\0<b/> <"s,
       "<parent>",
       {{" ", "<a/>"}}},
  };
}

// The UTF-8 text written in `form`.
std::string encode(const std::string& utf8, const Form& form) {
  const std::string body = test_support::iconvTo(utf8, form.encoding);
  return std::string(form.mark) + body;
}

// Where offset `at` of the UTF-8 text lies in it written in `form`.
std::size_t mapOffset(const std::string& utf8, std::size_t at, const Form& form) {
  // The prefix is converted and measured, so `at` must fall between characters. After a
  // declaration of 21 bytes, "<книга>" ends at 33 in UTF-8, at 36 with the mark, and at 28 in
  // Windows-1251, where each letter takes one byte.
  return form.mark.size() + test_support::iconvTo(utf8.substr(0, at), form.encoding).size();
}

TEST(BookSpans, FindsRootAndRecordsInEveryEncoding) {
  for (const Case& c : cases()) {
    const Expected e = locate(c);
    for (const Form& form : kForms) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::string(form.name));
      const std::string bytes = encode(c.doc, form);
      // No case is empty, so bytes no longer than the mark hold none of its text.
      ASSERT_FALSE(bytes.size() == form.mark.size()) << "cannot be written so";
      const std::optional<BookSpans> l = scanBookSpans(bytes);
      ASSERT_TRUE(l.has_value());
      EXPECT_EQ(l->rootOpenEnd, mapOffset(c.doc, e.rootOpenEnd, form));
      EXPECT_EQ(l->rootSelfClosing, c.selfClosing);
      EXPECT_EQ(l->rootCloseBegin, mapOffset(c.doc, e.rootCloseBegin, form));
      // Fatal, since the loop indexes the scan's records by the expected count.
      ASSERT_EQ(l->records.size(), e.records.size());
      for (std::size_t i = 0; i < e.records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(l->records[i].lead, mapOffset(c.doc, e.records[i].lead, form));
        EXPECT_EQ(l->records[i].begin, mapOffset(c.doc, e.records[i].begin, form));
        EXPECT_EQ(l->records[i].end, mapOffset(c.doc, e.records[i].end, form));
      }
    }
  }
}

// Cut anywhere before the end of the root's end tag, a document is no document: the scan
// gives nothing and stays within the bytes (the sanitizers watch the reads).
TEST(BookSpans, GivesNothingForCutDocuments) {
  for (const Case& c : cases()) {
    for (const Form& form : kForms) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::string(form.name));
      const std::string bytes = encode(c.doc, form);
      const std::optional<BookSpans> whole = scanBookSpans(bytes);
      ASSERT_TRUE(whole.has_value());
      // One past the root's last '>'. For "<parent></parent>" the end tag begins at 8 and its '>'
      // is at 16, which gives 17, so the cuts keep 0 to 16 bytes. Longer cuts are left out,
      // because a finished root with part of what follows may be a document in its own right.
      const std::size_t rootEnd =
          whole->rootSelfClosing ? whole->rootOpenEnd : bytes.find('>', whole->rootCloseBegin) + 1;
      // The first cuts of the marked form end inside the mark itself.
      for (std::size_t n = 0; n < rootEnd; ++n)
        EXPECT_FALSE(scanBookSpans(std::string_view(bytes).substr(0, n))) << n;
    }
  }
}

TEST(BookSpans, GivesNothingForWhatIsNoDocument) {
  struct Bad {
    std::string_view name;
    std::string bytes;
  };
  // The entries with NULs need the s suffix: built from a plain literal, the string would stop at
  // the first NUL and repeat the empty case. A NUL is refused here before the root, while cases()
  // has one after the root that ends the document.
  const Bad bad[] = {
      {"empty", ""},
      {"only blanks", " \n"},
      {"text before the root", "x<parent/>"},
      {"text after the root", "<parent/>x"},
      {"a second root", "<parent/><parent/>"},
      {"a lone '<' in the content", "<parent>< a/></parent>"},
      {"a comment that does not end", "<parent><!-- </parent>"},
      {"a CDATA section in the prolog", "<![CDATA[x]]><parent/>"},
      {"two doctypes", "<!DOCTYPE a><!DOCTYPE a><a/>"},
      {"an attribute value that does not end", "<parent a=\"x></parent>"},
      {"a subset that does not end", "<!DOCTYPE a [<!ENTITY x 'y'>"},
      {"a NUL before the root", "\0<parent/>"s},
      {"UTF-32", "<\0\0\0a\0\0\0/\0\0\0>\0\0\0"s},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(scanBookSpans(b.bytes));
  }
}

// The scan against the parser: every seed of the fuzz targets that read books, and
// generated books as the program writes them.
TEST(BookSpans, AgreesWithTheParserOnTheFuzzCorporaAndGeneratedBooks) {
  TempDir dir;
  const std::string path = dir.file("book.xml");
  int loaded = 0;
  // Bytes that do not load must still agree; they just do not add to `loaded`, which guards
  // against a run where nothing was really compared.
  const auto check = [&](const std::string& name, const std::string& bytes) {
    SCOPED_TRACE(name);
    writeFile(path, bytes);
    const test_support::LayoutAgreement a = test_support::checkBookLayout(path, bytes);
    // Compared as text, so that a failure prints what differs.
    EXPECT_EQ(a.disagreement, "");
    loaded += a.loaded ? 1 : 0;
  };
  for (const char* corpus : {"book", "layout"}) {
    // A missing corpus folder makes the iterator throw, which fails the test instead of passing
    // with no seeds. The order of entries is unspecified, so the path serves as the trace.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(PHONEBOOK_FUZZ_CORPORA) + "/" + corpus))
      check(entry.path().string(), readFile(entry.path().string()));
  }
  for (const std::size_t records : {0, 1, 7, 500}) {
    // The second argument differs for each size: 3, 4, 10 and 503.
    const std::string book = bench::makeBookText(records, static_cast<unsigned>(records) + 3);
    check("generated book of " + std::to_string(records), book);
    std::string utf8 = text::windows1251::toUtf8(book);
    // The declaration has to name the encoding the bytes are now in. The 12 characters replaced
    // are the length of the old name, and replace would throw if the book did not contain it.
    utf8.replace(utf8.find("WINDOWS-1251"), 12, "UTF-8");
    check("generated book of " + std::to_string(records) + " in UTF-8", utf8);
  }
  // Most seeds load; a check that loads nothing would pass on anything.
  EXPECT_GT(loaded, 20);
}

}  // namespace
