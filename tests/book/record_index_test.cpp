#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "book_fixture.h"

// The lists and the display read an index that the rebuild of the lists fills; these
// tests hold the window against a plain walk over the document as it stands after each
// user action, over books made to trip an index up: repeated nicks, group names that
// differ in letter case only, empty and missing groups and nicks, a group named like the
// first item, and edits, deletes and creations that change the document under it.
namespace booktest {
namespace {

using Items = std::vector<std::string>;

// What the walk over the document reads: each record's group name and nick, the empty
// text where the record has no such child.
struct Walked {
  Items groups;
  Items nicks;
};

Walked walk(const app::MainForm& f) {
  Walked w;
  if (!f.phoneBook().isOpen()) return w;
  const store::PhoneBook& book = f.phoneBook();
  for (std::size_t i = 0; i < book.recordCount(); ++i) {
    w.groups.emplace_back(book.record(i).text(store::record::Field::Group));
    w.nicks.emplace_back(book.record(i).text(store::record::Field::Nick));
  }
  return w;
}

Items expectedGroups(const Walked& w) {
  Items out{book::kAllGroups};
  for (const std::string& g : w.groups)
    if (std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
  return out;
}

Items expectedListed(const Walked& w, const app::MainForm& f) {
  Items out;
  for (std::size_t i = 0; i < w.nicks.size(); ++i)
    if (f.cbGroup.itemIndex() == 0 || w.groups[i] == f.cbGroup.text()) out.push_back(w.nicks[i]);
  return out;
}

int firstWithNick(const Walked& w, const std::string& nick) {
  for (std::size_t i = 0; i < w.nicks.size(); ++i)
    if (w.nicks[i] == nick) return static_cast<int>(i);
  return -1;
}

// Texts drawn for groups and nicks: letter-case twins, the empty text, the first item's
// own name and the placeholder of a new record among them.
const std::vector<std::string> kGroupTexts = {"Друзья", "друзья",     "ДРУЗЬЯ", "",
                                              "Работа", "Все группы", "A",      "a"};
const std::vector<std::string> kNickTexts = {"Аня",          "аня", "Боря", "",
                                             "новая запись", "x",   "X",    "Аня "};

// A book of `count` records drawn from the texts above; now and then a record lacks its
// nick or both fields.
std::string drawnBook(std::mt19937& rng, int count) {
  std::uniform_int_distribution<std::size_t> group(0, kGroupTexts.size() - 1);
  std::uniform_int_distribution<std::size_t> nick(0, kNickTexts.size() - 1);
  std::uniform_int_distribution<int> shape(0, 19);
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><parent>)";
  for (int i = 0; i < count; ++i) {
    const int s = shape(rng);
    if (s == 0)
      xml += "<user/>";
    else if (s == 1)
      xml += "<user>" + el("groupname", kGroupTexts[group(rng)]) + "</user>";
    else
      xml += rec(kGroupTexts[group(rng)], kNickTexts[nick(rng)], el("family", "Ф"));
  }
  return xml + "</parent>";
}

class RecordIndex : public BookTest {
 protected:
  // The lists as the walk would have rebuilt them from the document now.
  void expectListsAsWalked(const std::string& after) {
    SCOPED_TRACE(after);
    const Walked now = walk(*w);
    EXPECT_EQ(w->cbGroup.items(), expectedGroups(now));
    EXPECT_EQ(w->ListBox1.items(), expectedListed(now, *w));
  }
  // The record shown for the focused item is the first in document order with its nick;
  // with none, the shown position stays what it was.
  void expectShownAsWalked(int before, const std::string& after) {
    SCOPED_TRACE(after);
    const int focused = w->ListBox1.itemIndex();
    if (w->ListBox1.itemCount() == 0 || focused < 0) return;
    const int first = firstWithNick(walk(*w), w->ListBox1.item(focused));
    EXPECT_EQ(w->bookState().CurrentRecord, first >= 0 ? first : before);
    if (first >= 0) {
      EXPECT_EQ(w->bookState().LastRecord, w->ListBox1.item(focused));
    }
  }
  // Clicks every item of the record list in turn.
  void clickEvery(const std::string& after) {
    for (int i = 0; i < w->ListBox1.itemCount(); ++i) {
      const int before = w->bookState().CurrentRecord;
      w->ListBox1.userClick(i);
      expectShownAsWalked(before, after + ", click " + std::to_string(i));
    }
  }
};

TEST_F(RecordIndex, GroupsListsAndClicksMatchTheWalkAtStart) {
  std::mt19937 rng(7);
  for (int book = 0; book < 12; ++book) {
    SCOPED_TRACE("book " + std::to_string(book));
    const std::string lastGroup = kGroupTexts[static_cast<std::size_t>(book) % kGroupTexts.size()];
    open(drawnBook(rng, 5 + 4 * book), lastGroup);
    expectListsAsWalked("start");
    expectShownAsWalked(-1, "start");
    clickEvery("start");
    for (int g = 0; g < w->cbGroup.itemCount(); ++g) {
      const std::string picked = "pick " + std::to_string(g);
      const int before = w->bookState().CurrentRecord;
      w->cbGroup.userPick(g);
      EXPECT_EQ(w->ListBox1.items(), expectedListed(walk(*w), *w)) << picked;
      expectShownAsWalked(before, picked);
      clickEvery(picked);
    }
    EXPECT_TRUE(w.boxes.errors.empty());
  }
}

// A random session of edits, deletes, creations and blank records, each action checked
// against the walk over the document it left.
TEST_F(RecordIndex, ListsAndClicksFollowEveryChangeOfTheDocument) {
  std::mt19937 rng(20261225);
  open(drawnBook(rng, 40));
  std::uniform_int_distribution<int> action(0, 7);
  std::uniform_int_distribution<std::size_t> group(0, kGroupTexts.size() - 1);
  std::uniform_int_distribution<std::size_t> nick(0, kNickTexts.size() - 1);
  auto any = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  for (int step = 0; step < 400; ++step) {
    const std::string at = "step " + std::to_string(step);
    const int before = w->bookState().CurrentRecord;
    switch (action(rng)) {
      case 0:
        w->cbGroup.userPick(any(w->cbGroup.itemCount()));
        EXPECT_EQ(w->ListBox1.items(), expectedListed(walk(*w), *w)) << at << " pick";
        expectShownAsWalked(before, at + " pick");
        break;
      case 1:
      case 2:
        if (w->ListBox1.itemCount() == 0) break;
        w->ListBox1.userClick(any(w->ListBox1.itemCount()));
        expectShownAsWalked(before, at + " click");
        break;
      case 3:
        w->tbEdit.userClick();
        w->edNick.userSetText(kNickTexts[nick(rng)]);
        if (any(2) == 0) w->cbGroup.userType(kGroupTexts[group(rng)]);
        w->tbApply.userClick();
        if (test_support::editing(*w)) w->tbCancel.userClick();  // nothing was listed
        expectListsAsWalked(at + " apply");
        expectShownAsWalked(before, at + " apply");
        break;
      case 4:
        if (w->ListBox1.itemCount() == 0) break;
        w->tbDelete.userClick();
        expectListsAsWalked(at + " delete");
        expectShownAsWalked(before, at + " delete");
        break;
      case 5:
        // The blank record joins the document while the lists stay as they were.
        w->tbCreate.userClick();
        w->tbCancel.userClick();
        clickEvery(at + " create, cancel");
        break;
      case 6:
        w->Button4.userClick();
        clickEvery(at + " blank record");
        break;
      case 7:
        w->Button1.userClick();
        expectListsAsWalked(at + " rebuild");
        break;
    }
    ASSERT_TRUE(w.boxes.errors.empty()) << at << ": " << w.boxes.errors.front();
  }
}

}  // namespace
}  // namespace booktest
