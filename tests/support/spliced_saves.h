#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/book_spans.h"
#include "store/phone_book.h"
#include "store/serializer.h"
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
  c.trailing = {{"uid", "u-1 <&> ё"}};
  return c;
}

// One change made to both the phone book and a document read from the same file.
// The bytes of each record as a save wrote it, by position; none for a record written anew
// since.
using KeptBytes = std::vector<std::optional<std::string>>;

struct Step {
  std::string name;
  std::function<void(store::PhoneBook&)> book;
  std::function<void(store::Document&)> doc;
  std::function<void(KeptBytes&)> keep;
};

inline std::vector<Step> steps(std::size_t records) {
  std::vector<Step> out;
  const auto replace = [](std::size_t pos, const std::string& nick) {
    return Step{"replace " + std::to_string(pos),
                [=](store::PhoneBook& b) { b.replaceRecord(pos, contentFor(nick)); },
                [=](store::Document& d) {
                  store::Element root = d.documentElement();
                  store::Element old = root.child(pos);
                  root.replaceChild(store::replacementRecord(d, contentFor(nick), old), old);
                },
                [=](KeptBytes& k) { k.at(pos).reset(); }};
  };
  const auto remove = [](std::size_t pos) {
    return Step{"remove " + std::to_string(pos), [=](store::PhoneBook& b) { b.removeRecord(pos); },
                [=](store::Document& d) {
                  d.documentElement().removeChild(d.documentElement().child(pos));
                },
                [=](KeptBytes& k) { k.erase(k.begin() + static_cast<std::ptrdiff_t>(pos)); }};
  };
  const Step append{"append a blank record", [](store::PhoneBook& b) { b.appendBlankRecord("Г"); },
                    [](store::Document& d) {
                      Content blank;
                      blank[Field::Group] = "Г";
                      blank.emails = {""};
                      blank.phones = {{"", ""}};
                      blank.description = "Описание отсутствует";
                      d.documentElement().appendChild(store::createRecord(d, blank));
                    },
                    [](KeptBytes& k) { k.emplace_back(); }};
  const Step appendRecord{
      "append a record", [](store::PhoneBook& b) { b.appendRecord(contentFor("добавленный")); },
      [](store::Document& d) {
        d.documentElement().appendChild(store::createRecord(d, contentFor("добавленный")));
      },
      [](KeptBytes& k) { k.emplace_back(); }};
  if (records > 0) out.push_back(replace(records - 1, "последний"));
  if (records > 1) out.push_back(replace(0, "первый"));
  if (records > 2) out.push_back(remove(1));
  out.push_back(append);
  out.push_back(replace(records > 2 ? records - 1 : records, "новый"));
  out.push_back(remove(0));
  out.push_back(append);
  out.push_back(appendRecord);
  out.push_back(appendRecord);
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

// What the file at `path` reads as, written back whole.
inline std::string readBack(const std::string& path) {
  store::Document doc;
  doc.loadFile(path);
  return doc.parseError().errorCode == 0 ? doc.serialize() : "(does not load)";
}

// The bytes of each record of a written book.
inline KeptBytes recordBytes(const std::string& bytes) {
  KeptBytes out;
  const std::optional<store::BookSpans> spans = store::scanBookSpans(bytes);
  if (!spans) return out;
  for (const store::RecordSpan& r : spans->records)
    out.emplace_back(bytes.substr(r.begin, r.end - r.begin));
  return out;
}

// Saves the book in `path` after each of a few changes, made both to the phone book and to
// a document read from the same file, and holds each save against the whole writer: the
// first save, with no change, writes the file as it was or as the whole writer writes it;
// every save reads back as the whole writer's; the records that did not change keep the
// bytes the first save gave them; and the records in memory read as the document's.
// Returns what differed first; "" when nothing did (also for a file that does not load:
// what does not load is the reader's business).
inline std::string splicedSaveMismatch(const std::string& path) {
  // What a save keeps of the file as it was: its document, not the bytes after it (a NUL and
  // whatever follows).
  std::string original = readFile(path);
  if (const std::optional<store::BookSpans> l = store::scanBookSpans(original))
    original.resize(l->documentEnd);
  store::PhoneBook book;
  if (!book.load(path)) return "";
  store::Document doc;
  doc.loadFile(path);
  if (doc.parseError().errorCode != 0) return "the whole tree does not load what the book did";
  book.save(path);
  const std::string first = readFile(path);
  // A book the program keeps as its whole tree is written as the whole writer writes it,
  // every byte, at every save; any other keeps its bytes, and once they are the whole
  // writer's, every save after a change writes the whole writer's bytes as well.
  const bool whole = first == doc.serialize();
  if (!whole && first != original) {
    return "a save with no change wrote neither the file as it was nor the whole book, " +
           firstDifference(first, doc.serialize());
  }
  KeptBytes kept;
  if (!whole) {
    kept = recordBytes(first);
    if (kept.size() != book.recordCount()) return "the saved book's records are not laid out";
  }
  const auto mismatch = [&]() -> std::string {
    const std::string written = readFile(path);
    const std::string expected = doc.serialize();
    if (whole) return firstDifference(written, expected);
    const std::string other = path + ".whole";
    writeFile(other, expected);
    if (std::string d = firstDifference(readBack(path), readBack(other)); !d.empty())
      return "reads back otherwise, " + d;
    const KeptBytes now = recordBytes(written);
    if (now.size() != kept.size()) return "the saved book's records are not laid out";
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (kept[i] && now[i] != kept[i])
        return "record " + std::to_string(i) + " did not change but its bytes did";
    return "";
  };
  // Changes taken back (a save that failed) leave nothing behind.
  for (std::size_t pos : {std::size_t{0}, book.recordCount() - 1}) {
    if (pos >= book.recordCount()) continue;
    try {
      book.replaceRecord(pos, contentFor("отменённый")).undo();
    } catch (const text::Failure&) {
    }
    book.removeRecord(pos).undo();
  }
  try {
    book.appendRecord(contentFor("отменённый")).undo();
  } catch (const text::Failure&) {
  }
  book.save(path);
  if (readFile(path) != first) return "changes taken back left the file otherwise";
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
    if (!whole) step.keep(kept);
    book.save(path);
    if (std::string d = mismatch(); !d.empty()) return step.name + ", " + d;
    if (records(book) != recordLines(doc.documentElement()))
      return step.name + ": the records in memory are not the document's";
  }
  return "";
}

}  // namespace test_support
