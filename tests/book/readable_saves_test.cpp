#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_fixture.h"
#include "store/record_fields.h"
#include "text/windows1251.h"

// What a command saves opens again, in this program and in any XML reader.
namespace booktest {
namespace {

using store::record::kMaxTextBytes;

class ReadableSaves : public BookTest {};

// Apply of a field as long as the book's reader reads saves it, and the book opens again;
// one letter more is refused as a failed save is: the file and the document as they were,
// the record still in edit mode for the user to shorten.
TEST_F(ReadableSaves, ApplyOfAFieldAtTheLimitSavesAndOneLetterMoreIsRefused) {
  open(text::windows1251::fromUtf8(R"(<?xml version="1.0" encoding="WINDOWS-1251"?><parent>)" +
                                   fullRec("A", "a1", "Fa1", "", "") + "</parent>"));
  ASSERT_TRUE(w.boxes.errors.empty());
  // Two bytes a letter to the reader, one in the Windows-1251 file.
  std::string address;
  address.reserve(kMaxTextBytes);
  for (std::size_t i = 0; i < kMaxTextBytes / 2; ++i) address += i % 80 == 79 ? "\n" : "ы";
  address.append(kMaxTextBytes - address.size(), 'x');

  w->tbEdit.userClick();
  w->memoAdres.userSetText(address);
  w->tbApply.userClick();
  EXPECT_EQ(w.boxes.errors, std::vector<std::string>{});
  EXPECT_FALSE(w.editing());

  w.start(bookPath);
  EXPECT_EQ(w.boxes.errors, std::vector<std::string>{}) << "the book opens again";
  EXPECT_TRUE(w->memoAdres.text() == address);

  const std::string file = readFile(bookPath);
  const std::vector<std::string> inMemory = records(w->phoneBook());
  w->tbEdit.userClick();
  w->memoAdres.userSetText(address + "ы");
  w->tbApply.userClick();
  EXPECT_EQ(w.boxes.errors,
            std::vector<std::string>{"Unable to write the record: its address holds 10000002 "
                                     "bytes of UTF-8, more than the 10000000 one text of a phone "
                                     "book may hold"});
  EXPECT_TRUE(readFile(bookPath) == file) << "the file is as it was";
  EXPECT_EQ(records(w->phoneBook()), inMemory);
  EXPECT_TRUE(w.editing()) << "the edit stays open";

  w.boxes.errors.clear();
  w->memoAdres.userSetText("Улица");
  w->tbApply.userClick();
  EXPECT_EQ(w.boxes.errors, std::vector<std::string>{});
  ASSERT_EQ(recordsInFile(bookPath).size(), 1u);
  EXPECT_NE(recordsInFile(bookPath)[0].find(",adress=Улица,"), std::string::npos);
}

// A book whose root is followed by a NUL byte and junk opens (the reader stops at the NUL);
// the first Apply writes the book without them, so that other XML programs read it.
TEST_F(ReadableSaves, ApplyDropsWhatFollowsTheDocument) {
  const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                           "\n<parent>\n  ";
  open(head + fullRec("A", "a1", "Fa1", "", "") + "\n</parent>\n<!-- kept -->\n" +
       std::string(1, '\0') + "<junk/>");
  ASSERT_EQ(w.boxes.errors, std::vector<std::string>{});
  w->tbEdit.userClick();
  w->edFamily.userSetText("Fa2");
  w->tbApply.userClick();
  EXPECT_EQ(w.boxes.errors, std::vector<std::string>{});
  const std::string saved = readFile(bookPath);
  const std::string end = "\n</parent>\n<!-- kept -->\n";
  ASSERT_GE(saved.size(), end.size());
  EXPECT_EQ(saved.substr(saved.size() - end.size()), end);
  EXPECT_NE(recordsInFile(bookPath).at(0).find(",family=Fa2,"), std::string::npos);
}

}  // namespace
}  // namespace booktest
