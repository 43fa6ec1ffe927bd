/*
 * Drives the window's phone controls the way a user would and checks that the numbers in
 * cbTelephone and the descriptions in PhoneDescs keep matching by position. Small Step functions
 * for clicking, picking and typing are strung together into a table of cases, each replayed on a
 * window of its own. The separate tests below the table cover an empty list, the emptied number
 * field, keyboard focus and cancelling an edit. In all of them tbEdit is clicked before the phone
 * controls are used.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "book_fixture.h"
#include "text/text.h"

namespace booktest {
namespace {

using Items = std::vector<std::string>;

class PhoneNumbers : public BookTest {};

// One thing the user does to the phone controls.
using Step = std::function<void(TestWindow&)>;
// The meaning of a press depends on the mode: the first opens an add and the next confirms it, so
// a completed add holds this step twice, with the typing in between.
const Step kPlus = [](TestWindow& w) { w->btnAddphone.userClick(); };      // "+" or "Ok"
const Step kMinus = [](TestWindow& w) { w->btnDeletephone.userClick(); };  // "-" or "Отм"
// The index is captured by value because the step runs long after this call has returned.
Step pick(int i) {
  return [i](TestWindow& w) { w->cbTelephone.userPick(i); };
}
Step number(std::string text) {
  return [text](TestWindow& w) { w->edTelephone.userSetText(text); };
}
Step describe(std::string text) {
  return [text](TestWindow& w) { w->edPhonedesc.userSetText(text); };
}

TEST_F(PhoneNumbers, AddDeleteAndCancelKeepDescriptionsInStep) {
  const std::string typed25 = "Очень длинное описание 25";
  // The length counts characters, not bytes: the Cyrillic letters take two bytes each in UTF-8. At
  // 25 the text is over the 20 that the long-description case expects to be stored.
  ASSERT_EQ(text::length(typed25), 25u);
  // Typing adds to what the field already shows, so "новый" becomes "новый!", and the whole text
  // then replaces the selected number's "h".
  const Step typeBang = [](TestWindow& w) { w->edPhonedesc.userType("!"); };
  const Step cancelAndEditAgain = [](TestWindow& w) {
    w->tbCancel.userClick();
    w->tbEdit.userClick();
  };
  // Steps run in order, starting in edit mode with the first number selected.
  struct Case {
    std::string_view name;
    std::vector<Step> steps;
    Items numbers;
    // The list index after the last step; -1 means that no number is selected, as after a delete.
    int selected;
    Items descs;  // the first entries of PhoneDescs
    // The description field's text, which can differ from the stored entry: a long text stays
    // whole here, and a deleted number's "w" stays visible.
    std::string shown;
    bool adding;
  };
  // The record shown holds A h, B w, C c, D d, with A selected.
  const Case cases[] = {
      {"add with a typed description",
       {kPlus, describe("новый"), number("N"), kPlus},
       {"A", "B", "C", "D", "N"},
       0,
       {"h", "w", "c", "d", "новый"},
       "новый",
       false},
      {"add without a description copies the selected one's",
       {pick(1), kPlus, number("N"), kPlus},
       {"A", "B", "C", "D", "N"},
       1,
       {"h", "w", "c", "d", "w"},
       "w",
       false},
      {"typing after an add edits the selected number",
       {kPlus, describe("новый"), number("N"), kPlus, typeBang},
       {"A", "B", "C", "D", "N"},
       0,
       {"новый!", "w", "c", "d", "новый"},
       "новый!",
       false},
      {"Ok with an empty number adds nothing",
       {kPlus, number(""), kPlus},
       {"A", "B", "C", "D"},
       0,
       {"h", "w", "c", "d"},
       "h",
       false},
      {"Отм ends the add and deletes nothing",
       {pick(1), kPlus, number("N"), kMinus},
       {"A", "B", "C", "D"},
       1,
       {"h", "w", "c", "d"},
       "w",
       false},
      {"delete shifts the later descriptions up",
       {pick(1), kMinus},
       {"A", "C", "D"},
       -1,
       {"h", "c", "d"},
       "w",
       false},
      {"a second delete with nothing selected changes nothing",
       {pick(1), kMinus, kMinus},
       {"A", "C", "D"},
       -1,
       {"h", "c", "d"},
       "w",
       false},
      {"a long description is stored cut and shown whole",
       {describe(typed25)},
       {"A", "B", "C", "D"},
       0,
       {text::cut(typed25, 20), "w"},
       typed25,
       false},
      {"picking a number shows its description",
       {pick(3)},
       {"A", "B", "C", "D"},
       3,
       {"h", "w", "c", "d"},
       "d",
       false},
      {"an add stays in progress across leaving edit mode",
       {kPlus, number("N"), cancelAndEditAgain},
       {"A", "B", "C", "D"},
       0,
       {"h", "w", "c", "d"},
       "h",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow win(dir.path().string());
    // The book is written anew for each case and before start, which is given its path, so no case
    // sees another's changes.
    writeFile(
        bookPath,
        bookXml({fullRec("G", "r", "F", "", phones({"A", "h", "B", "w", "C", "c", "D", "d"}))}));
    win.start(bookPath);
    win->tbEdit.userClick();
    for (const Step& step : c.steps) step(win);
    EXPECT_EQ(win->cbTelephone.items(), c.numbers);
    EXPECT_EQ(win->cbTelephone.itemIndex(), c.selected);
    // Only as many entries as the case lists are compared. After a delete that is three, so the
    // slot behind the last number is left unchecked.
    EXPECT_EQ(Items(win->bookState().PhoneDescs.begin(),
                    win->bookState().PhoneDescs.begin() + static_cast<long>(c.descs.size())),
              c.descs);
    EXPECT_EQ(win->edPhonedesc.text(), c.shown);
    // The field's visibility and both captions must agree on whether an add is in progress.
    EXPECT_EQ(win->edTelephone.visible(), c.adding);
    EXPECT_EQ(win->btnAddphone.caption(), c.adding ? "Ok" : "+");
    EXPECT_EQ(win->btnDeletephone.caption(), c.adding ? "Отм" : "-");
    EXPECT_TRUE(win.boxes.errors.empty());
  }
}

// With no number selected beforehand the index stays -1 after the add, yet the description must
// still land in slot 0, beside its number.
TEST_F(PhoneNumbers, AddIntoAnEmptyListSelectsNothing) {
  open(bookXml({fullRec("G", "r", "F", "", "")}));
  w->tbEdit.userClick();
  w->btnAddphone.userClick();
  w->edTelephone.userSetText("+7 900");
  w->edPhonedesc.userSetText("сотовый");
  w->btnAddphone.userClick();
  EXPECT_EQ(w->cbTelephone.items(), (Items{"+7 900"}));
  EXPECT_EQ(w->cbTelephone.itemIndex(), -1);
  EXPECT_EQ(w->bookState().PhoneDescs[0], "сотовый");
}

// "+" opens the number field empty every time: the first time not with the text it was
// designed with, later not with a number typed before, added or not. Ok on an empty field
// adds nothing, so applying writes no number the user did not type.
TEST_F(PhoneNumbers, EveryAddStartsWithAnEmptyNumber) {
  open(bookXml({fullRec("G", "r", "F", "", "")}));
  w->tbEdit.userClick();
  w->btnAddphone.userClick();
  EXPECT_EQ(w->edTelephone.text(), "") << "the first add";
  w->btnAddphone.userClick();  // Ok with nothing typed
  EXPECT_EQ(w->cbTelephone.items(), Items{});
  w->btnAddphone.userClick();
  w->edTelephone.userSetText("5");
  w->btnDeletephone.userClick();  // Отм
  w->btnAddphone.userClick();
  EXPECT_EQ(w->edTelephone.text(), "") << "after a cancelled add";
  w->edTelephone.userSetText("6");
  w->btnAddphone.userClick();
  w->btnAddphone.userClick();
  EXPECT_EQ(w->edTelephone.text(), "") << "after an add";
  // This Ok on the empty field closes the add opened for the check above, so that apply runs with
  // "6" as the only number.
  w->btnAddphone.userClick();
  w->tbApply.userClick();
  EXPECT_EQ(w.boxes.errors, Items{});
  // The line ends in "6," with no description after the comma; neither the cancelled "5" nor an
  // empty number may appear.
  EXPECT_EQ(recordLinesInFile(bookPath),
            Items{"11|G|r|F|Имя r|Отч|Женский|1.1.1990|123|Улица\nДом||6,"});
}

// "+" asks the view to put the focus into the number field it opens, so that the number is
// typed there at once; the focus is on the button the user pressed.
TEST_F(PhoneNumbers, PlusHandsTheFocusToTheNumberField) {
  open(bookXml({fullRec("G", "r", "F", "", phones({"A", "h"}))}));
  w->tbEdit.userClick();
  ASSERT_TRUE(w->setFocus(w->btnAddphone));
  // Takes whatever request is pending before the press, so that the one checked at the end comes
  // from "+" itself.
  w->takeFocusRequest();
  w->btnAddphone.userClick();
  EXPECT_EQ(w->focused(), &w->edTelephone);
  EXPECT_EQ(w->takeFocusRequest(), &w->edTelephone);
}

TEST_F(PhoneNumbers, CancellingTheEditReloadsTheStoredNumbers) {
  open(bookXml({fullRec("G", "r", "F", "", phones({"A", "h", "B", "w"}))}));
  w->tbEdit.userClick();
  // The delete moves "w" into slot 0, so checking both slots after the cancel proves that the
  // descriptions came back along with the list.
  w->btnDeletephone.userClick();  // removes A, the selected number
  w->edPhonedesc.userSetText("x");
  w->tbCancel.userClick();
  EXPECT_EQ(w->cbTelephone.items(), (Items{"A", "B"}));
  EXPECT_EQ(w->edPhonedesc.text(), "h");
  EXPECT_EQ(w->bookState().PhoneDescs[0], "h");
  EXPECT_EQ(w->bookState().PhoneDescs[1], "w");
}

}  // namespace
}  // namespace booktest
