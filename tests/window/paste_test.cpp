// Pasting into the window's fields on a real X display (a private Xvfb): the clipboard and
// the primary selection belong to nobody, as right after logging in or once the program the
// user copied from has closed, or they hold text this program copied. (Qt's offscreen
// platform keeps a clipboard of its own, which always has an owner.)

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/shown_program.h"

namespace {

using test_support::writeFile;

const char* kBook =
    "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n"
    " <user><groupname>work</groupname><nick>boss</nick><family>Smith</family><name>John</name>"
    "<lastname/><sex/><birthday/><icq/><adress>Main street 1</adress>"
    "<emails><mail0>b@example.com</mail0></emails><phonenumbers/></user>\n"
    "</parent>\n";

// The owner of a selection as the X server says, over a connection of its own.
xcb_window_t ownerOf(xcb_connection_t* c, xcb_atom_t selection) {
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
  return reply ? reply->owner : XCB_NONE;
}

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(
          c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : XCB_NONE;
}

// Gives this program's X connection the server's present time. Qt claims a selection with
// the time of the last X event it saw; a claim older than the selection's last change is
// ignored by the server while Qt goes on believing it owns the selection. A property
// changed on the program's window brings a fresh time with its notification.
void freshenServerTime(QWidget* top) {
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  const xcb_atom_t mark = atomNamed(other, "PHONEBOOK_TEST_TIME");
  const std::uint8_t byte = 0;
  xcb_change_property(other, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(top->winId()), mark,
                      XCB_ATOM_CARDINAL, 8, 1, &byte);
  xcb_flush(other);
  std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> sync(
      xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr), &std::free);
  xcb_disconnect(other);
  QTest::qWait(20);
}

// Another X client takes the clipboard and the primary selection and then ends, as the
// program a user copied from and closed: afterwards nobody owns either. It ends only once
// this program has given up what it had copied, which it does only while another owner is
// there to take over.
void leaveSelectionsOwnerless() {
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  const xcb_atom_t selections[] = {atomNamed(other, "CLIPBOARD"), XCB_ATOM_PRIMARY};
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
  const xcb_window_t window = xcb_generate_id(other);
  xcb_create_window(other, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  for (xcb_atom_t s : selections) {
    xcb_set_selection_owner(other, window, s, XCB_CURRENT_TIME);
    EXPECT_EQ(ownerOf(other, s), window);
  }
  const bool givenUp = QTest::qWaitFor([] {
    return !QApplication::clipboard()->ownsClipboard() &&
           !QApplication::clipboard()->ownsSelection();
  });
  xcb_disconnect(other);
  ASSERT_TRUE(givenUp);

  xcb_connection_t* look = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(look), 0);
  const bool ownerless = QTest::qWaitFor([&] {
    return std::all_of(std::begin(selections), std::end(selections),
                       [&](xcb_atom_t s) { return ownerOf(look, s) == XCB_NONE; });
  });
  xcb_disconnect(look);
  ASSERT_TRUE(ownerless);
}

// A field's text as typed: paragraph breaks read as "\n".
QString shownText(QWidget* field) {
  if (auto* line = qobject_cast<QLineEdit*>(field)) return line->text();
  const QTextDocument* document = nullptr;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) document = plain->document();
  if (auto* rich = qobject_cast<QTextEdit*>(field)) document = rich->document();
  if (document == nullptr) return {};
  QString text = document->toRawText();
  for (QChar& c : text)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  return text;
}

// Where a field takes mouse clicks: a text edit's viewport, or the line edit itself.
QWidget* clickTarget(QWidget* field) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(field)) return area->viewport();
  return field;
}

// Where typing goes in a field.
int caretOf(QWidget* field) {
  if (auto* line = qobject_cast<QLineEdit*>(field)) return line->cursorPosition();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) return plain->textCursor().position();
  if (auto* rich = qobject_cast<QTextEdit*>(field)) return rich->textCursor().position();
  return -1;
}

// Where a middle click lands: in the first line, past its end.
QPoint middleClickPoint(QWidget* field) { return {clickTarget(field)->width() - 4, 5}; }

// The place in the text at a point of the field.
int positionAt(QWidget* field, QPoint point) {
  if (auto* line = qobject_cast<QLineEdit*>(field)) return line->cursorPositionAt(point);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
    return plain->cursorForPosition(point).position();
  if (auto* rich = qobject_cast<QTextEdit*>(field))
    return rich->cursorForPosition(point).position();
  return -1;
}

// The ways a user pastes: the keys paste the clipboard at the caret, a middle click pastes
// the primary selection where it lands. `at` tells where the pasted text goes.
struct Paste {
  const char* name;
  std::function<void(QWidget* field)> hands;
  std::function<int(QWidget* field)> at;
};
const Paste kPastes[] = {
    {"Ctrl+V", [](QWidget* f) { QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier); }, caretOf},
    {"Shift+Insert", [](QWidget* f) { QTest::keyClick(f, Qt::Key_Insert, Qt::ShiftModifier); },
     caretOf},
    {"middle click",
     [](QWidget* f) {
       QTest::mouseClick(clickTarget(f), Qt::MiddleButton, {}, middleClickPoint(f));
     },
     [](QWidget* f) { return positionAt(f, middleClickPoint(f)); }},
};

class PasteWithoutOwner : public test_support::ShownProgram {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
    writeFile(tmp.path() / "book.xml", kBook);
    writeFile(programDir / "config.ini",
              "[SETTING]\nedFilepath=" + (tmp.path() / "book.xml").string() + "\n");
    start();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    click(form->tbEdit);
  }

  void click(const ui::Component& c) {
    QTest::mouseClick(window->widgetFor(c), Qt::LeftButton);
    settle();
  }

  struct Field {
    const char* name;
    std::function<QWidget*(PasteWithoutOwner&)> open;  // brought to the front, focused
    std::function<std::string(app::MainForm&)> text;   // the control's text
  };
  // The two multi-line fields, then the single-line ones and the editable combo boxes of the
  // book page in edit mode.
  std::vector<Field> fields() {
    auto onBook = [](const ui::Control& (*c)(app::MainForm&)) {
      return [c](PasteWithoutOwner& t) {
        t.showPage(t.form->tabBook);
        QWidget* w = t.window->widgetFor(c(*t.form));
        if (auto* combo = qobject_cast<QComboBox*>(w)) w = combo->lineEdit();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, 5));
        t.settle();
        return w;
      };
    };
    return {
        {"memoAdres", onBook([](app::MainForm& f) -> const ui::Control& { return f.memoAdres; }),
         [](app::MainForm& f) { return f.memoAdres.text(); }},
        {"richAbout",
         [](PasteWithoutOwner& t) -> QWidget* {
           t.showPage(t.form->tabAbout);
           QWidget* w = t.window->widgetFor(t.form->richAbout);
           QTest::mouseClick(clickTarget(w), Qt::LeftButton, {}, QPoint(4, 5));
           t.settle();
           return w;
         },
         [](app::MainForm& f) { return f.richAbout.text(); }},
        {"edNick", onBook([](app::MainForm& f) -> const ui::Control& { return f.edNick; }),
         [](app::MainForm& f) { return f.edNick.text(); }},
        {"edName", onBook([](app::MainForm& f) -> const ui::Control& { return f.edName; }),
         [](app::MainForm& f) { return f.edName.text(); }},
        {"cbGroup", onBook([](app::MainForm& f) -> const ui::Control& { return f.cbGroup; }),
         [](app::MainForm& f) { return f.cbGroup.text(); }},
        {"cbMail", onBook([](app::MainForm& f) -> const ui::Control& { return f.cbMail; }),
         [](app::MainForm& f) { return f.cbMail.text(); }},
    };
  }

  // Brings a page of PageControl1 to the front by a click on its tab.
  void showPage(const ui::TabSheet& page) {
    const auto pages = form->PageControl1.pages();
    const auto at = std::find(pages.begin(), pages.end(), &page) - pages.begin();
    auto* bar = window->widgetFor(form->PageControl1)->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(static_cast<int>(at)).center());
    settle();
  }

  // Every way of pasting into every field: the program lives on, and field and control
  // keep their text.
  void pasteNothingEverywhere(const std::function<void()>& beforeEach) {
    for (const Field& f : fields()) {
      for (const Paste& p : kPastes) {
        SCOPED_TRACE(std::string(f.name) + ", " + p.name);
        beforeEach();
        QWidget* field = f.open(*this);
        ASSERT_TRUE(field->hasFocus());
        const QString before = shownText(field);
        const std::string held = f.text(*form);
        p.hands(field);
        settle();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(shownText(field), before);
        EXPECT_EQ(f.text(*form), held);
      }
    }
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
  }
};

// Right after logging in nobody has owned the clipboard yet. (Declared first, so it runs
// before any test of this process has put text there.)
TEST_F(PasteWithoutOwner, BeforeAnyoneCopiedPastesNothing) {
  pasteNothingEverywhere([] {});
}

TEST_F(PasteWithoutOwner, AfterTheCopyingProgramClosedPastesNothing) {
  pasteNothingEverywhere([this] {
    freshenServerTime(window.get());
    QApplication::clipboard()->setText("copied", QClipboard::Clipboard);
    QApplication::clipboard()->setText("selected", QClipboard::Selection);
    leaveSelectionsOwnerless();
  });
}

// A paste of text puts the text in at the caret (at the click, for the middle button), and
// the control holds what the field shows, as after typing.
TEST_F(PasteWithoutOwner, TextIsStillPastedAtTheCaret) {
  for (const Field& f : fields()) {
    for (const Paste& p : kPastes) {
      SCOPED_TRACE(std::string(f.name) + ", " + p.name);
      const QString pasted = QString::fromUtf8("Юг ");
      QApplication::clipboard()->setText(pasted, QClipboard::Clipboard);
      QApplication::clipboard()->setText(pasted, QClipboard::Selection);
      QWidget* field = f.open(*this);
      const QString before = shownText(field);
      const int at = p.at(field);
      ASSERT_GE(at, 0);
      p.hands(field);
      settle();
      const QString after = shownText(field);
      EXPECT_EQ(after.toStdString(), QString(before).insert(at, pasted).toStdString());
      EXPECT_EQ(f.text(*form), after.toStdString());
    }
  }
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{});
}

}  // namespace
