/*
 * Exercises the record table in memory: reading fields and list items by position, undoing a
 * replacement and a removal, and keeping texts intact while the table grows, is copied, moved,
 * shrunk and cleared. Each test fills its own table with append and reads back through the views
 * that indexing returns.
 */
#include "store/record_table.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using store::RecordTable;
using store::record::Field;

// Phones come out flat, number and description in turn, so two phones give four items. Empty items
// are kept.
std::vector<std::string> items(const store::RecordView& r, Field list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < r.itemCount(list); ++i) out.emplace_back(r.item(list, i));
  return out;
}

TEST(RecordTable, ReadsWhatEachRecordHasByPosition) {
  RecordTable t;
  store::record::Content c;
  c[Field::Group] = "Друзья";
  c[Field::Nick] = "Анна";
  c[Field::Adress] = "Москва\nул. Ленина";
  c.emails = {"a@b.ru", ""};
  c.phones = {{"123", "дом"}, {"", "пусто"}};
  t.append(c);
  // A short record: three children, the third a list the record does not reach.
  const std::vector<std::string_view> texts = {"Работа", "", "Петров"};
  // Texts are taken by position, so the third lands in Family. The record ends there, and the
  // e-mail passed along cannot be read back.
  t.append(3, texts, std::vector<std::string_view>{"lost"}, {});

  ASSERT_EQ(t.size(), 2u);
  const store::RecordView full = t[0];
  EXPECT_EQ(full.fieldCount(), 11u);
  EXPECT_EQ(full.text(Field::Group), "Друзья");
  EXPECT_EQ(full.text(Field::Nick), "Анна");
  EXPECT_EQ(full.text(Field::Sex), "");
  EXPECT_EQ(full.text(Field::Adress), "Москва\nул. Ленина");
  EXPECT_EQ(items(full, Field::Emails), (std::vector<std::string>{"a@b.ru", ""}));
  EXPECT_EQ(items(full, Field::Phones), (std::vector<std::string>{"123", "дом", "", "пусто"}));

  const store::RecordView shortOne = t[1];
  EXPECT_EQ(shortOne.fieldCount(), 3u);
  EXPECT_TRUE(shortOne.has(Field::Family));
  EXPECT_FALSE(shortOne.has(Field::Name));
  EXPECT_EQ(shortOne.text(Field::Family), "Петров");
  EXPECT_EQ(shortOne.text(Field::Icq), "");
  EXPECT_EQ(shortOne.itemCount(Field::Emails), 0u) << "a list past the record's children";
}

TEST(RecordTable, AChangeTakenBackLeavesTheRecordsAsTheyWere) {
  RecordTable t;
  for (const char* nick : {"a", "b", "c"}) {
    store::record::Content c;
    c[Field::Nick] = nick;
    t.append(c);
  }
  const auto nicks = [&] {
    std::string s;
    for (std::size_t i = 0; i < t.size(); ++i) s += t[i].text(Field::Nick);
    return s;
  };
  store::record::Content c;
  c[Field::Nick] = "B";
  t.append(c);
  // The table goes from abcB to aBc and then Bc. The restores run in reverse, since an index
  // refers to the table as it stood at its own step: in Bc, index 1 is c and not B.
  const store::RecordEntry replaced = t.replaceWithLast(1);
  EXPECT_EQ(nicks(), "aBc");
  const store::RecordEntry removed = t.remove(0);
  EXPECT_EQ(nicks(), "Bc");
  t.restoreRemoved(0, removed);
  t.restoreReplaced(1, replaced);
  EXPECT_EQ(nicks(), "abc");
}

// The texts outgrow small blocks into pages of their own, and stay whole through copies,
// moves and giving back the room.
TEST(RecordTable, KeepsEveryTextThroughGrowthCopiesAndShrinking) {
  // The run of x grows from 0 to 1499 and starts again, so short and long texts mix: 1499 gives
  // 1503 bytes, 1500 only 4. The leading number makes each text distinct.
  const auto nick = [](std::size_t i) { return std::to_string(i) + std::string(i % 1500, 'x'); };
  RecordTable t;
  const auto add = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      store::record::Content c;
      c[Field::Nick] = nick(i);
      c.emails = {nick(i + 1)};
      t.append(c);
    }
  };
  const auto same = [&](const RecordTable& table, std::size_t count) {
    if (table.size() != count) return false;
    for (std::size_t i = 0; i < count; ++i)
      if (table[i].text(Field::Nick) != nick(i) || table[i].item(Field::Emails, 0) != nick(i + 1))
        return false;
    return true;
  };
  add(0, 4000);  // about 6 MB of text
  EXPECT_TRUE(same(t, 4000));
  // Taken before the shrink and the next hundred records; the later check for 4000 shows that
  // neither reached the copy.
  const RecordTable copy = t;
  t.shrinkToFit();
  EXPECT_TRUE(same(t, 4000));
  add(4000, 4100);
  EXPECT_TRUE(same(t, 4100));
  EXPECT_TRUE(same(copy, 4000));
  RecordTable moved = std::move(t);
  EXPECT_TRUE(same(moved, 4100));
  t = copy;  // a table moved from takes another's records
  EXPECT_TRUE(same(t, 4000));
  // A table emptied and shrunk has to take records again.
  moved.clear();
  moved.shrinkToFit();
  EXPECT_TRUE(moved.empty());
  store::record::Content c;
  c[Field::Nick] = "again";
  moved.append(c);
  EXPECT_EQ(moved[0].text(Field::Nick), "again");
}

}  // namespace
