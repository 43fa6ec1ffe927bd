#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "store/phone_book.h"
#include "store/xml.h"
#include "tests/support/record_lines.h"
#include "tests/support/temp_folder.h"
#include "text/failure.h"

// Saves write only what changed: each save of the phone book held against the whole
// document writer given the same changes. Shared by the store's tests and the fuzz target
// that tries it on any bytes.
namespace test_support {

using store::record::Content;
using store::record::Field;

inline Content contentFor(const std::string& nick) {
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

inline std::vector<Step> steps(std::size_t records) {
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
inline std::string firstDifference(const std::string& a, const std::string& b) {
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

// Whether the root holds text of its own beside its records: the whole writer then lays no
// record out on lines of its own, while a record written anew is laid out as everywhere.
inline bool rootHoldsText(store::Element root) {
  std::string records;
  for (store::Element r : root.children()) records += r.text();
  return root.text() != records;
}

// What the file at `path` reads as, written back whole.
inline std::string readBack(const std::string& path) {
  store::Document doc;
  doc.loadFile(path);
  return doc.parseError().errorCode == 0 ? doc.serialize() : "(does not load)";
}

// `written` against the whole writer's `whole`: the same bytes, or, where the root holds
// text, the same document.
inline std::string saveMismatch(const std::string& path, const std::string& whole,
                                store::Element root) {
  const std::string written = readFile(path);
  std::string d = firstDifference(written, whole);
  if (d.empty() || !rootHoldsText(root)) return d;
  const std::string other = path + ".whole";
  writeFile(other, whole);
  return firstDifference(readBack(path), readBack(other));
}

// Saves the book in `path` after each of a few changes, made both to the phone book and
// to a document read from the same file, and holds each save against the whole writer.
// Returns what differed first; "" when nothing did (also for a file that does not load:
// what does not load is the reader's business).
inline std::string splicedSaveMismatch(const std::string& path) {
  store::PhoneBook book;
  if (!book.load(path)) return "";
  store::Document doc;
  doc.loadFile(path);
  if (doc.parseError().errorCode != 0) return "the whole tree does not load what the book did";
  book.save(path);
  if (std::string d = firstDifference(readFile(path), doc.serialize()); !d.empty())
    return "a save with no change, " + d;
  const auto mismatch = [&] { return saveMismatch(path, doc.serialize(), doc.documentElement()); };
  // Changes taken back (a save that failed) leave nothing behind.
  for (std::size_t pos : {std::size_t{0}, book.recordCount() - 1}) {
    if (pos >= book.recordCount()) continue;
    try {
      book.replaceRecord(pos, contentFor("отменённый")).undo();
    } catch (const text::Failure&) {
    }
    book.removeRecord(pos).undo();
  }
  book.save(path);
  if (std::string d = mismatch(); !d.empty()) return "changes taken back, " + d;
  if (records(book) != recordLines(doc.documentElement()))
    return "changes taken back: the records in memory are not the document's";
  for (const Step& step : steps(book.recordCount())) {
    try {
      step.book(book);
    } catch (const text::Failure& e) {
      // A text the book's encoding cannot write: the whole writer fails on it as well.
      try {
        step.doc(doc);
        (void)doc.serialize();
      } catch (const text::Failure&) {
        return "";
      }
      return step.name + ": only the phone book refuses the change: " + e.what();
    }
    step.doc(doc);
    book.save(path);
    if (std::string d = mismatch(); !d.empty()) return step.name + ", " + d;
    if (records(book) != recordLines(doc.documentElement()))
      return step.name + ": the records in memory are not the document's";
  }
  return "";
}

}  // namespace test_support
