// The streamed load of a book against the load through the whole tree, over every kind of
// input the store meets: books in many encodings, the book fuzzer's corpus, broken files,
// and generated books whose layout, texts and markup fall across the reader's chunks.
#include "store/streamed_book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store_fixture.h"
#include "tests/store/same_load.h"
#include "tests/support/iconv_text.h"

namespace {

namespace fs = std::filesystem;
using test_support::iconvTo;

// An empty answer means the two loads agree. The file's bytes go along with the path; a missing
// file, a folder or an empty name has no bytes to read, so those go in with an empty string and
// only the path decides the outcome.
std::string sameLoad(const std::string& path) {
  return same_load::difference(path, fs::is_regular_file(path) ? readFile(path) : std::string());
}

// One book of two records in `declared`, its texts (or the whole file) in `bytesIn`; the
// second has children after its fields.
std::string encodedBook(const std::string& declared, const char* bytesIn, const std::string& word,
                        bool wholeFile) {
  // Converts each text on its own while the markup stays ASCII. With wholeFile set the text passes
  // through unchanged, because the return below converts the whole book; converting here as well
  // would encode the texts twice.
  const auto text = [&](const std::string& t) { return wholeFile ? t : iconvTo(t, bytesIn); };
  std::string xml = "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\n<parent>\n";
  for (int r = 0; r < 2; ++r) {
    xml += "  <user>\n    <groupname>" + text(word + " 1") + "</groupname>\n    <nick>" +
           text(word) + "</nick>\n    <family>" + text(word) + " &amp; &lt;b&gt;</family>\n" +
           "    <name/><lastname></lastname><sex/><birthday>01.02.1990</birthday><icq/>\n" +
           "    <adress>" + text(word + "\nline 2") + "</adress>\n" +
           "    <emails>\n      <mail0>a@b.ru</mail0>\n    </emails>\n    <phonenumbers>" +
           "<phone0>" + text(word) + "</phone0><disc0>d</disc0></phonenumbers>\n";
    // What another program keeps after the fields, which the table's positions pass over.
    if (r == 1)
      xml += "    <description>d</description><uid>" + text(word) + "</uid><!--c--><note/>\n";
    xml += "  </user>\n";
  }
  xml += "</parent>\n";
  // UTF-16 needs the tags and the declaration in two-byte units too, so in that case everything
  // goes through one conversion.
  return wholeFile ? iconvTo(xml, bytesIn) : xml;
}

TEST(StreamedBook, ReadsBooksInEveryEncodingAsTheTreeDoes) {
  struct Case {
    std::string declared;
    const char* bytesIn;
    std::string word;
    bool wholeFile;
    // Raw bytes put before the book after any conversion, since a byte order mark that went
    // through iconv would itself be re-encoded. Cases that leave it out start directly with the
    // declaration.
    std::string mark = {};
  };
  const std::string cyr = "Ёжик Иванов";
  const std::string latin = "Café Müller";
  // Declared name and real bytes differ in some cases on purpose. A mark may contradict the
  // declaration, as with FF FE (UTF-16, low byte first) before a book that says windows-1251, and
  // both loads must settle such a conflict the same way.
  const std::vector<Case> cases = {
      {"WINDOWS-1251", "CP1251", cyr, false},
      {"windows-1251", "CP1251", cyr + " №", false},
      {"CP1251", "CP1251", cyr, false},
      {"UTF-8", "UTF-8", cyr + " " + latin + " 中😀", false},
      {"UTF-16", "UTF-16", cyr + " 中😀", true},
      {"UTF-16BE", "UTF-16BE", cyr, true},
      {"KOI8-R", "KOI8-R", cyr, false},
      {"ISO-8859-5", "ISO-8859-5", cyr, false},
      {"Windows-1252", "CP1252", latin + " €", false},
      {"Windows1252", "CP1252", latin + " €", false},
      {"x-mac-roman", "MACINTOSH", latin, false},
      {"ibm-850", "IBM850", latin, false},
      {"UTF-7", "UTF-7", cyr + " " + latin, false},
      {"ISO-8859-1", "ISO-8859-1", latin, false},
      {"no-such-encoding", "UTF-8", latin, false},
      {"windows-1251", "UTF-8", cyr + " " + latin, false, "\xEF\xBB\xBF"},
      {"UTF-16", "UTF-8", cyr, false, "\xEF\xBB\xBF"},
      {"windows-1251", "UTF-16LE", cyr + " 中😀", true, "\xFF\xFE"},
      {"windows-1251", "UTF-16BE", cyr, true, "\xFE\xFF"},
      {"UTF-8", "UTF-16LE", cyr, true, "\xFF\xFE"},
      // Bytes the declared encoding does not hold: a report, the same either way.
      {"UTF-8", "CP1251", cyr, false},
      {"windows-1251", "UTF-8", "\x98 undefined in Windows-1251", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared + " in " + c.bytesIn + (c.mark.empty() ? "" : " after a mark"));
    TempDir tmp{"streamed"};
    const std::string path = (tmp.path() / "book.xml").string();
    const std::string book = c.mark + encodedBook(c.declared, c.bytesIn, c.word, c.wholeFile);
    // Two loads of an empty file would agree without testing any encoding, so a conversion that
    // yields nothing stops the test here.
    ASSERT_FALSE(book.empty());
    writeFile(path, book);
    EXPECT_EQ(sameLoad(path), "");
  }
}

TEST(StreamedBook, ReadsTheBookFuzzersCorpusAsTheTreeDoes) {
  std::size_t seen = 0;
  for (const char* corpus : {"book", "stream"}) {
    const fs::path dir = fs::path(PHONEBOOK_FUZZ_CORPORA) / corpus;
    // Iterating over a folder that does not exist would throw, so a corpus that is absent is
    // passed over and the count after the loop decides whether enough was read.
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      SCOPED_TRACE(e.path().string());
      EXPECT_EQ(sameLoad(e.path().string()), "");
      ++seen;
    }
  }
  // Without this floor a wrong corpus path would let the test pass with no file compared.
  EXPECT_GT(seen, 20u);
}

TEST(StreamedBook, ReadsBrokenAndOddFilesAsTheTreeDoes) {
  struct Case {
    const char* name;
    std::string file;
  };
  const std::string head = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<parent>\n";
  const std::string record =
      "  <user><groupname>g</groupname><nick>" + cp1251("Ник") + "</nick></user>\n";
  // Opens 300 elements under the root and closes none of them. The nested record below has 240,
  // which with parent, user and adress around them makes 243 open levels at the deepest point.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  std::string nested = "<user><nick>n</nick><adress>";
  // A number follows each opening tag, so text and elements alternate on the way down and the text
  // of adress has to be gathered from all 240 levels.
  for (int i = 0; i < 240; ++i) nested += "<a> " + std::to_string(i);
  for (int i = 0; i < 240; ++i) nested += " </a>";
  nested += "</adress></user>";
  // The eight empty elements after nick make the list the tenth child, the place where encodedBook
  // has its first list. Each of the 6000 turns adds two elements, a text in the first and a blank
  // between them, about 24000 nodes in one record.
  std::string many = "<user><nick>many</nick><x/><x/><x/><x/><x/><x/><x/><x/><phonenumbers>";
  for (int i = 0; i < 6000; ++i) many += "<p>" + std::to_string(i) + "</p> <d></d>";
  many += "</phonenumbers></user>";
  // All 3000 records stand on the third line, nearly 89 KB of it, so an error after them has a
  // large position within its line. Joining two copies also puts a second declaration and a second
  // root tag in the middle of the file.
  std::string longLine = head;
  for (int i = 0; i < 3000; ++i) longLine += "<user><nick>" + std::to_string(i) + "</nick></user>";
  // The names serve only the trace. In the last case each entity is ten times the one before, from
  // 10 characters for a to 10 million for g, so the five references in nick stand for 50 million.
  // The NUL is built with a counted string because a plain literal would end at it.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"no root", "<?xml version=\"1.0\"?>\n"},
      {"unclosed root", head + record},
      {"broken on the third line", head + record + "<user><nick>x</nik></user></parent>"},
      {"mismatched record", head + "<user></resu>\n</parent>"},
      {"text after the root", head + record + "</parent>\njunk"},
      {"a second root", head + "</parent><parent/>"},
      {"a bad character in a field", head + "<user><nick>\x01</nick></user></parent>"},
      {"an undefined entity", head + "<user><nick>&nope;</nick></user></parent>"},
      {"an undefined byte of Windows-1251", head + "<user><nick>\x98</nick></user></parent>"},
      {"a record broken far into a long line", longLine + "<user><nick></user></parent>"},
      {"a record broken past the first chunks", longLine + "\n" + longLine + "<</parent>"},
      {"too deep", head + deep + "</parent>"},
      {"deep, within the parser's limit", head + nested + record + "</parent>"},
      {"a record of more nodes than the parser keeps for reuse",
       head + many + record + many + "</parent>"},
      {"a NUL after the root", head + record + "</parent>\n" + std::string(1, '\0') + "junk"},
      {"an external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE parent [<!ENTITY x SYSTEM "
       "\"/etc/passwd\">]><parent><user><nick>&x;</nick></user></parent>"},
      {"a billion laughs",
       "<?xml version=\"1.0\"?><!DOCTYPE parent [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
       "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
       "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;"
       "&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;"
       "&f;&f;\">]><parent><user><nick>&g;&g;&g;&g;&g;</nick></user></parent>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp{"streamed"};
    const std::string path = (tmp.path() / "book.xml").string();
    writeFile(path, c.file);
    EXPECT_EQ(sameLoad(path), "");
  }
  // None of these paths is a regular file, so both loads meet the failure to open or read it
  // rather than a parse error.
  TempDir tmp{"streamed"};
  SCOPED_TRACE("a file that is not there, a folder, no name");
  EXPECT_EQ(sameLoad((tmp.path() / "missing.xml").string()), "");
  EXPECT_EQ(sameLoad(tmp.path().string()), "");
  EXPECT_EQ(sameLoad(""), "");
}

// A book with the markup a file may hold around and inside its records, its layout and texts
// of random lengths, so that every kind of node meets the edge of the reader's chunks.
std::string generatedBook(unsigned seed, std::size_t records) {
  // The standard fixes the sequence this generator gives for a seed. The remainder is used instead
  // of a library distribution, whose results differ between implementations. pick(n) gives 0 to n
  // - 1, and n must not be 0.
  std::mt19937 rng(seed);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  // Every entry is well-formed by itself, so any of them may follow any other inside a field. The
  // entry &e; depends on the entity declared in the document type below, and the 400 blanks make a
  // long text with nothing visible in it.
  const std::vector<std::string> words = {"Иван",
                                          "Ёлка",
                                          "a&amp;b",
                                          "&lt;tag&gt;",
                                          "x",
                                          "  пробелы  ",
                                          "",
                                          "&#1046;&#x436;",
                                          "&e;",
                                          "<![CDATA[<raw> & ]]>",
                                          "<!-- c -->t",
                                          "<?pi x?>",
                                          "строка\nдругая",
                                          "\t",
                                          "<b>жирный</b> текст",
                                          "<i/>",
                                          std::string(400, ' ')};
  const std::vector<std::string> layout = {"", "\n", "\n  ", "\r\n\t", " ", std::string(500, ' ')};
  const auto text = [&] {
    std::string s;
    // Takes none, one or two words, so about a third of the texts are empty.
    for (std::size_t i = pick(3); i > 0; --i) s += words[pick(words.size())];
    // Now and then a text longer than one read of the file.
    if (pick(150) == 0) s += std::string(70000 + pick(1000), 'z');
    return s;
  };
  const auto gap = [&] { return layout[pick(layout.size())]; };
  std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";
  // Even seeds give the entity an element inside its value, odd seeds a single letter. A reference
  // to it therefore brings either markup or plain text into fields and between records.
  if (seed % 2 == 0)
    xml += "<!DOCTYPE parent [<!ENTITY e \"сущность <b>жир</b>\">]>\n";
  else
    xml += "<!DOCTYPE parent [<!ENTITY e \"&#1046;\">]>\n";
  // The root binds the prefix p. Without that, the p:user records below would use an undeclared
  // namespace prefix.
  xml += "<!-- top -->\n<parent xmlns:p=\"urn:p\">" + gap();
  const std::vector<std::string> names = {"groupname", "nick",     "family", "name",  "lastname",
                                          "sex",       "birthday", "icq",    "adress"};
  for (std::size_t r = 0; r < records; ++r) {
    // Values 4 to 7 add nothing, so about half of the records follow the one before with only
    // layout between them.
    switch (pick(8)) {
      case 0:
        xml += "<!-- между -->" + gap();
        break;
      case 1:
        xml += "текст вне записей" + gap();
        break;
      case 2:
        xml += "<?pi between?>" + gap();
        break;
      case 3:
        xml += "&e;" + gap();
        break;
      default:
        break;
    }
    // One record in six is cut to 0 to 12 fields and may lack its lists; the others have 11 to 13,
    // which is the full set and up to two extra elements.
    const std::size_t fields = pick(6) == 0 ? pick(13) : 11 + pick(3);
    const bool prefixed = pick(5) == 0;
    xml += std::string(prefixed ? "<p:user xml:id=\"i\" a=\"1\">" : "<user>") + gap();
    for (std::size_t f = 0; f < fields; ++f) {
      // Positions 9 and 10 hold the two lists, positions 0 to 8 take their names from the table
      // above, and 11 and 12 become description.
      if (f == 9 || f == 10) {
        const std::string list = f == 9 ? "emails" : "phonenumbers";
        xml += "<" + list + ">" + gap();
        for (std::size_t i = pick(5); i > 0; --i) {
          xml += "<item>" + text() + "</item>" + gap();
          if (pick(4) == 0) xml += "<!-- в списке -->" + gap();
        }
        xml += "</" + list + ">" + gap();
      } else {
        const std::string name = f < names.size() ? names[f] : "description";
        // One field in six is written as an empty tag.
        xml += pick(6) == 0 ? "<" + name + "/>" : "<" + name + ">" + text() + "</" + name + ">";
        xml += gap();
      }
    }
    xml += (prefixed ? "</p:user>" : "</user>") + gap();
  }
  xml += "</parent>\n<!-- end -->\n";
  // The book is put together in UTF-8 and converted once at the end, so that its bytes match the
  // declared windows-1251.
  return cp1251(xml);
}

TEST(StreamedBook, ReadsGeneratedBooksAsTheTreeDoes) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir tmp{"streamed"};
    const std::string path = (tmp.path() / "book.xml").string();
    // Seeds 8, 16, 24, 32 and 40 give books of 300 records, the other 35 seeds books of 40.
    writeFile(path, generatedBook(seed, seed % 8 == 0 ? 300 : 40));
    EXPECT_EQ(sameLoad(path), "");
  }
}

}  // namespace
