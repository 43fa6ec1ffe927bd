#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "book_fixture.h"
#include "text/failure.h"
#include "ui/form.h"

namespace booktest {
namespace {

using Items = std::vector<std::string>;

// The two modes of the book page, control by control: the state outside edit mode (the
// design state) and in it. The changing rows come first, top to bottom in the order the
// mode routines set them; the rows after them name controls that keep their state in both
// modes although they sit among the mode's controls.
struct ModeRow {
  std::string_view control;
  std::string_view property;
  // The values are the words controlStates writes, yes or no for a flag and pick-only or editable
  // for a style, because the two are compared as plain text.
  std::string_view outside;
  std::string_view editing;
};
// Two helpers read this table: expectedStates uses its values, and modeChanges also uses its
// order. Of the 29 rows, 20 change and 9 hold the same value in both modes. Moving a changing row
// therefore breaks the order test even when the states still fit.
constexpr ModeRow kModeTable[] = {
    {"ListBox1", "Enabled", "yes", "no"},
    {"edSearch", "Enabled", "yes", "no"},
    {"edNick", "ReadOnly", "yes", "no"},
    {"edName", "ReadOnly", "yes", "no"},
    {"edFamily", "ReadOnly", "yes", "no"},
    {"edLastname", "ReadOnly", "yes", "no"},
    {"edBirthday", "ReadOnly", "yes", "no"},
    {"edPhonedesc", "ReadOnly", "yes", "no"},
    {"edICQ", "ReadOnly", "yes", "no"},
    {"memoAdres", "ReadOnly", "yes", "no"},
    {"Button6", "Enabled", "no", "yes"},
    {"Button7", "Enabled", "no", "yes"},
    {"tbApply", "Enabled", "no", "yes"},
    {"tbCancel", "Enabled", "no", "yes"},
    {"tbCreate", "Enabled", "yes", "no"},
    {"tbDelete", "Enabled", "yes", "no"},
    {"tbEdit", "Enabled", "yes", "no"},
    {"cbGroup", "Style", "pick-only", "editable"},
    {"btnDeletephone", "Visible", "no", "yes"},
    {"btnAddphone", "Visible", "no", "yes"},
    {"cbSex", "Style", "editable", "editable"},
    {"cbMail", "Style", "editable", "editable"},
    {"cbTelephone", "Style", "pick-only", "pick-only"},
    {"edTelephone", "Visible", "no", "no"},
    {"Button1", "Enabled", "yes", "yes"},
    {"Button2", "Enabled", "yes", "yes"},
    {"Button4", "Enabled", "yes", "yes"},
    {"Button5", "Enabled", "yes", "yes"},
    {"Button8", "Enabled", "yes", "yes"},
};

// Every control's switchable states, as "name.Property" -> value: enabled and visible,
// read-only for the text fields and the style of the combo boxes.
std::map<std::string, std::string> controlStates(const TestWindow& w) {
  std::map<std::string, std::string> out;
  const auto yes = [](bool v) { return std::string(v ? "yes" : "no"); };
  for (const ui::Component* c : w->components()) {
    // components() also gives parts that are not controls; this test is what makes the static_cast
    // below valid.
    if (!c->isControl()) continue;
    const auto& control = static_cast<const ui::Control&>(*c);
    out[c->name() + ".Enabled"] = yes(control.enabled());
    out[c->name() + ".Visible"] = yes(control.visible());
    // The cast gives null for anything but a text field, so other controls get no ReadOnly entry,
    // and likewise no Style entry below. A table row asking for a property its control lacks finds
    // no key.
    if (auto* t = dynamic_cast<const ui::TextControl*>(c))
      out[c->name() + ".ReadOnly"] = yes(t->readOnly());
    if (auto* cb = dynamic_cast<const ui::ComboBox*>(c))
      out[c->name() + ".Style"] =
          cb->style() == ui::ComboStyle::DropDownList ? "pick-only" : "editable";
  }
  return out;
}

// What controlStates gives in the mode `editing`, when every state outside the table is
// as in `before`.
std::map<std::string, std::string> expectedStates(std::map<std::string, std::string> before,
                                                  bool editing) {
  for (const ModeRow& row : kModeTable) {
    const std::string key = std::string(row.control) + "." + std::string(row.property);
    // Without this check the assignment below would quietly add a misspelt row as a new key; here
    // the failure names the row.
    EXPECT_TRUE(before.count(key)) << key;
    before[key] = std::string(editing ? row.editing : row.outside);
  }
  return before;
}

// The records stand in the order a1, b1, a2. With every group shown their rows are 0, 1 and 2;
// with group A alone a2 is row 1 but still record 2. Only a1 has an address, and a2 has neither an
// address nor a number.
const std::string kTwoGroups = bookXml(
    {fullRec("A", "a1", "Fa1", el("mail0", "a1@x"), phones({"111", "дом"})),
     fullRec("B", "b1", "Fb1", "", phones({"222", "раб"})), fullRec("A", "a2", "Fa2", "", "")});

class EditMode : public BookTest {};

TEST_F(EditMode, CommandsSwitchTheModeTable) {
  struct Case {
    std::string_view name;
    std::function<void(TestWindow&)> act;
    bool editing;
  };
  const Case cases[] = {
      {"design state", [](TestWindow&) {}, false},
      {"tbEdit", [](TestWindow& w) { w->tbEdit.userClick(); }, true},
      {"tbCreate", [](TestWindow& w) { w->tbCreate.userClick(); }, true},
      {"Button8", [](TestWindow& w) { w->Button8.userClick(); }, true},
      {"Button8 twice",
       [](TestWindow& w) {
         w->Button8.userClick();
         // The second press comes in edit mode and must leave it on: Button8 enters the mode and
         // does not toggle it.
         w->Button8.userClick();
       },
       true},
      {"tbEdit then tbCancel",
       [](TestWindow& w) {
         w->tbEdit.userClick();
         w->tbCancel.userClick();
       },
       false},
      {"tbEdit then Button7",
       [](TestWindow& w) {
         w->tbEdit.userClick();
         w->Button7.userClick();
       },
       false},
      {"tbEdit then tbApply",
       [](TestWindow& w) {
         w->tbEdit.userClick();
         w->tbApply.userClick();
       },
       false},
      {"tbEdit then Button6",
       [](TestWindow& w) {
         w->tbEdit.userClick();
         w->Button6.userClick();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow win(dir.path().string());
    writeFile(bookPath, kTwoGroups);
    win.start(bookPath);
    // Taken before the command, so the later comparison also covers controls the table does not
    // name. Comparing it first with itself, overlaid with the table's outside values, proves that
    // the window starts in the design state.
    const auto started = controlStates(win);
    EXPECT_EQ(started, expectedStates(started, false));
    c.act(win);
    // The table's controls are as it says, and no other control changed.
    EXPECT_EQ(controlStates(win), expectedStates(started, c.editing));
    EXPECT_TRUE(win.boxes.errors.empty());
  }
}

// The property changes of the window's controls, as "name.Prop", in the order they happen.
class ChangeLog final : public ui::FormObserver {
 public:
  void changed(ui::Component& c, ui::Prop what) noexcept override {
    static constexpr const char* kProps[] = {
        "Text",     "Caption", "Items",   "ItemIndex", "Selection", "Enabled",    "Visible",
        "ReadOnly", "Style",   "Checked", "Bounds",    "Nodes",     "ActivePage", "Look"};
    // The names above are looked up by the enumerator's number, and Look has to stay the last one.
    // This checks the count but not the order, so a swap in the enum needs the same swap in the
    // list.
    static_assert(std::size(kProps) == static_cast<std::size_t>(ui::Prop::Look) + 1);
    entries.push_back(c.name() + "." + kProps[static_cast<int>(what)]);
  }
  Items entries;
};

// The rows of the mode table that change, as change notices, in the table's order.
Items modeChanges() {
  Items out;
  // A row with equal values is left out, because setting a control to the state it already has is
  // not expected to give a notice.
  for (const ModeRow& row : kModeTable)
    if (row.outside != row.editing)
      out.push_back(std::string(row.control) + "." + std::string(row.property));
  return out;
}

TEST_F(EditMode, CommandsChangeTheControlsInTheirOrder) {
  // Creation works in this order: the blank joins the list and is focused and marked, then the
  // fields are set for it, and last the mode is switched. These notices depend on a1 being shown
  // before, since a field that already held the blank's value would give none.
  Items create = {"ListBox1.Items",     "ListBox1.ItemIndex", "ListBox1.Selection",
                  "ListBox1.Selection", "edNick.Text",        "edName.Text",
                  "edFamily.Text",      "edLastname.Text",    "cbSex.ItemIndex",
                  "edBirthday.Text",    "edPhonedesc.Text",   "cbTelephone.Items",
                  "edICQ.Text",         "cbMail.Items",       "memoAdres.Text"};
  const Items mode = modeChanges();
  // Every group is shown, so once the mode is on, cbGroup's text becomes the group of the
  // record being edited (none for a new one).
  Items edit = mode;
  edit.push_back("cbGroup.Text");
  // Creation enters edit mode after filling the fields, so it ends with the same notices as a
  // plain edit: the mode's changes, then the group's text.
  create.insert(create.end(), edit.begin(), edit.end());
  // Cancel leaves the mode first, chooses the group shown before and then shows the record
  // again, which refills the lists of addresses and numbers (the other fields already hold
  // their stored texts).
  Items cancel = mode;
  // Both lists change twice, and the number list then gets its index. This fits a1, which has one
  // address and one number; another record could give other notices.
  for (auto n : {"cbGroup.ItemIndex", "cbMail.Items", "cbMail.Items", "cbTelephone.Items",
                 "cbTelephone.Items", "cbTelephone.ItemIndex"})
    cancel.push_back(n);
  struct Case {
    std::string_view name;
    std::function<void(TestWindow&)> before;
    std::function<void(TestWindow&)> act;
    Items changes;
  };
  const Case cases[] = {
      {"tbEdit", [](TestWindow&) {}, [](TestWindow& w) { w->tbEdit.userClick(); }, edit},
      {"tbCancel of an untouched edit", [](TestWindow& w) { w->tbEdit.userClick(); },
       [](TestWindow& w) { w->tbCancel.userClick(); }, cancel},
      {"tbCreate", [](TestWindow&) {}, [](TestWindow& w) { w->tbCreate.userClick(); }, create},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow win(dir.path().string());
    writeFile(bookPath, kTwoGroups);
    win.start(bookPath);  // a1 shown: every field, an address and a number
    c.before(win);
    ChangeLog log;
    // Attached after the preparing step, so an edit begun there leaves no entries in the log.
    win->setObserver(&log);
    c.act(win);
    // The log is declared after the window and so is destroyed first; it has to be detached before
    // the round ends, or the window could report to a dead observer.
    win->setObserver(nullptr);
    EXPECT_EQ(log.entries, c.changes);
  }
}

// A record command's key pressed anywhere leaves the user typing into the record: the
// focus stays in a field the user was typing into (the sex and e-mail boxes take typing
// outside edit mode too) and otherwise goes to the nick, asked of the view so that it
// selects the text there for the typing to replace: from nowhere, the page tabs, the record
// list or the search field that edit mode locks, and the fields that edit mode opens.
TEST_F(EditMode, RecordCommandKeysHandTheFocusToTheNickUnlessInAField) {
  using From = std::function<ui::Control*(TestWindow&)>;
  struct Case {
    std::string_view name;
    From from;  // nullptr: the focus is nowhere
    std::string_view after;
  };
  const auto at = [](auto member) -> From {
    return [member](TestWindow& w) { return &((*w).*member); };
  };
  const Case cases[] = {
      {"nowhere", [](TestWindow&) { return nullptr; }, "edNick asked for"},
      {"the page tabs", at(&app::MainForm::PageControl1), "edNick asked for"},
      {"the record list", at(&app::MainForm::ListBox1), "edNick asked for"},
      {"the search field", at(&app::MainForm::edSearch), "edNick asked for"},
      {"the nick", at(&app::MainForm::edNick), "edNick asked for"},
      {"the family name", at(&app::MainForm::edFamily), "edNick asked for"},
      {"the address", at(&app::MainForm::memoAdres), "edNick asked for"},
      {"the group box", at(&app::MainForm::cbGroup), "edNick asked for"},
      {"the sex", at(&app::MainForm::cbSex), "cbSex kept"},
      {"the e-mail box", at(&app::MainForm::cbMail), "cbMail kept"},
  };
  const ui::KeyChord create{'N', {.ctrl = true}};
  const ui::KeyChord edit{ui::kKeyF2, {}};
  for (const Case& c : cases) {
    for (const ui::KeyChord& key : {create, edit}) {
      SCOPED_TRACE(std::string(c.name) + (key == create ? ", Ctrl+N" : ", F2"));
      TestWindow win(dir.path().string());
      writeFile(bookPath, kTwoGroups);
      win.start(bookPath);
      if (ui::Control* from = c.from(win)) {
        ASSERT_TRUE(win->setFocus(*from));
      }
      ASSERT_TRUE(win->userCommandKey(key));
      ASSERT_TRUE(win.editing());
      const ui::Control* request = win->takeFocusRequest();
      ASSERT_NE(win->focused(), nullptr);
      EXPECT_EQ(win->focused()->name() + (request != nullptr ? " asked for" : " kept"), c.after);
      if (request != nullptr) {
        EXPECT_EQ(request, win->focused());
      }
    }
  }
}

class RecordCommands : public BookTest {};

TEST_F(RecordCommands, ApplyReplacesTheRecordSavesAndComesBackOnTheLastGroup) {
  open(kTwoGroups, "A");
  w->ListBox1.userClick(1);  // a2
  w->tbEdit.userClick();
  w->edNick.userSetText("a2new");
  w->edFamily.userSetText("Новая фамилия");
  // The new group takes a2 out of group A, so the list that comes back after the save holds a1
  // alone, although the record is still in the book.
  w->cbGroup.userType("C");
  w->cbSex.userType("Неизвестно");  // no entry of the list is selected
  w->tbApply.userClick();

  EXPECT_TRUE(w.boxes.errors.empty());
  EXPECT_FALSE(w.editing());
  const Items file = recordsInFile(bookPath);
  ASSERT_EQ(file.size(), 3u);
  // The record keeps its place in the file although its group changed. The sex is saved empty
  // because the typed text matches no entry of the list.
  EXPECT_EQ(file[2],
            "user(groupname=C,nick=a2new,family=Новая фамилия,name=Имя a2,lastname=Отч,sex=,"
            "birthday=1.1.1990,icq=123,adress=Улица\nДом,emails=,phonenumbers=)");
  EXPECT_EQ(recordLinesInFile(bookPath)[0], records(w->phoneBook())[0]);
  EXPECT_EQ(w->cbGroup.items(), (Items{"Все группы", "A", "B", "C"}));
  EXPECT_EQ(w->cbGroup.text(), "A");
  EXPECT_EQ(w->ListBox1.items(), (Items{"a1"}));
  EXPECT_EQ(w->edNick.text(), "a1");
}

TEST_F(RecordCommands, AppliedAddressesAreTheListThenANewTypedOne) {
  struct Case {
    std::string_view name;
    Items items;
    std::string typed;
    std::string emails;
  };
  const Case cases[] = {
      {"list in order, empty items dropped", {"a@x", "", "b@x"}, "", "emails(mail0=a@x,mail1=b@x)"},
      {"typed address appended", {"a@x"}, "c@x", "emails(mail0=a@x,mail1=c@x)"},
      {"typed address already listed", {"a@x", "c@x"}, "c@x", "emails(mail0=a@x,mail1=c@x)"},
      {"typed only", {}, "c@x", "emails(mail0=c@x)"},
      {"none", {}, "", "emails="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow win(dir.path().string());
    std::string mails;
    // The numbering counts empty items too: a@x, an empty one and b@x go in as mail0, mail1 and
    // mail2. The save has to close the gap, which makes b@x mail1.
    for (std::size_t i = 0; i < c.items.size(); ++i)
      mails += el("mail" + std::to_string(i), c.items[i]);
    writeFile(bookPath, bookXml({fullRec("A", "a", "F", mails, "")}));
    win.start(bookPath);
    win->tbEdit.userClick();
    win->cbMail.userType(c.typed);
    win->tbApply.userClick();
    ASSERT_TRUE(win.boxes.errors.empty());
    const Items file = recordsInFile(bookPath);
    ASSERT_EQ(file.size(), 1u);
    // The neighbouring fields are part of the search text, so an extra address at either end of
    // the list would make it fail.
    EXPECT_NE(file[0].find("Дом," + c.emails + ",phonenumbers"), std::string::npos) << file[0];
  }
}

TEST_F(RecordCommands, AppliedNumbersCarryTheirDescriptions) {
  std::string many;
  // phones starts again at 0 on each call, so the file holds 21 pairs, each named phone0 and
  // disc0. They have to be read by their order, and the save numbers them anew, which makes the
  // last one phone20.
  for (int i = 0; i < 21; ++i) many += phones({"n" + std::to_string(i), "d" + std::to_string(i)});
  open(bookXml({fullRec("A", "a", "F", "", many)}));
  w->tbEdit.userClick();
  w->cbTelephone.userPick(20);
  // The text has 22 characters, and the expected descriptions hold its first 20, without the final
  // "р" and "!".
  w->edPhonedesc.userSetText("двадцать первый номер!");
  // The first press comes before the number is typed and the second after it. The added n21 takes
  // the description standing in edPhonedesc, so disc21 repeats disc20.
  w->btnAddphone.userClick();
  w->edTelephone.userSetText("n21");
  w->btnAddphone.userClick();
  w->tbApply.userClick();
  ASSERT_TRUE(w.boxes.errors.empty());
  const std::string saved = recordsInFile(bookPath).at(0);
  EXPECT_NE(saved.find("phone19=n19,disc19=d19,phone20=n20,disc20=двадцать первый номе,"
                       "phone21=n21,disc21=двадцать первый номе)"),
            std::string::npos)
      << saved;
}

TEST_F(RecordCommands, CreateFillsThePlaceholderAndCancelTakesTheBlankAwayAgain) {
  open(kTwoGroups, "B");
  const Items inMemory = records(w->phoneBook());
  const std::string file = readFile(bookPath);
  w->tbCreate.userClick();
  EXPECT_TRUE(w.editing());
  EXPECT_EQ(w->ListBox1.items(), (Items{"b1", "новая запись"}));
  EXPECT_EQ(w->ListBox1.itemIndex(), 1);
  EXPECT_EQ(w->ListBox1.selectedCount(), 1);
  EXPECT_TRUE(w->ListBox1.selected(1));
  EXPECT_EQ(w->edNick.text(), "новая запись");
  EXPECT_EQ(w->edFamily.text(), "");
  EXPECT_EQ(w->cbSex.text(), "Не указан");
  EXPECT_TRUE(w->cbTelephone.items().empty());
  EXPECT_TRUE(w->cbMail.items().empty());
  EXPECT_EQ(w->edPhonedesc.text(), "");
  // The book's three records have the positions 0 to 2, so the blank appended to it is at 3.
  EXPECT_EQ(w->bookState().CurrentRecord, 3);
  EXPECT_EQ(w->bookState().LastRecord, "новая запись");
  // In memory the blank has its group but no nick and no sex; the placeholder and "Не указан"
  // stand in the controls until Apply writes them.
  EXPECT_EQ(records(w->phoneBook()).at(3), "12|B||||||||||,");

  // Input that Cancel has to drop: neither the new group nor the family name may reach the book,
  // the lists or the file.
  w->cbGroup.userType("Черновик");
  w->edFamily.userSetText("Набранная");
  w->tbCancel.userClick();
  EXPECT_FALSE(w.editing());
  EXPECT_EQ(records(w->phoneBook()), inMemory) << "the book is as before the creation";
  EXPECT_EQ(readFile(bookPath), file);
  EXPECT_EQ(w->cbGroup.text(), "B") << "the group chosen before editing";
  EXPECT_EQ(w->ListBox1.items(), (Items{"b1"}));
  EXPECT_EQ(w->edFamily.text(), "Fb1") << "the record shown before is shown again";
  EXPECT_EQ(w->bookState().CurrentRecord, 1);
  EXPECT_TRUE(w.boxes.errors.empty());
}

// Cancel after create leaves the book and the list as they were before the creation:
// the same items, focused and marked as they were, and the record shown before.
TEST_F(RecordCommands, CancelAfterCreateLeavesBookAndListAsBefore) {
  struct Case {
    std::string_view name;
    std::string xml;
    std::function<void(TestWindow&)> before;   // ahead of the creation
    std::function<void(TestWindow&)> between;  // between creation and cancel
    Items listed;
    int focused;
    std::vector<int> marked;
    std::string nick;  // shown afterwards
  };
  const auto none = [](TestWindow&) {};
  const Case cases[] = {
      {"several items marked",
       kTwoGroups,
       [](TestWindow& w) {
         w->ListBox1.userClick(0);
         // The second click adds to the first, so a1 and a2 are both marked and the focus is on
         // a2. Restoring the focused item alone would lose the mark on a1.
         w->ListBox1.userClick(2, {.ctrl = true});
       },
       none,
       {"a1", "b1", "a2"},
       2,
       {0, 2},
       "a2"},
      {"created twice with a cancel between",
       kTwoGroups,
       [](TestWindow& w) {
         w->ListBox1.userClick(1);
         w->tbCreate.userClick();
         w->tbCancel.userClick();
       },
       none,
       {"a1", "b1", "a2"},
       1,
       {1},
       "b1"},
      {"the lists rebuilt while creating",
       kTwoGroups,
       none,
       [](TestWindow& w) { w->Button1.userClick(); },
       {"a1", "b1", "a2"},
       0,
       {0},
       "a1"},
      {"an empty book", bookXml({}), none, none, {}, -1, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow win(dir.path().string());
    writeFile(bookPath, c.xml);
    win.start(bookPath);
    c.before(win);
    // Taken after the preparing step and before the creation, so this is the state that Cancel has
    // to bring back.
    const Items inMemory = records(win->phoneBook());
    win->tbCreate.userClick();
    win->edNick.userSetText("набрано");
    // In one round Button1 rebuilds the lists here while the blank is still in the book, so Cancel
    // cannot rely on the list as it stood at the creation.
    c.between(win);
    win->tbCancel.userClick();
    EXPECT_EQ(records(win->phoneBook()), inMemory);
    EXPECT_EQ(win->ListBox1.items(), c.listed);
    EXPECT_EQ(win->ListBox1.itemIndex(), c.focused);
    std::vector<int> marked;
    for (int i = 0; i < win->ListBox1.itemCount(); ++i)
      if (win->ListBox1.selected(i)) marked.push_back(i);
    EXPECT_EQ(marked, c.marked);
    EXPECT_EQ(win->edNick.text(), c.nick);
    EXPECT_TRUE(win.boxes.errors.empty());

    // What is applied afterwards goes to the record shown, and a later creation is the
    // only new record.
    win->tbCreate.userClick();
    win->edNick.userSetText("новый");
    win->tbApply.userClick();
    const Items file = recordsInFile(bookPath);
    // Exactly one record more: a blank left behind by the cancelled creation would be saved as a
    // second one.
    ASSERT_EQ(file.size(), inMemory.size() + 1);
    EXPECT_NE(file.back().find("nick=новый,"), std::string::npos) << file.back();
  }
}

TEST_F(RecordCommands, DeleteFirstRemembersTheItemAboveTheFocusedOne) {
  struct Case {
    std::string_view name;
    int focused;
    std::string lastRecord;
  };
  // Row 2 remembers b1 from row 1. Row 0 has nothing above it, so a1 itself is remembered.
  const Case cases[] = {
      {"focused in the middle", 2, "b1"},
      {"focused first", 0, "a1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow win(dir.path().string());
    writeFile(bookPath, kTwoGroups);
    win.start(bookPath);
    win->ListBox1.userClick(c.focused);
    // The save fails, so the command stops before the lists are rebuilt and shown again.
    typePath(*win, dir.file("missing/book.xml"));
    win->tbDelete.userClick();
    EXPECT_EQ(win.boxes.errors.size(), 1u);
    EXPECT_EQ(win->bookState().LastRecord, c.lastRecord);
  }
}

TEST_F(RecordCommands, CreateThenApplySavesThePlaceholderNick) {
  open(bookXml({}));
  // The placeholder is saved as an ordinary nick when the user types nothing. The group stays
  // empty because the window shows every group, which is not a group of its own.
  w->tbCreate.userClick();
  w->tbApply.userClick();
  EXPECT_TRUE(w.boxes.errors.empty());
  EXPECT_EQ(recordsInFile(bookPath),
            (Items{"user(groupname=,nick=новая запись,family=,name=,lastname=,"
                   "sex=Не указан,birthday=,icq=,adress=,emails=,phonenumbers=)"}));
  EXPECT_EQ(w->ListBox1.items(), (Items{"новая запись"}));
}

// "Все группы" is the list of every group, not a group: editing from it starts from the
// record's own group, a record created there has none, and the name is stored only when
// the user types it. The lists come back on the group picked last.
TEST_F(RecordCommands, EditingFromAllGroupsKeepsTheRecordsOwnGroup) {
  struct Case {
    std::string_view name;
    std::string lastGroup;
    std::function<void(TestWindow&)> edit;  // from b1 shown, up to the apply
    std::string groupWhileEditing;
    std::string saved;  // the group of the applied record
    // Counted from 0; 3 stands for a created record, which goes behind the three already in the
    // book.
    int at;             // its position in the book
  };
  const auto editB1 = [](TestWindow& w) { w->tbEdit.userClick(); };
  const Case cases[] = {
      {"tbEdit", "Все группы", editB1, "B", "B", 1},
      {"Button8", "Все группы", [](TestWindow& w) { w->Button8.userClick(); }, "B", "B", 1},
      {"a group typed over it", "Все группы",
       [](TestWindow& w) {
         w->tbEdit.userClick();
         w->cbGroup.userType("C");
       },
       "C", "C", 1},
      {"another group picked", "Все группы",
       [](TestWindow& w) {
         w->tbEdit.userClick();
         // Item 0 is "Все группы", so item 1 is A.
         w->cbGroup.userPick(1);
       },
       "A", "A", 1},
      {"the name of every group typed", "Все группы",
       [](TestWindow& w) {
         w->tbEdit.userClick();
         w->cbGroup.userType("Все группы");
       },
       "Все группы", "Все группы", 1},
      {"tbCreate", "Все группы", [](TestWindow& w) { w->tbCreate.userClick(); }, "", "", 3},
      {"tbCreate with a group typed", "Все группы",
       [](TestWindow& w) {
         w->tbCreate.userClick();
         w->cbGroup.userType("Работа");
       },
       "Работа", "Работа", 3},
      {"tbEdit from the group itself", "B", editB1, "B", "B", 1},
      {"tbCreate from a group", "B", [](TestWindow& w) { w->tbCreate.userClick(); }, "B", "B", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow win(dir.path().string());
    writeFile(bookPath, kTwoGroups);
    win.start(bookPath, c.lastGroup);
    // b1 is the sole record of group B, so it is row 0 there but row 1 in the full list.
    win->ListBox1.userClick(c.lastGroup == "B" ? 0 : 1);  // b1
    c.edit(win);
    // Checked before Apply, because the text in this box is what gets saved as the record's group.
    EXPECT_EQ(win->cbGroup.text(), c.groupWhileEditing);
    win->edName.userSetText("Изменено");
    win->tbApply.userClick();
    ASSERT_TRUE(win.boxes.errors.empty());
    const Items file = recordsInFile(bookPath);
    ASSERT_EQ(file.size(), static_cast<std::size_t>(c.at == 3 ? 4 : 3));
    // Searching backwards from position 0 makes this a prefix test, and the comma keeps group B
    // from matching a longer name.
    EXPECT_EQ(file[static_cast<std::size_t>(c.at)].rfind("user(groupname=" + c.saved + ",", 0), 0u)
        << file[static_cast<std::size_t>(c.at)];
    EXPECT_EQ(win->cbGroup.text(), c.lastGroup) << "the lists come back on the last group";
    // In the rounds that start on B no group is added or lost, so the items are "Все группы", A
    // and B, and B is item 2.
    EXPECT_EQ(win->cbGroup.itemIndex(), c.lastGroup == "B" ? 2 : 0);
  }

  // Cancelling goes back to every group.
  open(kTwoGroups);
  w->ListBox1.userClick(1);
  w->tbEdit.userClick();
  w->tbCancel.userClick();
  EXPECT_EQ(w->cbGroup.itemIndex(), 0);
  EXPECT_EQ(w->cbGroup.text(), "Все группы");
}

TEST_F(RecordCommands, DeleteRemovesOnlyTheCurrentRecordAndSaves) {
  open(kTwoGroups);
  w->ListBox1.userClick(2);
  // Ctrl clicks add to the marks, so the three rows are marked and the focus ends on row 1. Delete
  // must take b1 and leave the other marked records alone.
  w->ListBox1.userClick(0, {.ctrl = true});
  w->ListBox1.userClick(1, {.ctrl = true});
  ASSERT_EQ(w->ListBox1.itemIndex(), 1);
  ASSERT_EQ(w->bookState().CurrentRecord, 1);  // focus moved, the shown record is b1
  w->tbDelete.userClick();
  EXPECT_EQ(recordsInFile(bookPath).size(), 2u);
  EXPECT_EQ(w->ListBox1.items(), (Items{"a1", "a2"}));
  // b1 was the last record of group B, so the group leaves the list together with it.
  EXPECT_EQ(w->cbGroup.items(), (Items{"Все группы", "A"}));
  EXPECT_EQ(w->edNick.text(), "a1");
  EXPECT_EQ(w->bookState().LastRecord, "a1");
}

TEST_F(RecordCommands, DeletingTheOnlyRecordWritesAnEmptyBook) {
  open(bookXml({rec("G", "only")}), "G");
  w->tbDelete.userClick();
  EXPECT_TRUE(recordsInFile(bookPath).empty());
  EXPECT_EQ(w->bookState().LastRecord, "only") << "nothing is shown afterwards";
  EXPECT_EQ(w->cbGroup.items(), (Items{"Все группы"}));
  // The remembered group G has lost its only record and is no longer an item, and no other group
  // is chosen in its place.
  EXPECT_EQ(w->cbGroup.itemIndex(), -1);
  EXPECT_EQ(w->edNick.text(), "") << "the fields show no record once none is listed";
  EXPECT_EQ(w->edFamily.text(), "");
  EXPECT_FALSE(w->tbEdit.enabled()) << "there is nothing to edit";

  // A created record, once applied, can be edited again.
  w->tbCreate.userClick();
  w->tbApply.userClick();
  EXPECT_EQ(w->ListBox1.items(), (Items{"новая запись"}));
  EXPECT_TRUE(w->tbEdit.enabled());
}

// What another program keeps in a record after its fields (a contact's UID, say) stays
// through an edit, after the fields the window writes and in its order; a blank record's
// "description" goes as before. Books read through their whole tree keep it as well, and
// so does one whose encoding cannot write the applied record, which goes to UTF-8 whole.
TEST_F(RecordCommands, ApplyKeepsTheChildrenTheWindowShowsNoControlFor) {
  const std::string foreign = R"(<uid>u-1</uid><!--by another program--><x a="1"/>)";
  const std::string full = fullRec("A", "a", "F", el("mail0", "a@x"), phones({"1", "d"}));
  const std::string withDescription = full.substr(0, full.size() - 7) +
                                      el("description", "Описание отсутствует") + foreign +
                                      "</user>";
  const std::string withoutDescription = full.substr(0, full.size() - 7) + foreign + "</user>";
  std::string ascii = "<user>";
  for (const char* name : {"g", "n", "f", "n", "l", "s", "b", "i", "a", "e", "p"})
    ascii += el(name, name);
  ascii += el("uid", "u-2") + "<note>n</note></user>";
  struct Case {
    std::string_view name;
    std::string xml;
    std::string nick;
    std::string kept;  // the bytes the file keeps; empty: not byte for byte
    std::string tail;  // how the applied record ends, as recordsInFile shows it
  };
  const Case cases[] = {
      {"after a description", bookXml({withDescription}), "b", foreign,
       "phonenumbers(phone0=1,disc0=d),uid=u-1,x=)"},
      {"in the description's place", bookXml({withoutDescription}), "b", foreign,
       "phonenumbers(phone0=1,disc0=d),uid=u-1,x=)"},
      {"a book read whole",
       R"(<?xml version="1.0" encoding="ISO-8859-5"?><parent>)" + ascii + "</parent>", "b", "",
       "phonenumbers=,uid=u-2,note=n)"},
      {"a book that goes to UTF-8",
       R"(<?xml version="1.0" encoding="TCVN5712-1"?><parent>)" + ascii + "</parent>", "a\u0300",
       "", "phonenumbers=,uid=u-2,note=n)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow win(dir.path().string());
    writeFile(bookPath, c.xml);
    win.start(bookPath);
    win->tbEdit.userClick();
    win->edNick.userSetText(c.nick);
    win->tbApply.userClick();
    ASSERT_TRUE(win.boxes.errors.empty()) << win.boxes.errors.front();
    const std::string file = readFile(bookPath);
    if (!c.kept.empty()) {
      EXPECT_NE(file.find("</phonenumbers>" + c.kept + "\n  </user>"), std::string::npos) << file;
      EXPECT_EQ(file.find("<description>"), std::string::npos) << file;
    }
    const Items saved = recordsInFile(bookPath);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(saved[0].find(",nick=" + c.nick + ","), std::string::npos) << saved[0];
    EXPECT_TRUE(saved[0].ends_with(c.tail)) << saved[0];
    EXPECT_EQ(recordLinesInFile(bookPath)[0], records(win->phoneBook())[0]);
    // A second edit keeps them again.
    win->tbEdit.userClick();
    win->edFamily.userSetText("G");
    win->tbApply.userClick();
    ASSERT_TRUE(win.boxes.errors.empty());
    EXPECT_TRUE(recordsInFile(bookPath).at(0).ends_with(c.tail));
  }
}

TEST_F(RecordCommands, FailedSaveKeepsTheEditAndTheFile) {
  open(kTwoGroups);
  const std::string before = readFile(bookPath);
  const Items inMemory = records(w->phoneBook());
  // The folder does not exist, so the save fails once the edit is applied, and the record in
  // memory has to be put back.
  typePath(*w, dir.file("missing/book.xml"));
  w->tbEdit.userClick();
  w->edNick.userSetText("changed");
  w->cbGroup.userType("Новая");
  w->tbApply.userClick();
  ASSERT_EQ(w.boxes.errors.size(), 1u);
  EXPECT_TRUE(w.editing()) << "the user may correct and apply again";
  EXPECT_EQ(w->edNick.text(), "changed");
  EXPECT_EQ(readFile(bookPath), before);
  EXPECT_EQ(w->cbGroup.items(), (Items{"Все группы", "A", "B"}));
  EXPECT_EQ(records(w->phoneBook()), inMemory) << "the applied fields are not kept";
}

// With no record listed, no record is shown, and the commands must not act on the one
// that CurrentRecord still designates: Delete does nothing, Edit is not offered, and Apply
// says that there is no record while keeping the mode and the typed text.
TEST_F(RecordCommands, CommandsOnARecordThatIsNotShownDoNothing) {
  // The name has 40 characters. The remembered name is cut to 30, which ends at the comma, so
  // after a rebuild it equals no item and the list stays empty.
  const std::string longGroup = "Группа с очень длинным именем, больше 30";
  const std::string noRecord =
      "Нет записи для сохранения. Создайте запись кнопкой «Создать запись».";
  struct Case {
    std::string_view name;
    std::function<void(TestWindow&)> act;
    bool editing;
    Items messages;
  };
  const Case cases[] = {
      {"tbDelete", [](TestWindow& w) { w->tbDelete.userClick(); }, false, {}},
      {"Button5", [](TestWindow& w) { w->Button5.userClick(); }, false, {}},
      {"tbEdit", [](TestWindow& w) { w->tbEdit.userClick(); }, false, {}},
      {"Button8, typing, tbApply",
       [](TestWindow& w) {
         w->Button8.userClick();
         w->edName.userSetText("набрано");
         w->tbApply.userClick();
       },
       true,
       {noRecord}},
      {"Button8, typing, Button6",
       [](TestWindow& w) {
         w->Button8.userClick();
         w->edName.userSetText("набрано");
         w->Button6.userClick();
       },
       true,
       {noRecord}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow win(dir.path().string());
    writeFile(bookPath, bookXml({rec("A", "a1"), rec(longGroup, "hidden", el("family", "H"))}));
    win.start(bookPath);
    win->cbGroup.userPick(2);
    win->Button1.userClick();  // the remembered group, cut to 30 characters, names no item
    ASSERT_TRUE(win->ListBox1.items().empty());
    // The rounds depend on this: the position is still valid although nothing is listed, so a
    // command that went by CurrentRecord alone would change or delete the hidden record.
    ASSERT_EQ(win->bookState().CurrentRecord, 1);
    EXPECT_EQ(win->edFamily.text(), "") << "nothing of the record shown before stays";
    EXPECT_FALSE(win->tbEdit.enabled());
    const std::string before = readFile(bookPath);
    const Items inMemory = records(win->phoneBook());
    c.act(win);
    EXPECT_EQ(readFile(bookPath), before);
    EXPECT_EQ(records(win->phoneBook()), inMemory);
    EXPECT_EQ(win.editing(), c.editing);
    EXPECT_TRUE(win.boxes.errors.empty());
    EXPECT_EQ(win.boxes.messages, c.messages);
    if (c.editing) {
      EXPECT_EQ(win->edName.text(), "набрано") << "the typed text stays";
    }
  }
}

class DeveloperPanel : public BookTest {};

TEST_F(DeveloperPanel, ButtonsRunTheirSequencesInBothModes) {
  struct Case {
    std::string_view name;
    bool editing;
    std::function<void(TestWindow&)> act;
    // The path is that of the book file, so that a check can set the saved records against those
    // in memory.
    std::function<void(TestWindow&, const std::string& path)> check;
    bool editingAfter;
  };
  const Case cases[] = {
      {"Button1 outside edit mode rebuilds the lists", false,
       [](TestWindow& w) {
         w->Button4.userClick();
         w->Button1.userClick();
       },
       [](TestWindow& w, const std::string&) {
         // The fourth, nameless item is the blank from Button4, which comes into the list with the
         // rebuild.
         EXPECT_EQ(w->ListBox1.items(), (Items{"a1", "b1", "a2", ""}));
       },
       false},
      {"Button1 in edit mode drops the input and stays", true,
       [](TestWindow& w) { w->Button1.userClick(); },
       [](TestWindow& w, const std::string&) {
         EXPECT_EQ(w->edNick.text(), "a1");
         EXPECT_EQ(w->cbGroup.itemIndex(), 0);
       },
       true},
      {"Button4 appends a blank record and nothing else", true,
       [](TestWindow& w) { w->Button4.userClick(); },
       [](TestWindow& w, const std::string& path) {
         // Memory has the blank and the file does not: Button4 neither saves, nor rebuilds the
         // list, nor moves the current record.
         EXPECT_EQ(w->phoneBook().recordCount(), 4u);
         EXPECT_EQ(recordsInFile(path).size(), 3u);
         EXPECT_EQ(w->ListBox1.items(), (Items{"a1", "b1", "a2"}));
         EXPECT_EQ(w->bookState().CurrentRecord, 1);
         EXPECT_EQ(w->edNick.text(), "typed");
       },
       true},
      {"Button5 in edit mode deletes the current record and stays", true,
       [](TestWindow& w) { w->Button5.userClick(); },
       [](TestWindow& w, const std::string& path) {
         EXPECT_EQ(recordsInFile(path).size(), 2u);
         EXPECT_EQ(w->ListBox1.items(), (Items{"a1", "a2"}));
         EXPECT_EQ(w->edNick.text(), "a1");
       },
       true},
      {"Button5 outside edit mode deletes the current record", false,
       [](TestWindow& w) { w->Button5.userClick(); },
       [](TestWindow& w, const std::string& path) {
         EXPECT_EQ(recordsInFile(path).size(), 2u);
         EXPECT_EQ(w->ListBox1.items(), (Items{"a1", "a2"}));
       },
       false},
      {"Button6 applies and shows the first record", true,
       [](TestWindow& w) { w->Button6.userClick(); },
       [](TestWindow& w, const std::string& path) {
         // Index 1 is where b1 stood; the applied record keeps that place in the file and in the
         // list.
         EXPECT_NE(recordsInFile(path).at(1).find("nick=typed"), std::string::npos);
         EXPECT_EQ(w->ListBox1.items(), (Items{"a1", "typed", "a2"}));
         EXPECT_EQ(w->edNick.text(), "a1");
       },
       false},
      {"Button7 cancels", true, [](TestWindow& w) { w->Button7.userClick(); },
       [](TestWindow& w, const std::string&) { EXPECT_EQ(w->edNick.text(), "b1"); }, false},
      {"Button8 in edit mode changes nothing", true, [](TestWindow& w) { w->Button8.userClick(); },
       [](TestWindow& w, const std::string&) { EXPECT_EQ(w->edNick.text(), "typed"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow win(dir.path().string());
    writeFile(bookPath, kTwoGroups);
    win.start(bookPath);
    // b1 is chosen, not the first record, so that a jump back to a1 can be told from staying put.
    win->ListBox1.userClick(1);
    if (c.editing) {
      win->tbEdit.userClick();
      win->edNick.userSetText("typed");
    }
    c.act(win);
    c.check(win, bookPath);
    EXPECT_EQ(win.editing(), c.editingAfter);
    EXPECT_TRUE(win.boxes.errors.empty());
  }
}

// A rebuild while editing chooses the remembered group anew; Cancel comes back to that
// choice, not to the item that stood at the old place before the rebuild.
TEST_F(DeveloperPanel, CancelAfterARebuildInEditModeComesBackToTheRebuiltChoice) {
  open(bookXml({rec("A", "a1"), rec("B", "b1"), rec("B", "b2")}));
  w->cbGroup.userPick(1);
  ASSERT_EQ(w->edNick.text(), "a1");
  w->tbEdit.userClick();
  w->Button5.userClick();  // the only record of "A" goes, and the group with it
  ASSERT_EQ(w->cbGroup.items(), (Items{"Все группы", "B"}));
  ASSERT_EQ(w->cbGroup.itemIndex(), -1) << "the remembered group names no item now";
  w->tbCancel.userClick();
  // Item 1 was A before the deletion and is B now, so going back to the old index would choose a
  // group the user had not picked.
  EXPECT_EQ(w->cbGroup.itemIndex(), -1);
  EXPECT_NE(w->cbGroup.text(), "B");
  EXPECT_TRUE(w->ListBox1.items().empty());
}

TEST_F(DeveloperPanel, Button2OpensNewXmlAndLaterCommandsFindNoRecord) {
  open(kTwoGroups);
  const std::string newBook = (fs::current_path() / "newXML.xml").string();
  w->Button2.userClick();
  EXPECT_EQ(w->edFilepath.text(), newBook);
  EXPECT_TRUE(recordsInFile(newBook).empty());
  EXPECT_EQ(w->ListBox1.items(), (Items{"a1", "b1", "a2"})) << "the lists are not rebuilt";
  EXPECT_EQ(w->bookState().CurrentRecord, -1);

  const std::string oldBook = readFile(bookPath);
  // The list still shows the old book while the position is -1, so Delete and Apply each report an
  // error. The tbEdit between them reports none and turns the mode on.
  w->tbDelete.userClick();
  w->tbEdit.userClick();
  w->tbApply.userClick();
  EXPECT_EQ(w.boxes.errors,
            (Items{"There is no record at position -1", "There is no record at position -1"}));
  EXPECT_TRUE(w.editing());
  EXPECT_EQ(readFile(bookPath), oldBook);
  EXPECT_TRUE(recordsInFile(newBook).empty());

  // Once a create has added a record, the new book takes it.
  w->tbCancel.userClick();
  w->tbCreate.userClick();
  w->edNick.userSetText("в новой книге");
  w->tbApply.userClick();
  // The one record is the created one: the failed Apply left nothing in memory that this save
  // would write as well.
  EXPECT_EQ(recordsInFile(newBook).size(), 1u);
  EXPECT_EQ(readFile(bookPath), oldBook);
}

}  // namespace
}  // namespace booktest
