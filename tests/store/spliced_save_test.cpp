// Saves write only what changed: the test holds each save of the phone book against the
// whole document writer given the same changes, over hand-made books and the book fuzzer's
// inputs. A book the program has just read writes exactly what writing its whole tree
// writes; every save after a change writes what the whole writer writes for the changed
// tree, and the records that did not change keep their bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/phone_book.h"
#include "store/xml.h"
#include "store_fixture.h"
#include "tests/support/record_lines.h"

namespace {

namespace fs = std::filesystem;
using store::record::Content;
using store::record::Field;

Content contentFor(const std::string& nick) {
  Content c;
  c[Field::Group] = "Друзья";
  c[Field::Nick] = nick;
  c[Field::Adress] = "ул. <Мира> & \"Дом\"\r\n\tкв. 5";
  c.emails = {"a@b.ru", ""};
  c.phones = {{"+7 123", "дом"}, {"日本", "😀"}};
  return c;
}

// One change made to both the phone book and a document read from the same file.
struct Step {
  std::string name;
  std::function<void(store::PhoneBook&)> book;
  std::function<void(store::Document&)> doc;
};

std::vector<Step> steps(std::size_t records) {
  std::vector<Step> out;
  const auto replace = [](std::size_t pos, const std::string& nick) {
    return Step{"replace " + std::to_string(pos),
                [=](store::PhoneBook& b) { b.replaceRecord(pos, contentFor(nick)); },
                [=](store::Document& d) {
                  store::Element root = d.documentElement();
                  root.replaceChild(store::createRecord(d, contentFor(nick)), root.child(pos));
                }};
  };
  const auto remove = [](std::size_t pos) {
    return Step{"remove " + std::to_string(pos), [=](store::PhoneBook& b) { b.removeRecord(pos); },
                [=](store::Document& d) {
                  d.documentElement().removeChild(d.documentElement().child(pos));
                }};
  };
  const Step append{"append a blank record", [](store::PhoneBook& b) { b.appendBlankRecord("Г"); },
                    [](store::Document& d) {
                      Content blank;
                      blank[Field::Group] = "Г";
                      blank.emails = {""};
                      blank.phones = {{"", ""}};
                      blank.description = "Описание отсутствует";
                      d.documentElement().appendChild(store::createRecord(d, blank));
                    }};
  if (records > 0) out.push_back(replace(records - 1, "последний"));
  if (records > 1) out.push_back(replace(0, "первый"));
  if (records > 2) out.push_back(remove(1));
  out.push_back(append);
  out.push_back(replace(records > 2 ? records - 1 : records, "новый"));
  out.push_back(remove(0));
  out.push_back(append);
  return out;
}

// Where two files first differ, with some bytes of each from there; "" when they are equal.
std::string firstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  const auto at = static_cast<std::size_t>(
      std::mismatch(a.begin(),
                    a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())),
                    b.begin())
          .first -
      a.begin());
  const std::size_t from = at > 40 ? at - 40 : 0;
  return "at byte " + std::to_string(at) + ":\nspliced: " + a.substr(from, 120) +
         "\nwhole:   " + b.substr(from, 120);
}

// Checks every step's save of the book in `path` against the whole writer.
void checkSaves(const std::string& path) {
  store::PhoneBook book;
  if (!book.load(path)) return;  // what does not load is the reader's business
  store::Document doc;
  doc.loadFile(path);
  ASSERT_EQ(doc.parseError().errorCode, 0);
  book.save(path);
  ASSERT_EQ(readFile(path), doc.serialize()) << "a save with no change writes the whole book";
  for (const Step& step : steps(book.recordCount())) {
    SCOPED_TRACE(step.name);
    try {
      step.book(book);
    } catch (const text::Failure& e) {
      // A record the book's encoding cannot hold in a name: both writers refuse it.
      EXPECT_THROW(step.doc(doc), text::Failure) << e.what();
      return;
    }
    step.doc(doc);
    book.save(path);
    const std::string written = readFile(path);
    if (doc.documentElement().childCount() == 0) {
      // The whole writer writes an empty root as one tag; the spliced book keeps its end tag.
      store::Document again;
      again.loadText(written);
      EXPECT_EQ(again.documentElement().childCount(), 0u);
    } else {
      ASSERT_EQ(firstDifference(written, doc.serialize()), "");
    }
    EXPECT_EQ(test_support::records(book), test_support::recordLines(doc.documentElement()));
  }
}

TEST(SplicedSaves, WriteWhatTheWholeWriterWritesForHandMadeBooks) {
  const std::string user = "<user><groupname>g</groupname><nick>n</nick></user>";
  const std::vector<std::pair<std::string, std::string>> books = {
      {"the program's own", "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n  " +
                                user + "\n  " + user + "\n  " + user + "\n</parent>\n"},
      {"one line, UTF-8",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><parent>" + user + user + "</parent>"},
      {"no declaration", "<parent>" + user + "</parent>"},
      {"empty root", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<parent/>\n"},
      {"empty root with an end tag", "<parent></parent>"},
      {"comments between records", "<parent><!--a-->" + user + "<!--b-->\n  " + user + "<?pi x?>" +
                                       user + "<!--end--></parent><!--after-->"},
      {"a DOCTYPE with entities", "<!DOCTYPE parent [<!ENTITY e \"<x>\">]><parent>" + user +
                                      "<user><nick>&e;</nick></user>" + user + "</parent>"},
      {"CDATA and attributes", "<parent a=\"1>2\">" + user +
                                   "<user x='/>'><groupname><![CDATA[<g>]]></groupname></user>" +
                                   user + "</parent>"},
      {"ISO-8859-5", "<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?><parent>" + user + user +
                         user + "</parent>"},
  };
  TempDir dir;
  for (const auto& [name, text] : books) {
    SCOPED_TRACE(name);
    const std::string path = dir.file("book.xml");
    writeFile(path, text);
    checkSaves(path);
  }
}

TEST(SplicedSaves, WriteWhatTheWholeWriterWritesForTheFuzzersBooks) {
  TempDir dir;
  std::size_t checked = 0;
  for (const auto& entry : fs::directory_iterator(PHONEBOOK_BOOK_CORPUS)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string path = dir.file("book.xml");
    writeFile(path, readFile(entry.path().string()));
    checkSaves(path);
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
