/*
 * Drives the phone book window to check which entries the group box offers, which nicks the record
 * list shows and which group is remembered. A test writes a book as XML, starts a window on it,
 * acts through the controls as a user would, then reads the controls and the book state back. The
 * file has to be written before the window starts on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "book_fixture.h"
#include "text/text.h"

namespace booktest {
namespace {

using Items = std::vector<std::string>;

class GroupList : public BookTest {};

TEST_F(GroupList, RebuildOrdersGroupsAndChoosesLastGroup) {
  struct Case {
    std::string_view name;
    std::string xml;
    std::string_view lastGroup;
    Items groups;
    // Position of the first entry equal to lastGroup with letter case ignored, or -1. For "ДРУЗЬЯ"
    // over "Друзья" and "друзья" that is 1, but records are then matched exactly, so d1 and d3 are
    // listed and d2 is not.
    int current;
    Items listed;
  };
  const Case cases[] = {
      {"first occurrence order, empty group once",
       bookXml({rec("A", "a1"), rec("B", "b1"), rec("A", "a2"), rec("", "e1"), rec("", "e2")}),
       "Все группы",
       {"Все группы", "A", "B", ""},
       0,
       {"a1", "b1", "a2", "e1", "e2"}},
      {"case twins: first match wins, exact listing",
       bookXml({rec("Друзья", "d1"), rec("друзья", "d2"), rec("Друзья", "d3")}),
       "ДРУЗЬЯ",
       {"Все группы", "Друзья", "друзья"},
       1,
       {"d1", "d3"}},
      {"Ё and ё are one letter",
       bookXml({rec("Ёлка", "x")}),
       "ёЛКА",
       {"Все группы", "Ёлка"},
       1,
       {"x"}},
      {"last group names no item: only the empty group is listed",
       bookXml({rec("A", "a1"), rec("", "e1")}),
       "Нет такой",
       {"Все группы", "A", ""},
       -1,
       {"e1"}},
      {"a group named like the first entry adds nothing",
       bookXml({rec("Все группы", "z")}),
       "все группы",
       {"Все группы"},
       0,
       {"z"}},
      {"records lacking group or nick read as empty",
       bookXml({"<user/>", "<user><groupname>G</groupname></user>", rec("G", "g1")}),
       "",
       {"Все группы", "", "G"},
       1,
       {""}},
      {"no records", bookXml({}), "Все группы", {"Все группы"}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case, so no remembered group or selection carries over.
    TestWindow win(dir.path().string());
    writeFile(bookPath, c.xml);
    win.start(bookPath, c.lastGroup);
    EXPECT_EQ(win->cbGroup.items(), c.groups);
    EXPECT_EQ(win->cbGroup.itemIndex(), c.current);
    EXPECT_EQ(win->ListBox1.items(), c.listed);
    EXPECT_EQ(win->bookState().LastGroup, c.lastGroup) << "a rebuild is not the user's pick";
    EXPECT_TRUE(win.boxes.events.empty());
  }
}

TEST_F(GroupList, PickingAGroupShowsItsFirstRecordAndRemembersIt) {
  open(bookXml({fullRec("A", "a1", "Fa1", "", ""), fullRec("B", "b1", "Fb1", "", ""),
                fullRec("B", "b2", "Fb2", "", "")}));
  // Moves the current record to 2, so the 1 expected below has to come from the pick.
  w->ListBox1.userClick(2);
  w->cbGroup.userPick(2);
  EXPECT_EQ(w->ListBox1.items(), (Items{"b1", "b2"}));
  EXPECT_EQ(w->ListBox1.itemIndex(), 0);
  EXPECT_TRUE(w->ListBox1.selected(0));
  EXPECT_EQ(w->ListBox1.selectedCount(), 1);
  EXPECT_EQ(w->edFamily.text(), "Fb1");
  // Counts records in the whole book: b1 is row 0 of the list but record 1.
  EXPECT_EQ(w->bookState().CurrentRecord, 1);
  EXPECT_EQ(w->bookState().LastRecord, "b1");
  EXPECT_EQ(w->bookState().LastGroup, "B");
}

TEST_F(GroupList, LastGroupOf31CharactersFindsNoGroupAfterRebuild) {
  const std::string longGroup = "Одноклассники и однокурсники!!";  // 30 characters
  ASSERT_EQ(text::length(longGroup), 30u);
  open(bookXml({rec("A", "a1"), rec(longGroup + "Ж", "long1")}));
  w->cbGroup.userPick(2);
  EXPECT_EQ(w->ListBox1.items(), (Items{"long1"}));
  EXPECT_EQ(w->bookState().LastGroup, longGroup);

  // The record's group has 31 characters and the remembered name 30, so the rebuild finds no equal
  // entry. No record has an empty group either, which leaves the list empty.
  w->Button1.userClick();
  EXPECT_EQ(w->cbGroup.itemIndex(), -1);
  EXPECT_TRUE(w->ListBox1.items().empty());
}

TEST_F(GroupList, PickingIsIgnoredWhileEditing) {
  open(bookXml({rec("A", "a1"), rec("B", "b1")}));
  w->tbEdit.userClick();
  w->cbGroup.userPick(2);
  w->cbGroup.userType("Новая");
  EXPECT_EQ(w->ListBox1.items(), (Items{"a1", "b1"}));
  EXPECT_EQ(w->bookState().LastGroup, "Все группы");
}

}  // namespace
}  // namespace booktest
