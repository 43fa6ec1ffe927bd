/*
 * Pins down how the controls behave without a real window: which writes and actions raise events,
 * what state they leave, what an observer hears, and what remains after a handler fails. Methods
 * beginning with "set" stand for the program's writes and those beginning with "user" for a
 * person's actions; the two follow different rules, so many rows come in pairs. Table rows run on
 * controls built anew, act once through a function pointer, and are then compared with an expected
 * log, state or list of errors. Handlers and observers only record, apart from those that fail on
 * purpose.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/failure.h"
#include "ui/form1.h"

namespace {

// A handful of controls on a bare window, each event logged with the state the handler
// sees when it runs. All controls sit in `holder`, so a row can disable or hide them whole.
struct Panel {
  // The order of these members matters: form is given dialogs, holder is given form, and the
  // controls are given both. Destruction runs the other way, so the controls go before the form
  // and the form before its dialogs.
  ui::RecordingDialogs dialogs;
  ui::Form form{"Panel", dialogs};
  ui::GroupBox holder{form, nullptr, "holder"};
  ui::Edit edit{form, &holder, "edit"};
  ui::Memo memo{form, &holder, "memo"};
  ui::ComboBox combo{form, &holder, "combo"};
  ui::ComboBox pick{form, &holder, "pick"};
  ui::ListBox list{form, &holder, "list"};
  ui::CheckBox check{form, &holder, "check"};
  ui::RadioGroup radio{form, &holder, "radio"};
  ui::Button button{form, &holder, "button"};
  std::vector<std::string> log;

  // Starting values are written before any handler is attached, so each row begins with an empty
  // log. With the handlers attached first, the log would already hold "edit.OnChange:old".
  Panel() {
    edit.setText("old");
    memo.setText("Адрес");
    for (auto* c : {&combo, &pick}) {
      c->addItem("a");
      c->addItem("b");
    }
    // The two combo boxes hold the same items but differ in style: pick accepts only its items and
    // starts on "a", while combo stays editable and starts with nothing chosen.
    pick.setStyle(ui::ComboStyle::DropDownList);
    pick.setItemIndex(0);
    for (auto item : {"x", "y", "z"}) list.addItem(item);
    // The rows with Shift and Ctrl need a list that can hold several marks at once.
    list.setMultiSelect(true);
    radio.addItem("first");
    radio.addItem("second");

    // The handlers capture this, so a Panel must stay where it was built. Each reads the control
    // while the event runs, which shows that the new value is already in place by then.
    edit.OnChange = [this](ui::Component&) { log.push_back("edit.OnChange:" + edit.text()); };
    // "#" is swallowed, "~" becomes "-", "!" fails, as a key handler may do.
    edit.OnKeyPress = [this](ui::Component&, std::string& key) {
      log.push_back("edit.OnKeyPress:" + key);
      if (key == "#") key.clear();
      if (key == "~") key = "-";
      if (key == "!") throw text::Failure("Invalid key");
    };
    memo.OnChange = [this](ui::Component&) { log.push_back("memo.OnChange:" + memo.text()); };
    combo.OnChange = [this](ui::Component&) { log.push_back("combo.OnChange:" + combo.text()); };
    pick.OnChange = [this](ui::Component&) { log.push_back("pick.OnChange:" + pick.text()); };
    list.OnClick = [this](ui::Component&) {
      log.push_back("list.OnClick:" + std::to_string(list.itemIndex()));
    };
    check.OnClick = [this](ui::Component&) {
      log.push_back(std::string("check.OnClick:") + (check.checked() ? "1" : "0"));
    };
    radio.OnClick = [this](ui::Component&) {
      log.push_back("radio.OnClick:" + std::to_string(radio.itemIndex()));
    };
    button.OnClick = [this](ui::Component&) { log.push_back("button.OnClick"); };
  }

  // Gives text, index and count together, since the text need not belong to an item: after typing
  // "c" this reads "'c' [-1] of 2".
  static std::string describe(const ui::ComboBox& c) {
    return "'" + c.text() + "' [" + std::to_string(c.itemIndex()) + "] of " +
           std::to_string(c.itemCount());
  }
  // Focus and marks are independent in a list box, so both are reported. "focus 2, selected 0"
  // means the third item has the focus while only the first is marked; with no marks the text ends
  // at "selected".
  std::string listSummary() const {
    std::string out = "focus " + std::to_string(list.itemIndex()) + ", selected";
    for (int i = 0; i < list.itemCount(); ++i)
      if (list.selected(i)) out += " " + std::to_string(i);
    return out;
  }
};

// Which writes raise which events, and which raise none. Program writes and user actions
// side by side: the logic relies on exactly these.
TEST(Controls, WritesRaiseOnlyTheirEvents) {
  // The log and the errors are compared for every row, so a row that names no errors demands that
  // none was shown. Only the state is optional: without a state function it is not looked at.
  struct Case {
    std::string_view name;
    void (*act)(Panel&);
    std::vector<std::string> events;
    std::string (*state)(const Panel&) = nullptr;
    std::string_view expectedState = "";
    std::vector<std::string> errors = {};
  };
  // These capture nothing, so they convert to the plain function pointer a row holds. A lambda
  // with a capture would not compile there, which keeps a row from depending on anything but its
  // own Panel.
  const auto editText = [](const Panel& p) { return p.edit.text(); };
  const auto comboState = [](const Panel& p) { return Panel::describe(p.combo); };
  const auto pickState = [](const Panel& p) { return Panel::describe(p.pick); };
  const auto listState = [](const Panel& p) { return p.listSummary(); };
  const auto radioState = [](const Panel& p) { return std::to_string(p.radio.itemIndex()); };

  const Case cases[] = {
      // Edit and memo.
      {"edit text write raises OnChange before it returns",
       [](Panel& p) {
         p.edit.setText("new");
         // This entry marks the moment the write came back. Standing after the OnChange entry, it
         // proves that the event runs inside setText and is not queued for later.
         p.log.push_back("returned");
       },
       {"edit.OnChange:new", "returned"},
       editText,
       "new"},
      {"edit write of the same text does nothing", [](Panel& p) { p.edit.setText("old"); }, {}},
      {"memo text write raises OnChange",
       [](Panel& p) { p.memo.setText("строка 1\nстрока 2"); },
       {"memo.OnChange:строка 1\nстрока 2"}},
      {"typing raises key press then change per character",
       [](Panel& p) { p.edit.userType("аб"); },
       {"edit.OnKeyPress:а", "edit.OnChange:oldа", "edit.OnKeyPress:б", "edit.OnChange:oldаб"},
       editText,
       "oldаб"},
      {"read-only edit refuses typing",
       [](Panel& p) {
         // The two actions differ in what they report: userType still raises the key press
         // although the text stays, while userSetText raises nothing. One log entry for the two
         // calls shows both.
         p.edit.setReadOnly(true);
         p.edit.userType("x");
         p.edit.userSetText("replaced");
       },
       {"edit.OnKeyPress:x"},
       editText,
       "old"},
      {"read-only edit still takes a program write",
       [](Panel& p) {
         p.edit.setReadOnly(true);
         p.edit.setText("new");
       },
       {"edit.OnChange:new"}},
      {"a key press gives back the character to type and types nothing itself",
       [](Panel& p) {
         // The returned string is what the caller should type after the handler has had its say:
         // "x" and "ё" come back unchanged, "#" comes back empty and "~" as "-". The edit still
         // reads "old", because putting the character in is left to the caller.
         for (auto key : {"x", "#", "~", "ё"}) p.log.push_back("typed:" + p.edit.userKeyPress(key));
       },
       {"edit.OnKeyPress:x", "typed:x", "edit.OnKeyPress:#", "typed:", "edit.OnKeyPress:~",
        "typed:-", "edit.OnKeyPress:ё", "typed:ё"},
       editText,
       "old"},
      {"a failing key press handler swallows the key and is shown",
       [](Panel& p) { p.log.push_back("typed:" + p.edit.userKeyPress("!")); },
       {"edit.OnKeyPress:!", "typed:"},
       editText,
       "old",
       {"Invalid key"}},
      {"read-only edit still reports a key press",
       [](Panel& p) {
         p.edit.setReadOnly(true);
         p.log.push_back("typed:" + p.edit.userKeyPress("x"));
       },
       {"edit.OnKeyPress:x", "typed:x"}},
      {"disabled edit reports no key press",
       [](Panel& p) {
         // The holder is disabled and the edit itself is not touched, so the row shows that a
         // parent's state counts for the controls inside it. Unlike a read-only edit, a disabled
         // one does not even run its key handler.
         p.holder.setEnabled(false);
         p.log.push_back("typed:" + p.edit.userKeyPress("x"));
       },
       {"typed:"}},
      {"typing goes on after a key whose handler failed",
       [](Panel& p) { p.edit.userType("a!#~b"); },
       {"edit.OnKeyPress:a", "edit.OnChange:olda", "edit.OnKeyPress:!", "edit.OnKeyPress:#",
        "edit.OnKeyPress:~", "edit.OnChange:olda-", "edit.OnKeyPress:b", "edit.OnChange:olda-b"},
       editText,
       "olda-b",
       {"Invalid key"}},
      {"disabled edit takes no typing",
       [](Panel& p) {
         p.holder.setEnabled(false);
         p.edit.userType("x");
         p.edit.userSetText("replaced");
       },
       {},
       editText,
       "old"},
      {"hidden edit takes no typing",
       [](Panel& p) {
         // Here the edit itself is hidden, not its holder; the check box row further down covers a
         // hidden parent.
         p.edit.setVisible(false);
         p.edit.userType("x");
       },
       {},
       editText,
       "old"},

      // Combo box.
      {"combo item index write raises nothing",
       [](Panel& p) { p.combo.setItemIndex(1); },
       {},
       comboState,
       "'b' [1] of 2"},
      {"combo text write raises nothing",
       [](Panel& p) { p.combo.setText("typed"); },
       {},
       comboState,
       "'typed' [-1] of 2"},
      {"pick-only combo ignores a written text",
       [](Panel& p) { p.pick.setText("typed"); },
       {},
       pickState,
       "'a' [0] of 2"},
      {"combo clear empties list and text",
       [](Panel& p) {
         // The typed text belongs to no item, so this shows that clear drops it along with the
         // list.
         p.combo.setText("typed");
         p.combo.clear();
       },
       {},
       comboState,
       "'' [-1] of 0"},
      {"combo whole text ends every item with a line break",
       [](Panel&) {},
       {},
       [](const Panel& p) { return p.combo.itemsText(); },
       "a\nb\n"},
      {"style switch keeps items and chosen item",
       [](Panel& p) {
         p.combo.setItemIndex(1);
         // The choice has to survive both switches, there and back, and neither may raise
         // OnChange.
         p.combo.setStyle(ui::ComboStyle::DropDownList);
         p.combo.setStyle(ui::ComboStyle::DropDown);
       },
       {},
       comboState,
       "'b' [1] of 2"},
      {"pick-only to editable keeps the chosen item",
       [](Panel& p) { p.pick.setStyle(ui::ComboStyle::DropDown); },
       {},
       pickState,
       "'a' [0] of 2"},
      {"user pick raises OnChange",
       [](Panel& p) { p.pick.userPick(1); },
       {"pick.OnChange:b"},
       pickState,
       "'b' [1] of 2"},
      {"typing in an editable combo raises OnChange",
       [](Panel& p) { p.combo.userType("c"); },
       {"combo.OnChange:c"},
       comboState,
       "'c' [-1] of 2"},
      {"typing in a pick-only combo does nothing",
       [](Panel& p) { p.pick.userType("c"); },
       {},
       pickState,
       "'a' [0] of 2"},

      // List box.
      {"list writes raise no click",
       [](Panel& p) {
         // The two writes touch different things: setItemIndex moves the focus and marks nothing,
         // setSelected marks an item and leaves the focus. Hence the focus on 2 with only 0
         // selected.
         p.list.setItemIndex(2);
         p.list.setSelected(0, true);
       },
       {},
       listState,
       "focus 2, selected 0"},
      {"clearing the selection keeps the focus",
       [](Panel& p) {
         p.list.setItemIndex(1);
         p.list.setSelected(1, true);
         p.list.clearSelection();
       },
       {},
       listState,
       "focus 1, selected"},
      {"user click focuses, selects and raises OnClick",
       [](Panel& p) { p.list.userClick(1); },
       {"list.OnClick:1"},
       listState,
       "focus 1, selected 1"},
      {"keyboard move with Shift extends the selection",
       [](Panel& p) {
         p.list.userClick(0);
         // The click on 0 sets the anchor, and the move marks everything from there to 2. It
         // raises a single OnClick for the item reached, not one for each item marked.
         p.list.userMoveTo(2, {.shift = true});
       },
       {"list.OnClick:0", "list.OnClick:2"},
       listState,
       "focus 2, selected 0 1 2"},
      {"Shift extensions keep the item they started from",
       [](Panel& p) {
         // The anchor stays at 2 throughout. The moves mark 1 to 2 and then 0 to 2, and the last
         // click measures from 2 again, leaving 1 and 2 and dropping 0. An anchor that followed
         // the focus would give 0 and 1 instead.
         p.list.userClick(2);
         p.list.userMoveTo(1, {.shift = true});
         p.list.userMoveTo(0, {.shift = true});
         p.list.userClick(1, {.shift = true});
       },
       {"list.OnClick:2", "list.OnClick:1", "list.OnClick:0", "list.OnClick:1"},
       listState,
       "focus 1, selected 1 2"},
      {"Ctrl click adds one item",
       [](Panel& p) {
         p.list.userClick(0);
         // With Ctrl the earlier mark on 0 is kept and item 1 between them stays unmarked, where
         // Shift would have marked the whole range.
         p.list.userClick(2, {.ctrl = true});
       },
       {"list.OnClick:0", "list.OnClick:2"},
       listState,
       "focus 2, selected 0 2"},
      {"list items replaced at once raise no click and drop focus and selection",
       [](Panel& p) {
         // The click gives the list a focus and a mark to lose, and accounts for the only event in
         // the log.
         p.list.userClick(1);
         const std::string_view items[] = {"a", "b"};
         p.list.setItems(items);
       },
       {"list.OnClick:1"},
       listState,
       "focus -1, selected"},
      {"disabled list takes no click",
       [](Panel& p) {
         p.list.setEnabled(false);
         p.list.userClick(1);
       },
       {},
       listState,
       "focus -1, selected"},

      // Check box.
      {"check write of a new value raises OnClick",
       [](Panel& p) { p.check.setChecked(true); },
       {"check.OnClick:1"}},
      {"check write of the current value raises nothing",
       [](Panel& p) { p.check.setChecked(false); },
       {}},
      {"two user clicks tick and untick",
       [](Panel& p) {
         p.check.userClick();
         p.check.userClick();
       },
       {"check.OnClick:1", "check.OnClick:0"}},
      {"hidden check box takes no click",
       [](Panel& p) {
         p.holder.setVisible(false);
         p.check.userClick();
       },
       {}},

      // Radio group.
      {"radio index beyond the items selects the last",
       [](Panel& p) { p.radio.setItemIndex(5); },
       {"radio.OnClick:1"},
       radioState,
       "1"},
      {"radio index -1 deselects without a click",
       [](Panel& p) {
         // The first write provides a selection to take away and is the one that raises the event;
         // the write of -1 adds nothing to the log.
         p.radio.setItemIndex(0);
         p.radio.setItemIndex(-1);
       },
       {"radio.OnClick:0"},
       radioState,
       "-1"},
      {"radio index below -1 counts as -1",
       [](Panel& p) {
         p.radio.setItemIndex(1);
         // Indexes are limited at both ends: -7 is raised to -1 here, as 5 is lowered to 1 in a
         // group of two items.
         p.radio.setItemIndex(-7);
       },
       {"radio.OnClick:1"},
       radioState,
       "-1"},
      {"radio write of the current index raises nothing",
       [](Panel& p) {
         p.radio.setItemIndex(1);
         // Clearing the log leaves only what follows. The limit is applied before the comparison
         // with the current index, so 9 becomes 1, equals what is already selected, and raises
         // nothing.
         p.log.clear();
         p.radio.setItemIndex(1);
         p.radio.setItemIndex(9);
       },
       {},
       radioState,
       "1"},
      {"radio item text keeps the selection",
       [](Panel& p) {
         p.radio.setItemIndex(1);
         // The selecting write above raised a click; without this the log would not be empty, and
         // the row could not tell that a new item text raises none.
         p.log.clear();
         p.radio.setItemText(1, "второй");
       },
       {},
       [](const Panel& p) {
         return p.radio.items()[1] + " " + std::to_string(p.radio.itemIndex());
       },
       "второй 1"},
      {"user pick of a radio item raises OnClick",
       [](Panel& p) { p.radio.userPick(0); },
       {"radio.OnClick:0"},
       radioState,
       "0"},

      // Button.
      {"button click raises OnClick", [](Panel& p) { p.button.userClick(); }, {"button.OnClick"}},
      {"disabled button takes no click",
       [](Panel& p) {
         p.button.setEnabled(false);
         p.button.userClick();
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Panel for each row keeps one row's changes out of the next, so rows can be added or
    // moved freely.
    Panel p;
    c.act(p);
    EXPECT_EQ(p.log, c.events);
    if (c.state != nullptr) {
      EXPECT_EQ(c.state(p), c.expectedState);
    }
    EXPECT_EQ(p.dialogs.errors, c.errors);
  }
}

// A write of the value a control already holds tells the view nothing either.
TEST(Controls, EqualWritesSendTheViewNoNotice) {
  struct Notices final : ui::FormObserver {
    void changed(ui::Component& c, ui::Prop) noexcept override { names.push_back(c.name()); }
    std::vector<std::string> names;
  };
  struct Case {
    std::string_view name;
    // The tree and the label are passed beside the Panel because they exist only in this test.
    void (*act)(Panel&, ui::TreeView&, ui::Label&);
  };
  const Case cases[] = {
      {"text", [](Panel& p, ui::TreeView&, ui::Label&) { p.edit.setText("old"); }},
      {"caption", [](Panel&, ui::TreeView&, ui::Label& l) { l.setCaption("caption"); }},
      {"look", [](Panel&, ui::TreeView&, ui::Label& l) { l.setLook(l.look()); }},
      {"bounds", [](Panel& p, ui::TreeView&, ui::Label&) { p.edit.setBounds(p.edit.bounds()); }},
      {"enabled and visible",
       [](Panel& p, ui::TreeView&, ui::Label&) {
         p.edit.setEnabled(true);
         p.edit.setVisible(true);
       }},
      {"combo item", [](Panel& p, ui::TreeView&, ui::Label&) { p.pick.setItemIndex(0); }},
      {"radio item", [](Panel& p, ui::TreeView&, ui::Label&) { p.radio.setItemIndex(-1); }},
      {"check mark", [](Panel& p, ui::TreeView&, ui::Label&) { p.check.setChecked(false); }},
      {"a tree opened already", [](Panel&, ui::TreeView& t, ui::Label&) { t.fullExpand(); }},
      {"a node opened already",
       [](Panel&, ui::TreeView& t, ui::Label&) { t.setExpanded(1, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel p;
    ui::TreeView tree{p.form, &p.holder, "tree"};
    tree.addNode("top", 0);
    tree.addNode("child", 1);
    tree.fullExpand();
    ui::Label label{p.form, &p.holder, "label"};
    label.setCaption("caption");
    label.setLook({.fontPx = 19, .bold = true});
    Notices notices;
    // The observer is attached only after every control holds its value and the tree is opened, so
    // the notices from setting up are not counted. Each row then writes a value that already
    // stands, and one notice is enough to fail it.
    p.form.setObserver(&notices);
    c.act(p, tree, label);
    EXPECT_EQ(notices.names, std::vector<std::string>{});
    EXPECT_EQ(p.log, std::vector<std::string>{});
  }
}

// Replacing a list box's items at once leaves it as emptying it and adding each item would,
// reusing the strings it holds; the view hears one notice, and none when nothing changed.
TEST(Controls, ListItemsSetAtOnceAsEmptiedAndRefilled) {
  // Records the kind of change and not the control, because only one list changes while this
  // observer listens.
  struct Notices final : ui::FormObserver {
    void changed(ui::Component&, ui::Prop what) noexcept override { props.push_back(what); }
    std::vector<ui::Prop> props;
  };
  using Views = std::vector<std::string_view>;
  struct Case {
    std::string_view name;
    Views before;
    Views after;
  };
  const std::string longText(40, 'x');  // held outside the string itself
  const Case cases[] = {
      {"shorter", {"a", "b", "c"}, {"b"}},
      {"longer, with texts longer than those they replace", {"a"}, {longText, "Ёлка", "", "a"}},
      {"emptied", {"a", "b"}, {}},
      {"filled from empty", {}, {"Все группы"}},
      {"empty to empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::RecordingDialogs dialogs;
    ui::Form form{"Lists", dialogs};
    // bulk is refilled with the one call under test; single goes through clear and addItem and
    // serves as the reference for the resulting items.
    ui::ListBox bulk{form, nullptr, "bulk"};
    ui::ListBox single{form, nullptr, "single"};
    int clicks = 0;
    bulk.OnClick = [&](ui::Component&) { ++clicks; };
    for (ui::ListBox* l : {&bulk, &single}) {
      for (std::string_view item : c.before) l->addItem(item);
      // Focus and a mark are set so that the replacement has something to drop. Rows that start
      // empty have no item 0 to give them to.
      if (l->itemCount() > 0) {
        l->setItemIndex(0);
        l->setSelected(0, true);
      }
    }
    Notices notices;
    // The observer listens to setItems alone; it is detached before single is refilled, whose
    // several steps would add notices of their own.
    form.setObserver(&notices);
    bulk.setItems(c.after);
    form.setObserver(nullptr);
    single.clear();
    for (std::string_view item : c.after) single.addItem(item);

    EXPECT_EQ(bulk.items(), single.items());
    EXPECT_EQ(bulk.itemIndex(), -1);
    EXPECT_EQ(bulk.selectedCount(), 0);
    for (int i = 0; i < bulk.itemCount(); ++i) EXPECT_FALSE(bulk.selected(i));
    // Only the row that goes from empty to empty expects silence. All others expect exactly one
    // Items notice, even though focus and marks may have been dropped as well.
    const bool anything = !c.before.empty() || !c.after.empty();
    EXPECT_EQ(notices.props,
              anything ? std::vector<ui::Prop>{ui::Prop::Items} : std::vector<ui::Prop>{});
    EXPECT_EQ(clicks, 0);
    // A click after the replacement reaches the new items, the anchor included.
    if (bulk.itemCount() > 1) {
      // Marking several items is switched on because an anchor matters only then. A leftover
      // anchor at 0 would make this Shift click mark 0 and 1, a count of 2. Only the longer row
      // leaves enough items to get here.
      bulk.setMultiSelect(true);
      bulk.userClick(1, {.shift = true});
      EXPECT_EQ(bulk.selectedCount(), 1) << "a Shift click with no anchor marks one item";
    }
  }
}

// However the items were last changed, every way of reading them gives the items as they
// stand, also after they were read as a whole before the change.
TEST(Controls, ListItemsReadAfterEachChange) {
  ui::RecordingDialogs dialogs;
  ui::Form form{"Lists", dialogs};
  ui::ListBox list{form, nullptr, "list"};
  using Items = std::vector<std::string>;
  // Reads the list in every way it offers: as a whole, by count, and item by item as a string and
  // as a view. Calling it after each change also means that every change follows a read of the
  // whole.
  const auto check = [&](const Items& expected) {
    EXPECT_EQ(list.items(), expected);
    // A wrong count ends this check before the loop, which would otherwise index past the end of
    // expected. It leaves only the lambda, so the steps after it still run.
    ASSERT_EQ(list.itemCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < list.itemCount(); ++i) {
      EXPECT_EQ(list.item(i), expected[static_cast<std::size_t>(i)]);
      EXPECT_EQ(list.itemView(i), expected[static_cast<std::size_t>(i)]);
    }
  };
  check({});
  list.addItem("Ёлка");
  check({"Ёлка"});
  // An empty string is an item like any other and must still be counted.
  list.addItem("");
  list.addItem("b");
  check({"Ёлка", "", "b"});
  const std::vector<std::string_view> replaced = {"x", "yy"};
  list.setItems(replaced);
  check({"x", "yy"});
  // Adding after a replacement must continue from the two new items and not from the three that
  // stood before.
  list.addItem("z");
  check({"x", "yy", "z"});
  list.clear();
  check({});
  // Reading a view from an empty list has to fail with the program's own exception, which the
  // failure boundary can show as text.
  EXPECT_THROW((void)list.itemView(0), text::Failure);
}

// The marks of a list box read as runs of neighbouring items, first and last of each.
TEST(Controls, ListMarksReadAsRuns) {
  using Runs = std::vector<std::pair<int, int>>;
  struct Case {
    std::string_view name;
    std::vector<int> marked;
    Runs runs;
  };
  // Both ends of a run belong to it, so a lone mark on 3 reads as {3, 3}. Marks on 0, 1, 3 and 5
  // give three runs, since 2 and 4 break them. Rows touching 0 and 5 check that runs at either
  // edge of the six items are opened and closed.
  const Case cases[] = {
      {"none", {}, {}},
      {"the first alone", {0}, {{0, 0}}},
      {"the last alone", {5}, {{5, 5}}},
      {"all", {0, 1, 2, 3, 4, 5}, {{0, 5}}},
      {"two runs and a single one", {0, 1, 3, 5}, {{0, 1}, {3, 3}, {5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::RecordingDialogs dialogs;
    ui::Form form{"Lists", dialogs};
    ui::ListBox list{form, nullptr, "list"};
    for (const char* item : {"a", "b", "c", "d", "e", "f"}) list.addItem(item);
    // The marks are made one by one, so each write has to keep those made before it.
    for (int i : c.marked) list.setSelected(i, true);
    EXPECT_EQ(list.selectedRuns(), c.runs);
  }
}

// A window whose handlers do one step and then fail, as a handler does when a write fails.
class FailingWindow : public ui::TForm1 {
 public:
  // Puts its own handlers on the controls of the form, so the failures come from ordinary user
  // clicks and pass through the same boundary as in the program.
  explicit FailingWindow(ui::Dialogs& dialogs) : TForm1(dialogs) {
    tbEdit.OnClick = [this](ui::Component&) {
      edName.setText("первый шаг");
      throw text::Failure("Unable to write to /opt/phonebook/config.ini");
    };
    chOntop.OnClick = [](ui::Component&) {
      throw text::Failure("Unable to write to /opt/phonebook/config.ini");
    };
    ListBox1.OnClick = [this](ui::Component&) {
      edNick.setText(ListBox1.item(ListBox1.itemIndex()));
      // With one item in the list, a click on 0 asks for item 5. The nick is already written by
      // then, but item() throws before setText is called, so edName keeps the text it had.
      edName.setText(ListBox1.item(ListBox1.itemIndex() + 5));
    };
    // This handler never fails; its count shows whether the window still takes actions after
    // another handler has.
    Button8.OnClick = [this](ui::Component&) { ++button8Clicks; };
  }
  int button8Clicks = 0;
};

// The failure boundary: the handler ends where it failed, steps already done stay done,
// the failure's own text is shown, and the window goes on taking actions.
TEST(FailureBoundary, StepsStayDoneAndTheTextIsShown) {
  struct Case {
    std::string_view name;
    void (*act)(FailingWindow&);
    std::string_view error;
    std::string (*state)(const FailingWindow&);
    std::string_view expectedState;
  };
  const Case cases[] = {
      {"tool button handler fails after its first step",
       [](FailingWindow& w) { w.tbEdit.userClick(); },
       "Unable to write to /opt/phonebook/config.ini",
       [](const FailingWindow& w) { return w.edName.text(); }, "первый шаг"},
      {"check box keeps its new state when its handler fails",
       [](FailingWindow& w) {
         w.PageControl1.userSelectPage(2);
         w.chOntop.userClick();
       },
       "Unable to write to /opt/phonebook/config.ini",
       [](const FailingWindow& w) {
         // The mark changes before OnClick runs, and a failing handler does not take it back.
         return std::string(w.chOntop.checked() ? "ticked" : "unticked");
       },
       "ticked"},
      {"a control's own failure inside a handler",
       [](FailingWindow& w) {
         w.ListBox1.addItem("Kolya");
         w.ListBox1.userClick(0);
       },
       "List index out of bounds (5)",
       [](const FailingWindow& w) { return w.edNick.text() + " / " + w.edName.text(); },
       "Kolya / Имя"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::RecordingDialogs dialogs;
    FailingWindow window(dialogs);
    // Nothing here catches an exception, so the failure has to be handled inside the user action;
    // one that escaped would fail the test at this call.
    c.act(window);
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{std::string(c.error)});
    EXPECT_EQ(c.state(window), c.expectedState);
    // A click on another button after the failure must reach its handler once and add no second
    // error. The failure belongs among the errors, so the list of ordinary messages stays empty.
    window.Button8.userClick();
    EXPECT_EQ(window.button8Clicks, 1);
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());
  }
}

}  // namespace
