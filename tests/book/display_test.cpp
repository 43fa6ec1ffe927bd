/*
 * Checks what the address book window shows once a record becomes current, by a click in ListBox1
 * or at start. Each test builds a book as XML, loads it into a window, selects a record and
 * compares the controls with bookState(), which holds the current index, the last nick and the
 * phone descriptions. Tests with one scenario use the fixture's own window through open(), while
 * the table-driven ones write the book file and start a fresh TestWindow per case, so nothing
 * shown by one case carries over to the next.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "book_fixture.h"
#include "text/text.h"
#include "ui/controls.h"

namespace booktest {
namespace {

using Items = std::vector<std::string>;

class RecordDisplay : public BookTest {};

TEST_F(RecordDisplay, ShowsEveryFieldOfTheClickedRecord) {
  open(bookXml(
      {fullRec("A", "first", "F1", el("mail0", "x@a"), phones({"1", "h"})),
       fullRec("A", "second", "F2", el("mail0", "p@b") + el("other", "q@b"), phones({"2", "w"}))}));
  // Rows count from 0, so this selects "second"; its values differ from those of "first" in nick,
  // family, mail and phone, so a display stuck on row 0 would fail.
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
  EXPECT_EQ(w->cbMail.items(), (Items{"p@b", "q@b"}));
  EXPECT_EQ(w->cbMail.text(), "") << "the addresses are in the drop-down list only";
  EXPECT_EQ(w->cbTelephone.items(), (Items{"2"}));
  EXPECT_EQ(w->edPhonedesc.text(), "w");
}

TEST_F(RecordDisplay, SameNickAlwaysShowsTheFirstInDocumentOrder) {
  // The nick is longer than the 30 characters kept in LastRecord, and its Cyrillic letters take
  // two bytes each in UTF-8, so the length of 35 holds for characters and not for bytes.
  const std::string nick35 = "Очень длинный ник из тридцати пяти!";
  ASSERT_EQ(text::length(nick35), 35u);
  open(bookXml({rec("A", "other"), fullRec("A", nick35, "One", "", ""),
                fullRec("A", nick35, "Two", "", "")}));
  // Rows 1 and 2 carry the same nick. Clicking row 2 still ends at record 1 with family "One",
  // because the nick decides which record is shown, not the row.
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
  // The phones() arguments alternate number and description. In the first case the pair "", "x"
  // vanishes from both lists, so "w" stays aligned with "B" at index 1.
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
  // The loop adds n0/d0 to n22/d22, so the last three entries lie past the first 20; "d0" is shown
  // because the first number is the selected one.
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
    // Must be set before start(). The leftover text makes the last case meaningful: with no
    // numbers, the display has to clear edPhonedesc itself.
    win.extraConfig = "edPhonedesc=left over\n";
    win.start(bookPath);
    EXPECT_EQ(win->cbTelephone.items(), c.numbers);
    EXPECT_EQ(win->cbTelephone.itemIndex(), c.numbers.empty() ? -1 : 0);
    EXPECT_EQ(win->edPhonedesc.text(), c.shown);
    // PhoneDescs may hold more entries than the case lists, so only the leading ones are compared;
    // this check keeps the iterator range below within bounds.
    ASSERT_GE(win->bookState().PhoneDescs.size(), c.descs.size());
    EXPECT_EQ(Items(win->bookState().PhoneDescs.begin(),
                    win->bookState().PhoneDescs.begin() + static_cast<long>(c.descs.size())),
              c.descs);
  }
}

// A field the record lacks shows as that field left empty: neither the texts the window was
// designed with nor what the record shown before put there, and applying the record as
// shown writes only what it holds.
TEST_F(RecordDisplay, ShortRecordShowsNothingInTheFieldsItLacks) {
  const std::string shortRec = rec("A", "short", el("family", "S"));
  struct Case {
    std::string_view name;
    std::string book;
    int row;  // the item clicked, -1 for the record shown at start
  };
  const Case cases[] = {
      {"shown at start, over the design's texts", bookXml({shortRec}), -1},
      {"shown after a full record",
       bookXml({fullRec("A", "full", "F", el("mail0", "m@x"), phones({"1", "one"})), shortRec}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow win(dir.path().string());
    writeFile(bookPath, c.book);
    win.start(bookPath);
    if (c.row >= 0) win->ListBox1.userClick(c.row);
    ASSERT_EQ(win->edNick.text(), "short");
    EXPECT_EQ(win->edFamily.text(), "S");
    for (const ui::TextControl* field : std::initializer_list<const ui::TextControl*>{
             &win->edName, &win->edLastname, &win->edBirthday, &win->edICQ, &win->memoAdres,
             &win->edPhonedesc})
      EXPECT_EQ(field->text(), "") << field->name();
    EXPECT_EQ(win->cbSex.text(), "");
    EXPECT_EQ(win->cbSex.itemIndex(), -1);
    EXPECT_EQ(win->cbMail.items(), Items{});
    EXPECT_EQ(win->cbMail.text(), "");
    EXPECT_EQ(win->cbTelephone.items(), Items{});
    EXPECT_EQ(win->bookState().CurrentRecord, c.row < 0 ? 0 : 1);

    // Applying without typing anything shows that the empty fields are written back as empty. The
    // short record is last in both books, hence back().
    win->tbEdit.userClick();
    win->tbApply.userClick();
    EXPECT_EQ(win.boxes.errors, Items{});
    EXPECT_EQ(recordLinesInFile(bookPath).back(), "11|A|short|S||||||||");
  }
}

TEST_F(RecordDisplay, BlankRecordShowsEmptyFieldsAndNotItsDescription) {
  open(bookXml({fullRec("A", "a", "F", el("mail0", "m@x"), phones({"1", "one"}))}));
  w->Button4.userClick();  // a blank record of group "Все группы", listed at the next rebuild
  w->Button1.userClick();
  ASSERT_EQ(w->ListBox1.items(), (Items{"a", ""}));
  w->ListBox1.userClick(1);
  EXPECT_EQ(w->bookState().CurrentRecord, 1);
  EXPECT_EQ(w->edNick.text(), "");
  EXPECT_EQ(w->edFamily.text(), "");
  // Unlike a record with no mail at all, whose list is empty, the blank record yields one empty
  // mail item.
  EXPECT_EQ(w->cbMail.items(), (Items{""}));
  EXPECT_TRUE(w->cbTelephone.items().empty());
  EXPECT_EQ(w->edPhonedesc.text(), "");
  EXPECT_EQ(w->memoAdres.text(), "");
}

}  // namespace
}  // namespace booktest
