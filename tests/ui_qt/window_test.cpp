/*
 * Drives a real Qt window built over a form model and checks that the two stay in step: input sent
 * to widgets has to arrive in the model and its handlers, and model writes have to show in the
 * widgets without returning as user input. CountingForm records the events, and WindowTest shows
 * and activates a window over a fresh form for each test. Tests that write to the model call
 * syncPending or turn the event loop before they look at a widget, because the view catches up
 * later than the write. The page tests at the end build their own windows so that they control
 * what is reached first, and the dialog tests run blocking modal boxes that a timer closes from
 * inside.
 */
#include "ui/qt/window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ui_qt/type_text.h"
#include "ui/form1.h"
#include "ui/qt/control_view.h"
#include "ui/qt/qt_dialogs.h"

namespace {

// The window with events that only count what reaches them.
class CountingForm final : public ui::TForm1 {
 public:
  // The handlers are assigned once TForm1 is fully built, so nothing raised during its
  // construction is counted, and a handler already set on one of these events is replaced. The
  // lambdas hold this, so the form has to stay at one address.
  explicit CountingForm(ui::Dialogs& dialogs) : TForm1(dialogs) {
    cbGroup.OnChange = [this](ui::Component&) { ++groupChanges; };
    ListBox1.OnClick = [this](ui::Component&) { ++listClicks; };
    Button1.OnClick = [this](ui::Component&) { ++button1Clicks; };
    Button8.OnClick = [this](ui::Component&) { ++button8Clicks; };
    tbEdit.OnClick = [this](ui::Component&) { ++editClicks; };
    chOntop.OnClick = [this](ui::Component&) { ++ontopClicks; };
    rgSearch.OnClick = [this](ui::Component&) { ++searchClicks; };
    edFilepath.OnChange = [this](ui::Component&) { ++filepathChanges; };
    edPhonedesc.OnChange = [this](ui::Component&) { ++phonedescChanges; };
    // The key arrives by reference as UTF-8 text, so "ж" is recorded as a two-byte string. The
    // handler leaves it unchanged, which lets the tests compare the recorded key with what the
    // field then does with it.
    edPhonedesc.OnKeyPress = [this](ui::Component&, std::string& key) {
      phonedescKeys.push_back(key);
    };
    cbTelephone.OnKeyDown = [this](ui::Component&, int& key, ui::ShiftState) {
      telephoneKeys.push_back(key);
    };
    TreeView.OnChange = [this](ui::Component&, int node) { treeNodes.push_back(node); };
  }

  // Totals since the form was built. An event the model raises for a program write counts here
  // just like one caused by the user, so an expected count has to include both.
  int groupChanges = 0;
  int listClicks = 0;
  int button1Clicks = 0;
  int button8Clicks = 0;
  int editClicks = 0;
  int ontopClicks = 0;
  int searchClicks = 0;
  int filepathChanges = 0;
  int phonedescChanges = 0;
  std::vector<std::string> phonedescKeys;
  std::vector<int> telephoneKeys;
  std::vector<int> treeNodes;
};

using test::typeText;

// The length is passed on because a string_view need not end in a null character.
QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Google Test builds a new fixture for each test, so counts, page and focus do not carry over from
// one test to the next.
class WindowTest : public ::testing::Test {
 protected:
  // Focus and key tests depend on an active window, so both waits are fatal: when an assertion
  // fails in SetUp, Google Test does not run the test body.
  void SetUp() override {
    window = std::make_unique<ui::qt::Window>(form);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // Fatal assertions need a function returning void, so a missing widget or one of another class
  // is recorded as a failure under the component's name and null is returned. A test that wants to
  // stop there has to assert on the result itself.
  template <class W>
  W* widget(const ui::Component& c) const {
    auto* w = qobject_cast<W*>(window->widgetFor(c));
    EXPECT_NE(w, nullptr) << c.name();
    return w;
  }

  // Opens a page of the window as the program would, then lets the view catch up.
  void openPage(int page) {
    // Pages count from zero in tab order: 0 is the book, 1 the table, 2 the settings and 3 the
    // about page.
    form.PageControl1.setActivePageIndex(page);
    window->syncPending();
  }

  // The order of declaration matters: the form takes a reference to the dialogs and the window one
  // to the form. Members are destroyed in reverse, so the window goes first, while the form it
  // shows still exists.
  ui::RecordingDialogs dialogs;
  CountingForm form{dialogs};
  std::unique_ptr<ui::qt::Window> window;
};

TEST_F(WindowTest, ShowsCaptionAndDesignedClientArea) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Телефонная Книга"));
  // In Qt size() leaves out the window frame while pos() includes it, so the first is the client
  // area and the second the outer corner of the window.
  EXPECT_EQ(window->size(), QSize(368, 378));
  EXPECT_EQ(window->pos(), QPoint(191, 112));
  EXPECT_EQ(window->grabClient().size(), QSize(368, 378));
  // The icon follows once the window has been drawn.
  for (int i = 0; i < 100 && window->windowIcon().isNull(); ++i) QTest::qWait(10);
  // The loop above gives up after 100 waits of 10 ms, about a second, so an icon that does not
  // come fails here instead of hanging the test.
  EXPECT_FALSE(window->windowIcon().isNull());
}

TEST_F(WindowTest, PageControlShowsFourTabsAndFollowsTheUsersChoice) {
  auto* tabs = window->widgetFor(form.PageControl1)->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 4);
  const QString captions[] = {"Книга", "Таблица", "Настройки", "О программе"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tabs->tabText(i), captions[i]);
  EXPECT_TRUE(window->widgetFor(form.tabBook)->isVisible());

  // Clicking the tab takes the user's path from widget to model, unlike openPage. It also has to
  // come before the checks on the settings below, since isVisible() is true only when every
  // ancestor is visible too.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  EXPECT_EQ(form.PageControl1.activePageIndex(), 2);
  EXPECT_TRUE(window->widgetFor(form.tabSetting)->isVisible());
  EXPECT_FALSE(window->widgetFor(form.tabBook)->isVisible());

  // The settings' own page control shows no tab row; the program switches its pages.
  auto* setupTabs = window->widgetFor(form.pgctrlSetup)->findChild<QTabBar*>();
  ASSERT_NE(setupTabs, nullptr);
  EXPECT_FALSE(setupTabs->isVisible());
  EXPECT_TRUE(window->widgetFor(form.pmMain)->isVisible());
  form.pgctrlSetup.setActivePageIndex(3);
  window->syncPending();
  EXPECT_TRUE(window->widgetFor(form.bdFont)->isVisible());
  EXPECT_FALSE(window->widgetFor(form.pmMain)->isVisible());
}

// The developer panel is not hidden but lies to the right of the client area: Button1 starts at x
// = 384 while the client is 368 wide. That is why the test looks at visibleRegion(), which is
// empty for a clipped widget, rather than at isVisible().
TEST_F(WindowTest, DeveloperPanelIsBeyondTheClientUntilMaximised) {
  QWidget* button1 = window->widgetFor(form.Button1);
  QWidget* pages = window->widgetFor(form.PageControl1);
  QWidget* status = window->widgetFor(form.StatusBar1);
  EXPECT_GE(button1->geometry().x(), 368);
  EXPECT_TRUE(button1->visibleRegion().isEmpty());
  // 359 + 19 = 378, so the status bar ends exactly at the bottom of the client. Maximised, it has
  // to move to height - 19 and take the full width, while the page control and the button keep
  // their designed places.
  EXPECT_EQ(status->geometry(), QRect(0, 359, 368, 19));

  window->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->width() > 537; }));
  EXPECT_EQ(pages->geometry(), QRect(0, 0, 369, 361));
  EXPECT_EQ(button1->geometry(), QRect(384, 56, 75, 25));
  EXPECT_FALSE(button1->visibleRegion().isEmpty());
  EXPECT_EQ(status->geometry(), QRect(0, window->height() - 19, window->width(), 19));

  QTest::mouseClick(button1, Qt::LeftButton);
  EXPECT_EQ(form.button1Clicks, 1);

  window->showNormal();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(368, 378); }));
  EXPECT_EQ(status->geometry(), QRect(0, 359, 368, 19));
}

TEST_F(WindowTest, BorderIsFixedInTheNormalState) {
  // The size may be refused at once or put back a little later. qWaitFor tests its condition first
  // and then keeps turning the event loop, so both pass.
  window->resize(500, 450);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(368, 378); }));
}

TEST_F(WindowTest, ClicksOnRealWidgetsReachTheHandlers) {
  QTest::mouseClick(widget<QPushButton>(form.Button8), Qt::LeftButton);
  EXPECT_EQ(form.button8Clicks, 1);

  auto* edit = window->widgetFor(form.tbEdit);
  QTest::mouseClick(edit, Qt::LeftButton);
  EXPECT_EQ(form.editClicks, 1);

  openPage(2);
  auto* ontop = widget<QCheckBox>(form.chOntop);
  // Qt counts a click on a check box only over its indicator and text, and the middle of a wide
  // widget may lie beyond both. Eight pixels from the left at half height falls on the indicator.
  QTest::mouseClick(ontop, Qt::LeftButton, {}, QPoint(8, ontop->height() / 2));
  EXPECT_EQ(form.ontopClicks, 1);
  EXPECT_TRUE(form.chOntop.checked());
  EXPECT_TRUE(ontop->isChecked());
}

// The tool buttons show their images only and never take the focus; their tool tips name
// the command and its keys.
TEST_F(WindowTest, ToolButtonsShowTheirImagesAndTipsWithTheirKeys) {
  const struct {
    const ui::ToolButton* button;
    const char* tip;
  } buttons[] = {
      {&form.tbCreate, "Создать запись (Ctrl+N)"},
      {&form.tbDelete, "Удалить запись (Ctrl+Del)"},
      {&form.tbEdit, "Редактировать запись (F2, Ctrl+E)"},
      {&form.tbApply, "Применить изменения (Ctrl+Return, Ctrl+S)"},
      {&form.tbCancel, "Отменить изменения (Esc)"},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.button->name());
    auto* tool = widget<QToolButton>(*b.button);
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->icon().isNull());
    EXPECT_TRUE(tool->text().isEmpty());
    // The tip is the command followed by its keys in brackets, with several keys separated by a
    // comma, as in "(F2, Ctrl+E)". Both sides are compared as UTF-8 bytes.
    EXPECT_EQ(tool->toolTip().toStdString(), b.tip);
    EXPECT_EQ(tool->focusPolicy(), Qt::NoFocus);
  }
  // qobject_cast gives null both for a widget of another class and for no widget, so this says
  // only that ToolButton8 is not shown as a QToolButton.
  EXPECT_EQ(qobject_cast<QToolButton*>(window->widgetFor(form.ToolButton8)), nullptr);
  EXPECT_FALSE(window->widgetFor(form.tbApply)->isEnabled());
}

TEST_F(WindowTest, TablePageIsInert) {
  const auto navigator = window->widgetFor(form.DBNavigator1)->findChildren<QToolButton*>();
  // Fatal, because the loop below would pass without checking anything if no buttons were found.
  ASSERT_EQ(navigator.size(), 4);
  for (const QToolButton* b : navigator) EXPECT_FALSE(b->isEnabled());
  EXPECT_EQ(widget<QTableWidget>(form.DBGrid1)->rowCount(), 0);
  EXPECT_EQ(widget<QTableWidget>(form.StringGrid1)->columnCount(), 3);
}

TEST_F(WindowTest, ClicksOnDisabledOrUnseenControlsDoNothing) {
  // tbApply is disabled outside edit mode; chOntop lies on a page that is not open.
  QTest::mouseClick(window->widgetFor(form.tbApply), Qt::LeftButton);
  auto* ontop = widget<QCheckBox>(form.chOntop);
  // QTest hands the event straight to the widget, which a real pointer could not reach while its
  // page is closed. The check box may toggle itself on such a click, so the model's refusal has to
  // be written back to it.
  QTest::mouseClick(ontop, Qt::LeftButton, {}, QPoint(8, ontop->height() / 2));
  EXPECT_EQ(form.ontopClicks, 0);
  EXPECT_FALSE(form.chOntop.checked());
  EXPECT_FALSE(ontop->isChecked());  // the widget shows the refusal, not its own toggle
}

// A write from the program updates the widget and raises only the events the control
// itself raises for it: the view never sends it back as the user's input.
TEST_F(WindowTest, ProgramWritesShowWithoutUserEvents) {
  // Writing and checking are separate steps so that the loop below can turn the event loop between
  // them. The checks return void, so a failed ASSERT inside one leaves that check alone and the
  // remaining cases still run.
  struct Case {
    std::string_view name;
    std::function<void(CountingForm&)> write;
    std::function<void(CountingForm&, ui::qt::Window&)> check;
  };
  const Case cases[] = {
      {"combo item chosen by code",
       [](CountingForm& f) {
         f.cbGroup.addItem("Все группы");
         f.cbGroup.addItem("Друзья");
         f.cbGroup.setItemIndex(1);
       },
       [](CountingForm& f, ui::qt::Window& w) {
         EXPECT_EQ(qobject_cast<QComboBox*>(w.widgetFor(f.cbGroup))->currentText(),
                   QStringLiteral("Друзья"));
         EXPECT_EQ(f.groupChanges, 0);
       }},
      {"list focus and highlight set by code",
       [](CountingForm& f) {
         for (const char* nick : {"Аня", "Борис", "Вера"}) f.ListBox1.addItem(nick);
         f.ListBox1.setItemIndex(2);
         f.ListBox1.setSelected(0, true);
       },
       [](CountingForm& f, ui::qt::Window& w) {
         auto* view = qobject_cast<QListView*>(w.widgetFor(f.ListBox1));
         // The list keeps two things apart: the focused row, here 2, and the highlighted rows,
         // here just 0. Qt's setCurrentIndex normally selects the row it moves to, so a view
         // relying on that would highlight row 2 as well.
         EXPECT_EQ(view->currentIndex().row(), 2);
         const auto selected = view->selectionModel()->selectedRows();
         ASSERT_EQ(selected.size(), 1);
         EXPECT_EQ(selected.front().row(), 0);
         EXPECT_EQ(f.listClicks, 0);
       }},
      {"check box set by code raises its own click once",
       [](CountingForm& f) { f.chOntop.setChecked(true); },
       [](CountingForm& f, ui::qt::Window& w) {
         EXPECT_TRUE(qobject_cast<QCheckBox*>(w.widgetFor(f.chOntop))->isChecked());
         // The one click is raised by setChecked in the model. A count of 2 would mean that the
         // widget's own toggle had come back as if the user had clicked. The radio and edit cases
         // expect 1 for the same reason, while the combo and list writes expect 0.
         EXPECT_EQ(f.ontopClicks, 1);
       }},
      {"radio item set by code raises its own click once",
       [](CountingForm& f) { f.rgSearch.setItemIndex(1); },
       [](CountingForm& f, ui::qt::Window& w) {
         const auto buttons = w.widgetFor(f.rgSearch)->findChildren<QRadioButton*>();
         ASSERT_EQ(buttons.size(), 2);
         EXPECT_FALSE(buttons[0]->isChecked());
         EXPECT_TRUE(buttons[1]->isChecked());
         EXPECT_EQ(f.searchClicks, 1);
       }},
      {"edit text set by code raises its own change once",
       [](CountingForm& f) { f.edFilepath.setText("/tmp/книга.xml"); },
       [](CountingForm& f, ui::qt::Window& w) {
         EXPECT_EQ(qobject_cast<QLineEdit*>(w.widgetFor(f.edFilepath))->text(),
                   QStringLiteral("/tmp/книга.xml"));
         EXPECT_EQ(f.filepathChanges, 1);
       }},
      {"hidden control shown by code", [](CountingForm& f) { f.btnAddphone.setVisible(true); },
       [](CountingForm& f, ui::qt::Window& w) {
         EXPECT_TRUE(w.widgetFor(f.btnAddphone)->isVisible());
       }},
      {"page opened by code", [](CountingForm& f) { f.PageControl1.setActivePageIndex(3); },
       [](CountingForm& f, ui::qt::Window& w) {
         EXPECT_EQ(w.widgetFor(f.PageControl1)->findChild<QTabBar*>()->currentIndex(), 3);
         EXPECT_EQ(f.PageControl1.activePageIndex(), 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own form and window, so counts start at zero and one case's writes cannot
    // hide another's. The fixture's window takes no part.
    ui::RecordingDialogs caseDialogs;
    CountingForm caseForm(caseDialogs);
    ui::qt::Window caseWindow(caseForm);
    caseWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&caseWindow));
    c.write(caseForm);
    // syncPending is left out on purpose here: turning the event loop has to be enough for a
    // program write to reach the screen.
    QApplication::processEvents();
    c.check(caseForm, caseWindow);
  }
}

TEST_F(WindowTest, TypingReachesTheModelAndItsChangeHandler) {
  openPage(2);
  auto* path = widget<QLineEdit>(form.edFilepath);
  path->setFocus();
  path->selectAll();
  typeText(path, QStringLiteral("Дом"));
  EXPECT_EQ(form.edFilepath.text(), "Дом");
  // The first letter replaces the selected text in a single change, so the steps are "Д", "До" and
  // "Дом". Removing the old text as a change of its own would make it four.
  EXPECT_EQ(form.filepathChanges, 3);
  EXPECT_EQ(path->text(), QStringLiteral("Дом"));
}

// What the field does by itself on a key reaches the model as typing does; undo in a masked
// field empties it without Qt's textEdited.
TEST_F(WindowTest, UndoAndCutInAFieldReachTheModel) {
  struct Case {
    std::string_view name;
    ui::Edit& field;
    int optionPage;
    Qt::Key key;
    std::string left;  // what the field holds afterwards
  };
  const Case cases[] = {
      {"undo in a plain field", form.edFilepath, 0, Qt::Key_Z, "was"},
      {"cut in a plain field", form.edFilepath, 0, Qt::Key_X, ""},
      {"undo in a masked field", form.editOldpass, 4, Qt::Key_Z, ""},
  };
  openPage(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The field has to lie on the open settings page, or it could not take the focus. Page 0 holds
    // edFilepath and page 4 editOldpass.
    form.pgctrlSetup.setActivePageIndex(c.optionPage);
    c.field.setText("was");
    window->syncPending();
    auto* field = widget<QLineEdit>(c.field);
    field->setFocus();
    // Typing has to start behind "was", so the cursor goes to the end without selecting. The
    // ASSERT below makes sure that the key under test starts from "wasДом" in the model.
    field->end(false);
    typeText(field, QStringLiteral("Дом"));
    ASSERT_EQ(c.field.text(), "wasДом");
    field->selectAll();
    // Cut takes the whole selection and leaves an empty text. Undo takes back the three typed
    // letters as one step, leaving "was" in the plain field but nothing in the masked one.
    QTest::keyClick(field, c.key, Qt::ControlModifier);
    window->syncPending();
    EXPECT_EQ(field->text().toStdString(), c.left);
    EXPECT_EQ(c.field.text(), c.left);
  }
}

TEST_F(WindowTest, KeyPressRunsBeforeTheChangeAndOnlyOnce) {
  auto* desc = widget<QLineEdit>(form.edPhonedesc);
  desc->setFocus();

  // Read-only outside edit mode: the key press is reported, the text stays.
  typeText(desc, QStringLiteral("ж"));
  EXPECT_EQ(form.phonedescKeys, std::vector<std::string>{"ж"});
  EXPECT_EQ(form.phonedescChanges, 0);
  EXPECT_EQ(form.edPhonedesc.text(), "edPhonedesc");

  // The program's switch to writable has to reach the widget before the next key, hence the sync.
  // The text so far is "edPhonedesc", and with the cursor at its end the new letter is appended.
  form.edPhonedesc.setReadOnly(false);
  window->syncPending();
  desc->end(false);
  typeText(desc, QStringLiteral("я"));
  // Comparing the whole list shows that the second letter added exactly one entry, although
  // typeText sends both a press and a release for it.
  EXPECT_EQ(form.phonedescKeys, (std::vector<std::string>{"ж", "я"}));
  EXPECT_EQ(form.phonedescChanges, 1);
  EXPECT_EQ(form.edPhonedesc.text(), "edPhonedescя");
}

TEST_F(WindowTest, KeyDownInThePhoneListReachesItsHandler) {
  auto* phones = widget<QComboBox>(form.cbTelephone);
  phones->setFocus();
  QTest::keyClick(phones, Qt::Key_Delete);
  QTest::keyClick(phones, Qt::Key_Insert);
  // The handler receives Windows virtual-key codes, 46 for Delete and 45 for Insert, not Qt's key
  // values. The view has to translate them.
  EXPECT_EQ(form.telephoneKeys, (std::vector<int>{46, 45}));
}

TEST_F(WindowTest, ComboBoxPicksAndTypingAreTheUsers) {
  form.cbGroup.addItem("Все группы");
  form.cbGroup.addItem("Друзья");
  // Starting from item 0 gives Key_Down a next item to move to. This write raises no change event,
  // so the single change counted below belongs to the key.
  form.cbGroup.setItemIndex(0);
  window->syncPending();
  auto* group = widget<QComboBox>(form.cbGroup);
  group->setFocus();
  QTest::keyClick(group, Qt::Key_Down);
  EXPECT_EQ(form.cbGroup.itemIndex(), 1);
  EXPECT_EQ(form.groupChanges, 1);

  // cbSex is editable: what the user types becomes its text.
  auto* sex = widget<QComboBox>(form.cbSex);
  ASSERT_TRUE(sex->isEditable());
  sex->setFocus();
  sex->lineEdit()->selectAll();
  // The keys are sent to the combo box itself, which passes them on to its line edit. Typed text
  // is no choice from the list, so the item index is expected to be -1.
  typeText(sex, QStringLiteral("Ж"));
  EXPECT_EQ(form.cbSex.text(), "Ж");
  EXPECT_EQ(form.cbSex.itemIndex(), -1);
}

TEST_F(WindowTest, ListClicksAndKeysSelectThroughTheModel) {
  for (const char* nick : {"a", "b", "c", "d", "e", "f"}) form.ListBox1.addItem(nick);
  window->syncPending();
  auto* view = widget<QListView>(form.ListBox1);
  // An item view receives its mouse events on the viewport, and visualRect() is in viewport
  // coordinates, so the click goes there. The view must have been synced first, or the row would
  // have no rectangle to aim at.
  auto click = [&](int row, Qt::KeyboardModifiers mods) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods,
                      view->visualRect(view->model()->index(row, 0)).center());
  };
  // Reads the selection from the model rather than from the view, so the comparisons with
  // selectionModel() are checks of one against the other.
  auto selectedRows = [&] {
    std::vector<int> rows;
    for (int i = 0; i < form.ListBox1.itemCount(); ++i)
      if (form.ListBox1.selected(i)) rows.push_back(i);
    return rows;
  };

  click(1, Qt::NoModifier);
  // Shift extends the selection from the row of the plain click: from 1 to 3 gives 1, 2 and 3. The
  // focus ends on the row clicked last.
  click(3, Qt::ShiftModifier);
  EXPECT_EQ(form.listClicks, 2);
  EXPECT_EQ(form.ListBox1.itemIndex(), 3);
  EXPECT_EQ(selectedRows(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(view->selectionModel()->selectedRows().size(), 3);

  click(5, Qt::ControlModifier);
  EXPECT_EQ(selectedRows(), (std::vector<int>{1, 2, 3, 5}));

  // The Ctrl click left the focus on row 5, so Up moves it to 4 and replaces the four highlighted
  // rows by that one. A move by key raises the click event too: three mouse clicks and this key
  // make 4.
  QTest::keyClick(view, Qt::Key_Up);
  EXPECT_EQ(form.listClicks, 4);
  EXPECT_EQ(form.ListBox1.itemIndex(), 4);
  EXPECT_EQ(selectedRows(), std::vector<int>{4});
  EXPECT_EQ(view->currentIndex().row(), 4);

  // The focus moved by code is shown apart from the highlight and raises nothing.
  form.ListBox1.setItemIndex(0);
  QApplication::processEvents();
  EXPECT_EQ(view->currentIndex().row(), 0);
  EXPECT_EQ(selectedRows(), std::vector<int>{4});
  EXPECT_EQ(form.listClicks, 4);
}

TEST_F(WindowTest, LongListCostsOneResetAndNoWidgetItems) {
  auto* view = widget<QListView>(form.ListBox1);
  // The spy is attached before the items are added, so it would see a reset for every one of them.
  // One reset for 100000 additions means that the view gathers the changes until the event loop
  // turns.
  QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
  for (int i = 0; i < 100000; ++i) form.ListBox1.addItem("nick" + std::to_string(i));
  QApplication::processEvents();
  EXPECT_EQ(view->model()->rowCount(), 100000);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(view->model()->index(99999, 0).data().toString(), QStringLiteral("nick99999"));
}

TEST_F(WindowTest, ListItemsReplacedAtOnceAreShownAsTheModelHoldsThem) {
  for (const char* nick : {"a", "b", "c", "d"}) form.ListBox1.addItem(nick);
  window->syncPending();
  auto* view = widget<QListView>(form.ListBox1);
  // Leaves the user's focus and highlight on row 3, which no longer exists once the list shrinks
  // to two items. The checks below catch an old row number surviving the replacement.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                    view->visualRect(view->model()->index(3, 0)).center());
  ASSERT_EQ(form.listClicks, 1);

  const std::string_view fewer[] = {"Ёж", "b"};
  form.ListBox1.setItems(fewer);
  form.ListBox1.setItemIndex(1);
  form.ListBox1.setSelected(1, true);
  QApplication::processEvents();
  ASSERT_EQ(view->model()->rowCount(), 2);
  EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("Ёж"));
  EXPECT_EQ(view->model()->index(1, 0).data().toString(), QStringLiteral("b"));
  EXPECT_EQ(view->currentIndex().row(), 1);
  ASSERT_EQ(view->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(view->selectionModel()->selectedRows().front().row(), 1);
  // Still the one click made by the user: neither dropping the row that was chosen nor the
  // program's new choice counts as another.
  EXPECT_EQ(form.listClicks, 1);
}

TEST_F(WindowTest, TreeNodeChosenByTheUserReachesTheHandler) {
  // The tree is expanded so that the child node clicked further down has a place on the screen.
  form.TreeView.fullExpand();
  openPage(2);
  auto* tree = widget<QTreeWidget>(form.TreeView);
  // Gaining the focus by the keyboard chooses nothing, and shows no node as the current one.
  tree->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(form.treeNodes.empty());
  EXPECT_EQ(tree->currentItem(), nullptr);

  QTest::keyClick(tree, Qt::Key_Down);
  EXPECT_EQ(form.treeNodes, std::vector<int>{0});
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));

  QTreeWidgetItem* font = tree->topLevelItem(1)->child(1);
  ASSERT_EQ(font->text(0), QStringLiteral("Шрифт"));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(font).center());
  // The model knows nodes by a single running number, not by their place under a parent: the
  // second child of the second top node is 3. The list holds both choices so far, so each has
  // raised exactly one event.
  EXPECT_EQ(form.treeNodes, (std::vector<int>{0, 3}));
  EXPECT_EQ(form.TreeView.selectedNode(), 3);
}

// A handler that changes a radio group's items makes the view build new buttons while the
// button the user pressed is still inside its own key or click handling.
TEST_F(WindowTest, RadioItemsRebuiltFromTheirOwnClickOrKey) {
  // This replaces the counting handler, so searchClicks stays still in this test. Each choice adds
  // one item, which takes the group from 2 buttons to 3 and then to 4.
  form.rgSearch.OnClick = [this](ui::Component&) { form.rgSearch.addItem("ещё"); };
  openPage(2);
  form.pgctrlSetup.setActivePageIndex(5);
  window->syncPending();
  const auto buttons = [&] {
    QTest::qWait(0);  // buttons taken away go on the next turn of the event loop
    return window->widgetFor(form.rgSearch)->findChildren<QRadioButton*>();
  };
  ASSERT_EQ(buttons().size(), 2);

  // The buttons are fetched anew after every choice, because a rebuild replaces them and earlier
  // pointers may refer to deleted widgets.
  QRadioButton* first = buttons()[0];
  first->setFocus();
  QTest::keyClick(first, Qt::Key_Down);
  EXPECT_EQ(form.rgSearch.itemIndex(), 1);
  ASSERT_EQ(buttons().size(), 3);
  EXPECT_TRUE(buttons()[1]->isChecked());

  QRadioButton* last = buttons()[2];
  QTest::mouseClick(last, Qt::LeftButton, {}, QPoint(8, last->height() / 2));
  EXPECT_EQ(form.rgSearch.itemIndex(), 2);
  ASSERT_EQ(buttons().size(), 4);
  // The choice has to survive the rebuild: the new button in the same place is checked, and the
  // item just added is not.
  EXPECT_TRUE(buttons()[2]->isChecked());
  EXPECT_FALSE(buttons()[3]->isChecked());
}

// At the designed size Tab wraps from the last control of the book page to the page
// control and never lands on the developer panel; maximised, the panel is reached and
// Enter and Space press its buttons; made small again, the panel gives up the focus.
TEST_F(WindowTest, TabReachesTheDeveloperPanelOnlyWhileItIsOnScreen) {
  window->widgetFor(form.edNick)->setFocus();
  ASSERT_EQ(form.focused(), &form.edNick);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(form.focused(), &form.PageControl1);
  // The widget that takes the focus for a control need not be the one widgetFor() returns, so the
  // page control is compared through its view's focusTarget().
  EXPECT_EQ(QApplication::focusWidget(), window->viewFor(form.PageControl1)->focusTarget());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(form.focused(), &form.edNick);

  window->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->width() > 537; }));
  std::vector<std::string> visited;
  // The walk starts on edNick, the last control of the book page. Six steps cross the enabled
  // controls of the panel and the seventh wraps round to the page control.
  for (int i = 0; i < 7; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(form.focused(), nullptr);
    visited.push_back(form.focused()->name());
  }
  // Button6 and Button7 are disabled outside edit mode.
  EXPECT_EQ(visited, (std::vector<std::string>{"Button1", "Button2", "Edit1", "Button4", "Button5",
                                               "Button8", "PageControl1"}));

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(form.focused(), &form.Button8);
  EXPECT_EQ(QApplication::focusWidget(), window->widgetFor(form.Button8));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(form.button8Clicks, 2);

  window->showNormal();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(368, 378); }));
  EXPECT_EQ(form.focused(), &form.PageControl1);
  EXPECT_EQ(QApplication::focusWidget(), window->viewFor(form.PageControl1)->focusTarget());
  // The key goes to whichever widget now holds the focus. The count staying at 2 shows that
  // Button8, off screen again, no longer receives it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(form.button8Clicks, 2);
}

TEST_F(WindowTest, AboutTextIsEditableAndKeptByTheModel) {
  openPage(3);
  auto* about = widget<QTextEdit>(form.richAbout);
  EXPECT_EQ(about->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(about->toPlainText(), qs(form.richAbout.text()));
  about->setFocus();
  about->moveCursor(QTextCursor::Start);
  typeText(about, QStringLiteral("Ю"));
  // Only the beginning is compared, and its length is in bytes: "Ю" takes two in UTF-8 and "1.0
  // b7" six, so substr takes 8.
  EXPECT_EQ(form.richAbout.text().substr(0, std::string("Ю1.0 b7").size()), "Ю1.0 b7");
}

// The controls of the pages not shown at start show the model's state however they are
// first reached: through the window, by walking the window as assistive technology does,
// or by opening their page; and they all exist once the window has been drawn.
TEST(WindowPagesNotShown, ShowTheModelsStateHoweverTheyAreReached) {
  struct Reach {
    std::string_view name;
    std::function<void(ui::qt::Window&, CountingForm&)> reach;
  };
  const Reach reaches[] = {
      {"asked for", [](ui::qt::Window& w, CountingForm& f) { (void)w.widgetFor(f.chOntop); }},
      {"walked as assistive technology walks the window",
       [](ui::qt::Window& w, CountingForm&) {
         // A depth-first walk with its own stack. Asking an interface for its children is what can
         // bring the controls of closed pages into being, so the walk does not look at what it
         // finds. Null interfaces are taken off the stack and passed over.
         std::vector<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(&w)};
         while (!todo.empty()) {
           QAccessibleInterface* i = todo.back();
           todo.pop_back();
           for (int c = 0; i != nullptr && c < i->childCount(); ++c) todo.push_back(i->child(c));
         }
       }},
      {"its page opened by the user",
       [](ui::qt::Window& w, CountingForm& f) {
         // This window is never shown: QTest delivers the click to the tab row directly, so
         // drawing has no part in creating the page.
         auto* tabs = w.widgetFor(f.PageControl1)->findChild<QTabBar*>();
         QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
       }},
      {"the window drawn",
       [](ui::qt::Window& w, CountingForm&) {
         w.show();
         ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
         // Allows the event loop a little time after the first exposure, since the remaining
         // controls may be made after the window is drawn.
         QTest::qWait(20);
       }},
  };
  for (const Reach& r : reaches) {
    SCOPED_TRACE(r.name);
    ui::RecordingDialogs dialogs;
    CountingForm form{dialogs};
    // The check box and the language are set before the window exists, the path and the caption
    // after it. A control made late has to show both the state it was born into and the changes
    // written while it had no widget.
    form.chOntop.setChecked(true);
    form.cbLang.addItem("English");
    form.cbLang.setItemIndex(0);
    ui::qt::Window window(form);
    form.edFilepath.setText("/книги/base.xml");
    form.lbLang.setCaption("Language:");
    r.reach(window, form);

    // Made by now, without asking the window for them.
    auto* ontop = window.findChild<QCheckBox*>(QStringLiteral("chOntop"));
    auto* path = window.findChild<QLineEdit*>(QStringLiteral("edFilepath"));
    auto* lang = window.findChild<QComboBox*>(QStringLiteral("cbLang"));
    auto* label = window.findChild<QLabel*>(QStringLiteral("lbLang"));
    ASSERT_NE(ontop, nullptr);
    ASSERT_NE(path, nullptr);
    ASSERT_NE(lang, nullptr);
    ASSERT_NE(label, nullptr);
    window.syncPending();
    EXPECT_TRUE(ontop->isChecked());
    EXPECT_EQ(path->text(), QStringLiteral("/книги/base.xml"));
    EXPECT_EQ(lang->currentText(), QStringLiteral("English"));
    EXPECT_EQ(label->text(), QStringLiteral("Language:"));
    EXPECT_EQ(label->buddy(), lang);
    // Asking for the control later has to return the widget already made, not a second one.
    EXPECT_EQ(window.widgetFor(form.chOntop), ontop);

    // Later changes reach them as any other control's do.
    form.chOntop.setChecked(false);
    window.syncPending();
    EXPECT_FALSE(ontop->isChecked());
    // One click from setChecked(true) before the window was built and one from setChecked(false)
    // just above. Creating the widget late must not add a third.
    EXPECT_EQ(form.ontopClicks, 2);
  }
}

// The real boxes, closed by a timer standing in for the user.
class QtDialogsTest : public ::testing::Test {
 protected:
  // Has to be called before the box is opened, as opening blocks: the timer then fires inside the
  // box's own event loop. The action is copied into the timer because this function returns first.
  // What callers capture by reference stays alive, since the opening call does not return until
  // the box is closed. If no box of the class appears in time, the action is skipped.
  template <class Box>
  void whenShown(std::function<void(Box*)> act) {
    QTimer::singleShot(0, [act] {
      const bool shown = QTest::qWaitFor(
          [] { return qobject_cast<Box*>(QApplication::activeModalWidget()) != nullptr; });
      if (shown) act(qobject_cast<Box*>(QApplication::activeModalWidget()));
    });
  }
  ui::qt::QtDialogs dialogs;
};

TEST_F(QtDialogsTest, ErrorBoxShowsTheFailureTextWithTheCriticalIcon) {
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  whenShown<QMessageBox>([&](QMessageBox* box) {
    // Text and icon are copied out before Ok is clicked, because the box closes with the click and
    // may not be touched afterwards.
    text = box->text();
    icon = box->icon();
    box->button(QMessageBox::Ok)->click();
  });
  dialogs.showError("Unable to write to /нет/config.ini");
  EXPECT_EQ(text, QStringLiteral("Unable to write to /нет/config.ini"));
  EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(QtDialogsTest, MessageBoxHasOneOkButton) {
  QList<QAbstractButton*> buttons;
  whenShown<QMessageBox>([&](QMessageBox* box) {
    buttons = box->buttons();
    box->button(QMessageBox::Ok)->click();
  });
  dialogs.showMessage("Книга не найдена");
  // Only the number is used: by now the box has closed, and the pointers in the list may no longer
  // lead to buttons.
  EXPECT_EQ(buttons.size(), 1);
}

TEST_F(QtDialogsTest, FileDialogAcceptsAFileThatDoesNotExistYet) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString startedIn;
  whenShown<QFileDialog>([&](QFileDialog* d) {
    startedIn = d->directory().absolutePath();
    d->selectFile(dir.filePath("новая.xml"));
    // accept() is protected in QFileDialog but public in QDialog, hence the cast; being virtual,
    // it still runs the file dialog's version. In a mode that demands an existing file that
    // version would refuse this name and leave the dialog open.
    static_cast<QDialog*>(d)->accept();
  });
  // The starting folder is given as a whole file path; the dialog opens in its folder.
  const auto chosen = dialogs.openFile(dir.filePath("base.xml").toStdString(), "");
  EXPECT_EQ(startedIn, QDir(dir.path()).absolutePath());
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, dir.filePath("новая.xml").toStdString());
}

// A box belongs to the window that is active as it opens. When that window goes while the
// box still waits, the box goes along with it, and the call returns as from a cancel.
TEST_F(QtDialogsTest, BoxWhoseWindowGoesReturnsAsCancelled) {
  struct Case {
    std::string name;
    std::function<void(ui::qt::QtDialogs&)> open;
  };
  const std::vector<Case> cases = {
      {"message", [](ui::qt::QtDialogs& d) { d.showMessage("Книга не найдена"); }},
      {"error", [](ui::qt::QtDialogs& d) { d.showError("Unable to write"); }},
      {"file", [](ui::qt::QtDialogs& d) { EXPECT_FALSE(d.openFile("", "").has_value()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Held by pointer because the window is destroyed in the middle of the call that opens the
    // box.
    auto owner = std::make_unique<QWidget>();
    owner->show();
    owner->activateWindow();
    // The box takes the active window as its parent, so opening it before this window is active
    // would give it another owner or none.
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.get()));
    bool ownedByIt = false;
    // QDialog is the common base of the message box and the file dialog, so one action serves all
    // three cases. The parent is read first, since resetting the owner deletes the box too, while
    // the opening call is still waiting in its event loop.
    whenShown<QDialog>([&](QDialog* box) {
      ownedByIt = box->parentWidget() == owner.get();
      owner.reset();
    });
    c.open(dialogs);
    EXPECT_TRUE(ownedByIt);
    // An empty owner proves that the action ran, so the call returned because its window went and
    // not for some other reason.
    EXPECT_EQ(owner, nullptr);
  }
}

TEST_F(QtDialogsTest, CancelledFileDialogGivesNothing) {
  // Rejecting stands for the user's Cancel, which has to come back as an empty optional rather
  // than as an empty path.
  whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
  EXPECT_FALSE(dialogs.openFile("", "").has_value());
}

}  // namespace
