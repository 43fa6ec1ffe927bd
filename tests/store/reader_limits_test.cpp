/*
 * Takes a phone book through load, replace, save and reload at the exact edge of the text and list
 * sizes, then loads files built directly past that edge. Both tests walk a table of cases, and
 * every case gets its own temporary folder and book, so nothing carries over. bookWith supplies
 * the file to load, record the new content, and failureText turns a refusal into a string to
 * compare.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/phone_book.h"
#include "store/record_fields.h"
#include "store/record_table.h"
#include "store_fixture.h"
#include "tests/support/record_lines.h"
#include "text/failure.h"

// The book's reader keeps libxml2's limits, so a record the program writes holds no more
// than the reader reads back: what fits reaches the file and opens again, one byte or one
// entry more is refused before anything changes, and a file holding that much by other
// means does not open.
namespace {

using store::PhoneBook;
using store::record::Content;
using store::record::Field;
using store::record::kMaxListEntries;
using store::record::kMaxTextBytes;

// Builds a book of one record, the one at index 0 that the first test replaces. The address goes
// in raw, neither escaped nor converted, so the caller passes bytes already in the named encoding.
// The layout matters too: the first test expects a save of the unchanged book to give back exactly
// these bytes.
std::string bookWith(std::string_view encoding, std::string_view adress) {
  return "<?xml version=\"1.0\" encoding=\"" + std::string(encoding) +
         "\"?>\n<parent>\n  <user>\n    <groupname>g</groupname>\n    <nick>n</nick>\n"
         "    <adress>" +
         std::string(adress) + "</adress>\n  </user>\n</parent>\n";
}

Content record(const std::function<void(Content&)>& fill) {
  Content c;
  c[Field::Group] = "g";
  c[Field::Nick] = "n";
  fill(c);
  return c;
}

// Only text::Failure becomes a string; another exception leaves the function and fails the test.
std::string failureText(const std::function<void()>& f) {
  try {
    f();
  } catch (const text::Failure& e) {
    return e.what();
  }
  return "(no failure)";
}

// The limit is spelled out in the text while the byte count is passed in, so a change of
// kMaxTextBytes needs a change here as well.
std::string tooLong(std::string_view what, std::size_t bytes) {
  return "Unable to write the record: its " + std::string(what) + " holds " +
         std::to_string(bytes) +
         " bytes of UTF-8, more than the 10000000 one text of a phone "
         "book may hold";
}

TEST(ReaderLimits, WhatARecordMayHoldReadsBackAndOneMoreIsRefused) {
  // The letter takes two bytes in UTF-8, so 5000000 of them make exactly 10000000 bytes, and one
  // ASCII letter more gives 10000001.
  const std::string cyrillic = [] {
    std::string s;
    s.reserve(kMaxTextBytes);
    for (std::size_t i = 0; i < kMaxTextBytes / 2; ++i) s += "я";
    return s;
  }();
  // 2500000 + 2500000 + 5000000 characters fill the limit exactly, which works because the limit
  // divides by four.
  const std::string markup = std::string(kMaxTextBytes / 4, '<') +
                             std::string(kMaxTextBytes / 4, '&') +
                             std::string(kMaxTextBytes / 2, 'a');
  const std::string ascii(kMaxTextBytes, 'a');
  struct Case {
    std::string_view name;
    std::string_view encoding;
    std::function<void(Content&)> fill;
    std::string refusal;  // empty: the record fits
  };
  const std::vector<Case> cases = {
      {"an address of as many bytes as the reader takes", "UTF-8",
       [&](Content& c) { c[Field::Adress] = ascii; }, ""},
      {"one byte more", "UTF-8", [&](Content& c) { c[Field::Adress] = ascii + "b"; },
       tooLong("address", kMaxTextBytes + 1)},
      // Windows-1251 holds these in half as many bytes; the reader counts them in UTF-8.
      {"Cyrillic in Windows-1251, two bytes a letter", "WINDOWS-1251",
       [&](Content& c) { c[Field::Family] = cyrillic; }, ""},
      {"Cyrillic and one letter more", "WINDOWS-1251",
       [&](Content& c) { c[Field::Family] = cyrillic + "a"; },
       tooLong("family name", kMaxTextBytes + 1)},
      // Escaped in the file, each is one byte to the reader.
      {"markup characters, one byte each", "WINDOWS-1251",
       [&](Content& c) { c[Field::Icq] = markup; }, ""},
      {"markup characters and one more", "WINDOWS-1251",
       [&](Content& c) { c[Field::Icq] = markup + "<"; }, tooLong("ICQ", kMaxTextBytes + 1)},
      {"an e-mail address", "UTF-8",
       [&](Content& c) {
         // The first address is short and the second too long, so the expected message also shows
         // that entries are counted from one.
         c.emails = {"a@b", ascii + "@"};
       },
       tooLong("e-mail address 2", kMaxTextBytes + 1)},
      {"a number's description", "UTF-8",
       [&](Content& c) {
         c.phones = {{"1", ascii + "!"}};
       },
       tooLong("description of phone number 1", kMaxTextBytes + 1)},
      {"as many addresses as a record may hold", "UTF-8",
       [&](Content& c) { c.emails.assign(kMaxListEntries, "a@b"); }, ""},
      {"one address more", "UTF-8",
       [&](Content& c) { c.emails.assign(kMaxListEntries + 1, "a@b"); },
       "Unable to write the record: it holds 100001 e-mail addresses, more than the 100000 "
       "one record may hold"},
      {"as many numbers as a record may hold", "WINDOWS-1251",
       [&](Content& c) {
         c.phones.assign(kMaxListEntries, {"+7 1", "дом"});
       },
       ""},
      {"one number more", "WINDOWS-1251",
       [&](Content& c) {
         c.phones.assign(kMaxListEntries + 1, {"+7 1", "дом"});
       },
       "Unable to write the record: it holds 100001 phone numbers, more than the 100000 one "
       "record may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp{"reader_limits"};
    const std::string path = tmp.file("book.xml");
    writeFile(path, bookWith(c.encoding, "old"));
    const std::string before = readFile(path);
    PhoneBook book;
    ASSERT_TRUE(book.load(path)) << book.parseError().reason;
    const Content content = record(c.fill);
    const std::vector<std::string> recordsBefore = test_support::records(book);
    // Either call may be the one that refuses, so the checks below look at the book in memory as
    // well as at the file.
    const std::string refusal = failureText([&] {
      book.replaceRecord(0, content);
      book.save(path);
    });
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, "(no failure)");
      PhoneBook again;
      ASSERT_TRUE(again.load(path)) << again.parseError().reason;
      store::RecordTable expected;
      expected.append(content);
      // EXPECT_EQ would print both lines on a mismatch, millions of bytes each.
      EXPECT_TRUE(test_support::line(again.record(0)) == test_support::line(expected[0]));
      continue;
    }
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_TRUE(readFile(path) == before) << "the file is as it was";
    EXPECT_EQ(test_support::records(book), recordsBefore);
    // Content that a refused replacement had left in the book would come out in this save.
    book.save(path);
    EXPECT_TRUE(readFile(path) == before) << "a later save writes the book as it was";
  }
}

// One byte past the limit, however few bytes the file spends on it, and the book does not
// open: these are the reader's limits, not the writer's.
TEST(ReaderLimits, AFileOnePastTheLimitDoesNotOpen) {
  std::string cyrillic;
  for (std::size_t i = 0; i < kMaxTextBytes / 2; ++i) cyrillic += "я";
  struct Case {
    std::string_view name;
    std::string file;
  };
  // Each text comes to 10000001 bytes of UTF-8; in the last one the reference takes four bytes in
  // the file and counts as one.
  const std::vector<Case> cases = {
      {"ASCII", bookWith("UTF-8", std::string(kMaxTextBytes + 1, 'a'))},
      {"Windows-1251, 5000001 bytes in the file", bookWith("WINDOWS-1251", cp1251(cyrillic + "a"))},
      {"references", bookWith("UTF-8", std::string(kMaxTextBytes, 'a') + "&lt;")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp{"reader_limits"};
    const std::string path = tmp.file("book.xml");
    writeFile(path, c.file);
    PhoneBook book;
    EXPECT_FALSE(book.load(path));
    // The reason is libxml2's own wording. Comparing it shows that the size stopped the load, and
    // not a mistake in the layout or the encoding.
    EXPECT_EQ(book.parseError().reason, "xmlSAX2Characters: huge text node");
  }
}

}  // namespace
