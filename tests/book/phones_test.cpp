#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "book_fixture.h"
#include "ui/text.h"

namespace booktest {
namespace {

using Items = std::vector<std::string>;

class PhoneNumbers : public BookTest {};

TEST_F(PhoneNumbers, AddDeleteAndCancelKeepDescriptionsInStep) {
  const std::string typed25 = "Очень длинное описание 25";
  ASSERT_EQ(ui::text::length(typed25), 25u);
  struct Case {
    std::string_view name;
    std::function<void(TestWindow&)> act;
    Items numbers;
    int selected;
    Items descs;  // the first entries of PhoneDescs
    std::string shown;
    bool adding;
  };
  const Case cases[] = {
      {"add with a typed description",
       [](TestWindow& w) {
         w.btnAddphone.userClick();
         w.edPhonedesc.userSetText("новый");
         w.edTelephone.userSetText("N");
         w.btnAddphone.userClick();
       },
       {"A", "B", "C", "D", "N"},
       0,
       {"h", "w", "c", "d", "новый"},
       "новый",
       false},
      {"add without a description copies the selected one's",
       [](TestWindow& w) {
         w.cbTelephone.userPick(1);
         w.btnAddphone.userClick();
         w.edTelephone.userSetText("N");
         w.btnAddphone.userClick();
       },
       {"A", "B", "C", "D", "N"},
       1,
       {"h", "w", "c", "d", "w"},
       "w",
       false},
      {"typing after an add edits the selected number",
       [](TestWindow& w) {
         w.btnAddphone.userClick();
         w.edPhonedesc.userSetText("новый");
         w.edTelephone.userSetText("N");
         w.btnAddphone.userClick();
         w.edPhonedesc.userType("!");
       },
       {"A", "B", "C", "D", "N"},
       0,
       {"новый!", "w", "c", "d", "новый"},
       "новый!",
       false},
      {"Ok with an empty number adds nothing",
       [](TestWindow& w) {
         w.btnAddphone.userClick();
         w.edTelephone.userSetText("");
         w.btnAddphone.userClick();
       },
       {"A", "B", "C", "D"},
       0,
       {"h", "w", "c", "d"},
       "h",
       false},
      {"Отм ends the add and deletes nothing",
       [](TestWindow& w) {
         w.cbTelephone.userPick(1);
         w.btnAddphone.userClick();
         w.edTelephone.userSetText("N");
         w.btnDeletephone.userClick();
       },
       {"A", "B", "C", "D"},
       1,
       {"h", "w", "c", "d"},
       "w",
       false},
      {"delete shifts the later descriptions up",
       [](TestWindow& w) {
         w.cbTelephone.userPick(1);
         w.btnDeletephone.userClick();
       },
       {"A", "C", "D"},
       -1,
       {"h", "c", "d"},
       "w",
       false},
      {"a second delete with nothing selected changes nothing",
       [](TestWindow& w) {
         w.cbTelephone.userPick(1);
         w.btnDeletephone.userClick();
         w.btnDeletephone.userClick();
       },
       {"A", "C", "D"},
       -1,
       {"h", "c", "d"},
       "w",
       false},
      {"a long description is stored cut and shown whole",
       [&](TestWindow& w) { w.edPhonedesc.userSetText(typed25); },
       {"A", "B", "C", "D"},
       0,
       {ui::text::cut(typed25, 20), "w"},
       typed25,
       false},
      {"picking a number shows its description",
       [](TestWindow& w) { w.cbTelephone.userPick(3); },
       {"A", "B", "C", "D"},
       3,
       {"h", "w", "c", "d"},
       "d",
       false},
      {"an add stays in progress across leaving edit mode",
       [](TestWindow& w) {
         w.btnAddphone.userClick();
         w.edTelephone.userSetText("N");
         w.tbCancel.userClick();
         w.tbEdit.userClick();
       },
       {"A", "B", "C", "D"},
       0,
       {"h", "w", "c", "d"},
       "h",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow win(dir.path().string());
    writeFile(
        bookPath,
        bookXml({fullRec("G", "r", "F", "", phones({"A", "h", "B", "w", "C", "c", "D", "d"}))}));
    win.start(bookPath);
    win.tbEdit.userClick();
    c.act(win);
    EXPECT_EQ(win.cbTelephone.items(), c.numbers);
    EXPECT_EQ(win.cbTelephone.itemIndex(), c.selected);
    EXPECT_EQ(Items(win.state.PhoneDescs.begin(),
                    win.state.PhoneDescs.begin() + static_cast<long>(c.descs.size())),
              c.descs);
    EXPECT_EQ(win.edPhonedesc.text(), c.shown);
    EXPECT_EQ(win.edTelephone.visible(), c.adding);
    EXPECT_EQ(win.btnAddphone.caption(), c.adding ? "Ok" : "+");
    EXPECT_EQ(win.btnDeletephone.caption(), c.adding ? "Отм" : "-");
    EXPECT_TRUE(win.boxes.errors.empty());
  }
}

TEST_F(PhoneNumbers, AddIntoAnEmptyListSelectsNothingAndKeepsTheTypedNumber) {
  open(bookXml({fullRec("G", "r", "F", "", "")}));
  w.tbEdit.userClick();
  w.btnAddphone.userClick();
  EXPECT_EQ(w.edTelephone.text(), "edTelephone") << "the first add starts with the design text";
  w.edTelephone.userSetText("+7 900");
  w.edPhonedesc.userSetText("сотовый");
  w.btnAddphone.userClick();
  EXPECT_EQ(w.cbTelephone.items(), (Items{"+7 900"}));
  EXPECT_EQ(w.cbTelephone.itemIndex(), -1);
  EXPECT_EQ(w.state.PhoneDescs[0], "сотовый");
  w.btnAddphone.userClick();
  EXPECT_EQ(w.edTelephone.text(), "+7 900");
}

TEST_F(PhoneNumbers, CancellingTheEditReloadsTheStoredNumbers) {
  open(bookXml({fullRec("G", "r", "F", "", phones({"A", "h", "B", "w"}))}));
  w.tbEdit.userClick();
  w.btnDeletephone.userClick();  // removes A, the selected number
  w.edPhonedesc.userSetText("x");
  w.tbCancel.userClick();
  EXPECT_EQ(w.cbTelephone.items(), (Items{"A", "B"}));
  EXPECT_EQ(w.edPhonedesc.text(), "h");
  EXPECT_EQ(w.state.PhoneDescs[0], "h");
  EXPECT_EQ(w.state.PhoneDescs[1], "w");
}

}  // namespace
}  // namespace booktest
