/*
 * Checks what the record fields show after a list row is clicked or a book is opened. Most tests
 * build a small XML book, open it through the fixture, click a row and compare the edit fields,
 * drop-down lists and `bookState()` with the expected text. The phone test instead starts a
 * separate window for each table entry and relies on the record shown at start. Row and record
 * positions count from 0.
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

class RecordDisplay : public BookTest {};

TEST_F(RecordDisplay, ShowsEveryFieldOfTheClickedRecord) {
  open(bookXml(
      {fullRec("A", "first", "F1", el("mail0", "x@a"), phones({"1", "h"})),
       fullRec("A", "second", "F2", el("mail0", "p@b") + el("other", "q@b"), phones({"2", "w"}))}));
  // Row 1 is the second record, whose values differ from the first in nick, family, mail and
  // phone, so stale fields would be noticed.
  w->ListBox1.userClick(1);
  EXPECT_EQ(w->bookState().CurrentRecord, 1);
  EXPECT_EQ(w->bookState().LastRecord, "second");
  EXPECT_EQ(w->edNick.text(), "second");
  EXPECT_EQ(w->edFamily.text(), "F2");
  EXPECT_EQ(w->edName.text(), "Имя second");
  EXPECT_EQ(w->edLastname.text(), "Отч");
  EXPECT_EQ(w->cbSex.text(), "Женский");
  EXPECT_EQ(w->edBirthday.text(), "1.1.1990");
  EXPECT_EQ(w->edICQ.text(), "123");
  EXPECT_EQ(w->memoAdres.text(), "Улица\nДом");
  // Both addresses are listed although their elements are named `mail0` and `other`, so the
  // element name does not filter them.
  EXPECT_EQ(w->cbMail.items(), (Items{"p@b", "q@b"}));
  EXPECT_EQ(w->cbMail.text(), "") << "the addresses are in the drop-down list only";
  EXPECT_EQ(w->cbTelephone.items(), (Items{"2"}));
  EXPECT_EQ(w->edPhonedesc.text(), "w");
}

TEST_F(RecordDisplay, SameNickAlwaysShowsTheFirstInDocumentOrder) {
  const std::string nick35 = "Очень длинный ник из тридцати пяти!";
  // The nick must exceed the 30 characters kept in `LastRecord`, or the cut checked below would
  // prove nothing.
  ASSERT_EQ(text::length(nick35), 35u);
  open(bookXml({rec("A", "other"), fullRec("A", nick35, "One", "", ""),
                fullRec("A", nick35, "Two", "", "")}));
  // Row 2 is the record with family "Two", yet the lookup ends at record 1, the first with that
  // nick.
  w->ListBox1.userClick(2);
  EXPECT_EQ(w->edFamily.text(), "One");
  EXPECT_EQ(w->bookState().CurrentRecord, 1);
  EXPECT_EQ(w->bookState().LastRecord, text::cut(nick35, 30));
}

TEST_F(RecordDisplay, PhonePairsFillListAndDescriptions) {
  const std::string longDesc = "Рабочий, добавочный 1234";  // 24 characters
  struct Case {
    std::string_view name;
    std::string phones;
    Items numbers;
    Items descs;  // the first entries of PhoneDescs
    std::string shown;
  };
  // Phones are flat number, description pairs. In the first case ("", "x") goes as a unit, so "w"
  // stays with "B" instead of sliding up a place.
  std::vector<Case> cases = {
      {"pair without number dropped whole",
       phones({"A", "h", "", "x", "B", "w"}),
       {"A", "B"},
       {"h", "w"},
       "h"},
      {"odd count: last number without description",
       phones({"A", "h", "B"}),
       {"A", "B"},
       {"h", ""},
       "h"},
      {"description cut to 20 characters",
       phones({"A", longDesc}),
       {"A"},
       {text::cut(longDesc, 20)},
       text::cut(longDesc, 20)},
      {"no numbers empties the description", "", {}, {}, ""},
  };
  Case many{"more than 20 numbers keep their own descriptions", "", {}, {}, "d0"};
  for (int i = 0; i < 23; ++i) {
    many.phones += phones({"n" + std::to_string(i), "d" + std::to_string(i)});
    many.numbers.push_back("n" + std::to_string(i));
    many.descs.push_back("d" + std::to_string(i));
  }
  cases.push_back(many);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow win(dir.path().string());
    writeFile(bookPath, bookXml({fullRec("G", "shown", "F", "", c.phones)}));
    // Seeds the description before `start`, so the case without numbers shows that the old text is
    // cleared, not merely never set.
    win.extraConfig = "edPhonedesc=left over\n";
    win.start(bookPath);
    EXPECT_EQ(win->cbTelephone.items(), c.numbers);
    EXPECT_EQ(win->cbTelephone.itemIndex(), c.numbers.empty() ? -1 : 0);
    EXPECT_EQ(win->edPhonedesc.text(), c.shown);
    // `PhoneDescs` may be longer than the list of numbers; this guards the iterator range below,
    // which compares only the leading entries.
    ASSERT_GE(win->bookState().PhoneDescs.size(), c.descs.size());
    EXPECT_EQ(Items(win->bookState().PhoneDescs.begin(),
                    win->bookState().PhoneDescs.begin() + static_cast<long>(c.descs.size())),
              c.descs);
  }
}

TEST_F(RecordDisplay, ShortRecordLeavesLaterFieldsAsTheyWere) {
  open(bookXml({fullRec("A", "full", "F", el("mail0", "m@x"), phones({"1", "one"})),
                rec("A", "short", el("family", "S"))}));
  // No click on row 0 is needed: the values expected to remain come from the first record, shown
  // on opening.
  w->ListBox1.userClick(1);
  EXPECT_EQ(w->edFamily.text(), "S");
  EXPECT_EQ(w->edName.text(), "Имя full");
  EXPECT_EQ(w->cbMail.items(), (Items{"m@x"}));
  EXPECT_EQ(w->cbTelephone.items(), (Items{"1"}));
  EXPECT_EQ(w->edPhonedesc.text(), "one");
  EXPECT_EQ(w->bookState().CurrentRecord, 1);
}

TEST_F(RecordDisplay, BlankRecordShowsEmptyFieldsAndNotItsDescription) {
  open(bookXml({fullRec("A", "a", "F", el("mail0", "m@x"), phones({"1", "one"}))}));
  w->Button4.userClick();  // a blank record of group "Все группы", listed at the next rebuild
  w->Button1.userClick();
  // Stops here if the rebuilt list lacks the blank row, since the next click depends on it.
  ASSERT_EQ(w->ListBox1.items(), (Items{"a", ""}));
  w->ListBox1.userClick(1);
  EXPECT_EQ(w->bookState().CurrentRecord, 1);
  EXPECT_EQ(w->edNick.text(), "");
  EXPECT_EQ(w->edFamily.text(), "");
  // An empty mail still gives one empty entry, whereas a phone without a number gives none.
  EXPECT_EQ(w->cbMail.items(), (Items{""}));
  EXPECT_TRUE(w->cbTelephone.items().empty());
  EXPECT_EQ(w->edPhonedesc.text(), "");
  EXPECT_EQ(w->memoAdres.text(), "");
}

}  // namespace
}  // namespace booktest
