// A save writes the book's byte pieces: the bytes of the records that did not change as
// they were read, the changed records written anew by the record writer. The test holds each
// such save against a tree of the same book given the same changes and written whole by the
// whole writer (serializeDocument), over hand-made books and the book fuzzer's inputs: a
// book the program has just read saves exactly what writing its tree whole writes, and so
// does every save after a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/phone_book.h"
#include "store/serializer.h"
#include "store/xml.h"
#include "store_fixture.h"
#include "tests/support/spliced_saves.h"

namespace {

namespace fs = std::filesystem;

TEST(SplicedSaves, WriteWhatTheWholeWriterWritesForHandMadeBooks) {
  const std::string user = "<user><groupname>g</groupname><nick>n</nick></user>";
  // A record of every field, then what another program keeps after them: a replace keeps
  // it, and drops only a blank record's description placeholder.
  const auto kept = [](bool description,
                       const std::string& tail =
                           "<uid>u-1</uid><!--kept-->\n    <note a=\"1\">n &amp; m</note><x/>") {
    std::string r = "<user>";
    for (const char* name :
         {"groupname", "nick", "family", "name", "lastname", "sex", "birthday", "icq", "adress"})
      r += std::string("<") + name + ">" + name + "</" + name + ">";
    r += "<emails><mail0>a@b</mail0></emails><phonenumbers><phone0>1</phone0><disc0>d</disc0>"
         "</phonenumbers>";
    if (description) r += "<description>none</description>";
    return r + tail + "</user>";
  };
  const std::vector<std::pair<std::string, std::string>> books = {
      {"the program's own", "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n  " +
                                user + "\n  " + user + "\n  " + user + "\n</parent>\n"},
      {"one line, UTF-8",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><parent>" + user + user + "</parent>"},
      {"no declaration", "<parent>" + user + "</parent>"},
      {"empty root", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<parent/>\n"},
      {"empty root with an end tag", "<parent></parent>"},
      {"empty root holding blanks, which are its text", "<parent>\n  \n</parent>\n"},
      {"comments between records", "<parent><!--a-->" + user + "<!--b-->\n  " + user + "<?pi x?>" +
                                       user + "<!--end--></parent><!--after-->"},
      {"a DOCTYPE with entities", "<!DOCTYPE parent [<!ENTITY e \"<x>\">]><parent>" + user +
                                      "<user><nick>&e;</nick></user>" + user + "</parent>"},
      {"CDATA and attributes", "<parent a=\"1>2\">" + user +
                                   "<user x='/>'><groupname><![CDATA[<g>]]></groupname></user>" +
                                   user + "</parent>"},
      {"ISO-8859-5", "<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?><parent>" + user + user +
                         user + "</parent>"},
      {"children after the fields (another program's)",
       "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n  " + kept(true) + "\n  " +
           kept(false) + "\n  " + user + "\n</parent>\n"},
      // Text beside a record's children has the whole writer write the record on one line;
      // once a replace drops the text before them, the children it keeps are laid out.
      {"text before the children after the fields",
       "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n  " +
           kept(true, "junk<uid>u-2</uid><x><a/><b/></x>") + "\n</parent>\n"},
      {"text before and between the children after the fields",
       "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n  " +
           kept(false, " junk\n <uid>u-2</uid>ещё<!--c--><x><a/><b/></x>") + "\n  " +
           kept(false, "junk<uid>u-3</uid><?pi x?><x><a/></x>") + "\n</parent>\n"},
      {"children after the fields, read whole",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?><parent>" + kept(true) + kept(false) +
           "</parent>"},
      {"a NUL and junk after the root",
       "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n  " + user + "\n  " + user +
           "\n</parent>\n<!--after-->\n" + std::string(1, '\0') + "<junk> &"},
  };
  TempDir dir;
  for (const auto& [name, text] : books) {
    SCOPED_TRACE(name);
    const std::string path = dir.file("book.xml");
    writeFile(path, text);
    EXPECT_EQ(test_support::splicedSaveMismatch(path), "");
  }
}

// The parser stops reading at a NUL: a book whose root is followed by one and by anything at
// all loads, but no XML reader reads that file. A save keeps what the document holds after
// the root (blanks, comments, processing instructions) and writes nothing past it.
TEST(SplicedSaves, NothingAfterTheDocumentIsWritten) {
  const std::string user = "<user><groupname>g</groupname><nick>n</nick></user>";
  const std::string nul(1, '\0');
  struct Case {
    std::string_view name;
    std::string tail;  // after the root's end tag
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"a NUL and junk", "\n" + nul + "junk <b/>", "\n"},
      {"comments, a processing instruction, then a NUL",
       "\n<!-- a -->\n<?pi x?>  " + nul + "<!-- b -->" + nul, "\n<!-- a -->\n<?pi x?>  "},
      {"a NUL right after the end tag", nul + "\n", ""},
      {"no NUL", "\n<!-- a -->\n", "\n<!-- a -->\n"},
  };
  for (const std::string encoding : {"WINDOWS-1251", "UTF-8"}) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<parent>\n  ";
    for (const Case& c : cases) {
      SCOPED_TRACE(encoding + ", " + std::string(c.name));
      TempDir dir;
      const std::string path = dir.file("book.xml");
      writeFile(path, head + user + "\n  " + user + "\n</parent>" + c.tail);
      store::PhoneBook book;
      ASSERT_TRUE(book.load(path)) << book.parseError().reason;
      book.save(path);
      EXPECT_EQ(readFile(path), head + user + "\n  " + user + "\n</parent>" + c.kept);
      book.removeRecord(0);
      book.save(path);
      EXPECT_EQ(readFile(path), head + user + "\n</parent>" + c.kept);
    }
  }
}

TEST(SplicedSaves, WriteWhatTheWholeWriterWritesForTheFuzzersBooks) {
  TempDir dir;
  std::size_t checked = 0;
  for (const auto& entry : fs::directory_iterator(PHONEBOOK_BOOK_CORPUS)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string path = dir.file("book.xml");
    writeFile(path, readFile(entry.path().string()));
    EXPECT_EQ(test_support::splicedSaveMismatch(path), "");
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace

namespace {

// An encoding that joins a letter and a combining mark into one character on reading
// cannot write such a record as it stands: the whole book goes to UTF-8, as the whole
// writer takes it, and a change taken back puts the book's own encoding back.
TEST(SplicedSaves, ARecordTheEncodingCannotWriteTakesTheWholeBookToUtf8) {
  TempDir dir;
  const std::string path = dir.file("book.xml");
  writeFile(path,
            "<?xml version=\"1.0\" encoding=\"TCVN5712-1\"?>\n<parent>\n  <user><groupname>g"
            "</groupname><nick>n</nick></user>\n  <user><nick>m</nick></user>\n</parent>\n");
  store::PhoneBook book;
  ASSERT_TRUE(book.load(path)) << book.parseError().reason;
  store::Document doc;
  doc.loadFile(path);
  const std::string before = doc.serialize();

  store::record::Content c;
  c[store::record::Field::Nick] = "a\u0300";  // a, then a combining grave accent
  book.replaceRecord(1, c).undo();
  book.save(path);
  EXPECT_EQ(readFile(path), before) << "taken back, the book keeps its encoding";

  book.replaceRecord(1, c);
  store::Element root = doc.documentElement();
  root.replaceChild(store::createRecord(doc, c), root.child(1));
  book.save(path);
  const std::string written = readFile(path);
  EXPECT_EQ(written, doc.serialize());
  EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << written;

  book.appendBlankRecord("x");  // the book is UTF-8 now: spliced again
  store::record::Content blank;
  blank[store::record::Field::Group] = "x";
  blank.emails = {""};
  blank.phones = {{"", ""}};
  blank.description = "Описание отсутствует";
  root.appendChild(store::createRecord(doc, blank));
  book.save(path);
  EXPECT_EQ(readFile(path), doc.serialize());
  EXPECT_EQ(test_support::records(book), test_support::recordLines(doc.documentElement()));
}

}  // namespace
