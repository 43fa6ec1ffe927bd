// A seeded random session in the real window, as a user's hands would run it: thousands of
// real mouse clicks, key presses and typed text (Cyrillic too) aimed at the visible, enabled
// controls, over the program's own form and start-up and a small book in a temporary
// program folder. The program's message boxes are the real ones, answered by a key or a
// click; the file dialog is cancelled or given a path. After every event each widget must
// show what its control holds. A crash or a sanitizer report ends the whole test process,
// so the seed is printed before the first event:
//   PHONEBOOK_MONKEY_SEED    the seed (a run replays from it)
//   PHONEBOOK_MONKEY_EVENTS  the number of events
//   PHONEBOOK_MONKEY_LOG     a file that gets one line per event as it happens
// scripts/monkey.sh runs longer sessions, on the offscreen platform or under a private
// Xvfb, where the X clipboard is at times left without an owner.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/main_form.h"
#include "tests/support/shown_program.h"
#include "tests/support/temp_folder.h"
#include "text/windows1251.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/window.h"

namespace fs = std::filesystem;

namespace {

using test_support::readFile;
using test_support::writeFile;

// A few people in three groups: Cyrillic throughout, an address with non-breaking spaces
// and one with a Windows line break, several numbers and addresses, and a bare record.
const char* const kBook =
    "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n"
    " <user><groupname>Работа</groupname><nick>boss</nick><family>Иванов</family>"
    "<name>Пётр</name><lastname>Ильич</lastname><sex>Мужской</sex><birthday>01.02.1970</birthday>"
    "<icq>12345</icq><adress>Москва</adress><emails><mail0>boss@firm.ru</mail0>"
    "<mail1>p.ivanov@mail.ru</mail1></emails><phonenumbers><phone0>100</phone0><disc0>работа"
    "</disc0><phone1>+7 495 000-00-00</phone1><disc1>мобильный</disc1></phonenumbers></user>\n"
    " <user><groupname>Друзья</groupname><nick>lena</nick><family>Смирнова</family>"
    "<name>Елена</name><lastname/><sex>Женский</sex><birthday/><icq/>"
    "<adress>Тверская,\u00a0д.\u00a01\nкв. 5</adress><emails><mail0>lena@mail.ru</mail0>"
    "</emails><phonenumbers><phone0>111</phone0><disc0>дом</disc0></phonenumbers></user>\n"
    " <user><groupname>Друзья</groupname><nick>sasha</nick><family/><name>Саша</name>"
    "<lastname/><sex/><birthday/><icq/><adress>ул. Мира,&#13;\nд. 2</adress><emails/>"
    "<phonenumbers/></user>\n"
    " <user><groupname>Друзья</groupname><nick>Ёжик</nick><family>Ежов</family><name>Ефим"
    "</name><lastname/><sex>Не указан</sex><birthday>31.12</birthday><icq/><adress/><emails/>"
    "<phonenumbers><phone0>3</phone0><disc0/></phonenumbers></user>\n"
    " <user><groupname>Семья</groupname><nick>мама</nick><family/><name/><lastname/><sex/>"
    "<birthday/><icq/><adress/><emails/><phonenumbers/></user>\n"
    "</parent>\n";
const char* const kOtherBook =
    "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n"
    " <user><groupname>Дача</groupname><nick>сосед</nick><family/><name>Коля</name><lastname/>"
    "<sex/><birthday/><icq/><adress/><emails/><phonenumbers/></user>\n"
    "</parent>\n";

// What a run does, from the environment; the defaults are the run scripts/test.sh makes.
struct Session {
  std::uint64_t seed = 20261225;
  int events = 3000;
  std::string log;
};

Session sessionFromEnvironment() {
  Session run;
  if (const char* s = std::getenv("PHONEBOOK_MONKEY_SEED"); s != nullptr && *s != '\0')
    run.seed = std::strtoull(s, nullptr, 10);
  if (const char* s = std::getenv("PHONEBOOK_MONKEY_EVENTS"); s != nullptr && *s != '\0')
    run.events = std::atoi(s);
  if (const char* s = std::getenv("PHONEBOOK_MONKEY_LOG"); s != nullptr) run.log = s;
  return run;
}

// The seeded choices; every random decision of a run comes from here, in order.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : m_engine(seed) {}
  int below(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(m_engine); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  const T& of(const std::vector<T>& choices) {
    return choices[static_cast<std::size_t>(below(static_cast<int>(choices.size())))];
  }
  QPoint inside(const QRect& r) {
    return {r.left() + below(r.width()), r.top() + below(r.height())};
  }

 private:
  std::mt19937_64 m_engine;
};

// The latest events, for a failure's message, and every event in the log file while it
// happens, so a crash leaves the way there on disk.
class EventLog {
 public:
  explicit EventLog(const std::string& path) {
    if (!path.empty()) m_file.open(path, std::ios::app);
  }
  void add(std::string line) {
    for (std::size_t at = 0; (at = line.find_first_of("\r\n", at)) != std::string::npos;)
      line.replace(at, 1, line[at] == '\n' ? "\\n" : "\\r");
    m_recent.push_back(line);
    if (m_recent.size() > 15) m_recent.pop_front();
    if (m_file) m_file << line << std::endl;
  }
  std::string recent() const {
    std::string out;
    for (const std::string& line : m_recent) out += "  " + line + "\n";
    return out;
  }

 private:
  std::deque<std::string> m_recent;
  std::ofstream m_file;
};

std::string str(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Characters a user types: Russian letters of both cases, Latin, digits, punctuation, the
// characters the book file escapes, a non-breaking space, and some that Windows-1251 lacks.
const std::vector<QString> kTyped = [] {
  std::vector<QString> out;
  for (const char* s :
       {"а",  "б", "в", "г",      "д",      "е",      "ё",      "ж",      "з",         "и",
        "й",  "к", "л", "м",      "н",      "о",      "п",      "р",      "с",         "т",
        "у",  "ф", "х", "ц",      "ч",      "ш",      "щ",      "ъ",      "ы",         "ь",
        "э",  "ю", "я", "Ж",      "Ё",      "Я",      "Щ",      "П",      "a",         "b",
        "k",  "z", "Q", "X",      "0",      "1",      "5",      "9",      " ",         " ",
        ".",  ",", "-", "@",      "+",      "(",      ")",      "<",      ">",         "&",
        "\"", "'", ";", "\u00a0", "\u00fc", "\u20ac", "\u2116", "\u4e2d", "\U0001F600"})
    out.push_back(QString::fromUtf8(s));
  return out;
}();

// Texts copied in another program.
const std::vector<QString> kCopied = {QStringLiteral("Вставка"),
                                      QStringLiteral("первая строка\nвторая строка"),
                                      QStringLiteral("+7 (812) 123-45-67"),
                                      QStringLiteral("a@b.c"),
                                      QString(),
                                      QString::fromUtf8("ул.\u00a0Ленина,\r\nд.\u00a07 <&>")};

struct KeyPress {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  const char* name;
};
// The keys a user presses besides typing: moving, editing, the clipboard, the usual
// command keys of record windows.
const std::vector<KeyPress> kKeys = {
    {Qt::Key_Tab, Qt::NoModifier, "Tab"},
    {Qt::Key_Tab, Qt::ShiftModifier, "Shift+Tab"},
    {Qt::Key_Return, Qt::NoModifier, "Return"},
    {Qt::Key_Enter, Qt::KeypadModifier, "Enter"},
    {Qt::Key_Escape, Qt::NoModifier, "Escape"},
    {Qt::Key_Space, Qt::NoModifier, "Space"},
    {Qt::Key_Up, Qt::NoModifier, "Up"},
    {Qt::Key_Down, Qt::NoModifier, "Down"},
    {Qt::Key_Left, Qt::NoModifier, "Left"},
    {Qt::Key_Right, Qt::NoModifier, "Right"},
    {Qt::Key_Up, Qt::ShiftModifier, "Shift+Up"},
    {Qt::Key_Down, Qt::ShiftModifier, "Shift+Down"},
    {Qt::Key_Home, Qt::NoModifier, "Home"},
    {Qt::Key_End, Qt::NoModifier, "End"},
    {Qt::Key_End, Qt::ControlModifier, "Ctrl+End"},
    {Qt::Key_PageUp, Qt::NoModifier, "PageUp"},
    {Qt::Key_PageDown, Qt::NoModifier, "PageDown"},
    {Qt::Key_Backspace, Qt::NoModifier, "Backspace"},
    {Qt::Key_Delete, Qt::NoModifier, "Delete"},
    {Qt::Key_F2, Qt::NoModifier, "F2"},
    {Qt::Key_F4, Qt::NoModifier, "F4"},
    {Qt::Key_Down, Qt::AltModifier, "Alt+Down"},
    {Qt::Key_A, Qt::ControlModifier, "Ctrl+A"},
    {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"},
    {Qt::Key_X, Qt::ControlModifier, "Ctrl+X"},
    {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"},
    {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"},
    {Qt::Key_Insert, Qt::ShiftModifier, "Shift+Insert"},
    {Qt::Key_Insert, Qt::ShiftModifier, "Shift+Insert"},
    {Qt::Key_Insert, Qt::ControlModifier, "Ctrl+Insert"},
    {Qt::Key_Delete, Qt::ShiftModifier, "Shift+Delete"},
    {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
    {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Z"},
    {Qt::Key_N, Qt::ControlModifier, "Ctrl+N"},
    {Qt::Key_E, Qt::ControlModifier, "Ctrl+E"},
    {Qt::Key_S, Qt::ControlModifier, "Ctrl+S"},
    {Qt::Key_Return, Qt::ControlModifier, "Ctrl+Return"},
    {Qt::Key_Delete, Qt::ControlModifier, "Ctrl+Delete"},
};

// The key code a keyboard layout gives with a typed character: the upper-case letter's
// code, as the X11 platform does, and none for what no single key types.
int keyOf(const QString& piece) {
  if (piece.size() != 1) return Qt::Key_unknown;
  return static_cast<int>(piece.at(0).toUpper().unicode());
}

bool takesInput(ui::Kind kind) {
  switch (kind) {
    case ui::Kind::Edit:
    case ui::Kind::Memo:
    case ui::Kind::RichEdit:
    case ui::Kind::HotKey:
    case ui::Kind::ComboBox:
    case ui::Kind::ListBox:
    case ui::Kind::TreeView:
    case ui::Kind::RadioGroup:
    case ui::Kind::CheckBox:
    case ui::Kind::Button:
    case ui::Kind::ToolButton:
    case ui::Kind::PageControl:
    case ui::Kind::TrackBar:
      return true;
    default:
      return false;
  }
}

// A key as a keyboard sends it: the modifiers go down first and up last, and each event goes
// to the window that takes the keyboard at that moment. A key that closes a popup or a box
// leaves its remaining events to the window beneath, as the X server does once a window has
// gone. `text` is what the key types; by default the key's own character.
template <class Target>
void pressKey(Target target, Qt::Key key, Qt::KeyboardModifiers mods,
              std::optional<QString> text = std::nullopt) {
  struct Modifier {
    Qt::KeyboardModifier flag;
    Qt::Key key;
  };
  constexpr Modifier kModifiers[] = {{Qt::ShiftModifier, Qt::Key_Shift},
                                     {Qt::ControlModifier, Qt::Key_Control},
                                     {Qt::AltModifier, Qt::Key_Alt}};
  const QString typed = text ? *text : QString(QChar::fromLatin1(QTest::keyToAscii(key)));
  auto send = [&](bool press, int code, Qt::KeyboardModifiers held, const QString& t) {
    if (QWindow* w = target()) QTest::simulateEvent(w, press, code, held, t, false);
  };
  Qt::KeyboardModifiers held;
  for (const Modifier& m : kModifiers) {
    if (!(mods & m.flag)) continue;
    send(true, m.key, held, {});
    held |= m.flag;
  }
  send(true, key, mods, typed.at(0) == QChar() ? QString() : typed);
  send(false, key, mods, typed.at(0) == QChar() ? QString() : typed);
  held = mods;
  for (auto m = std::rbegin(kModifiers); m != std::rend(kModifiers); ++m) {
    if (!(mods & m->flag)) continue;
    send(false, m->key, held, {});
    held &= ~m->flag;
  }
}

bool underX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Under X: another client takes the clipboard and the primary selection and quits, as a
// program the user copied from and then closed does; afterwards no client owns either.
// Returns once the server has let them go.
void leaveSelectionsWithoutOwner() {
  auto atom = [](xcb_connection_t* c, std::string_view name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t a = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
  };
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    ADD_FAILURE() << "no connection to the X display";
    return;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
  xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
  xcb_set_selection_owner(c, window, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);

  xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
  for (int i = 0; i < 200 && xcb_connection_has_error(probe) == 0; ++i) {
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(probe, xcb_get_selection_owner(probe, clipboard), nullptr);
    const bool gone = owner == nullptr || owner->owner == XCB_NONE;
    std::free(owner);
    if (gone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  xcb_disconnect(probe);
}

// The rectangle of `w` that shows inside its top-level window, in the window's coordinates
// (empty when none of it shows).
QRect shownRect(const QWidget* w) {
  const QWidget* top = w->window();
  QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
  for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
    r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
  return r;
}

// A multi-line field's text as typed, and a control's text as such a field holds it: every
// line break a paragraph break, read back as "\n".
QString typedText(const QTextDocument& document) {
  QString text = document.toRawText();
  for (QChar& c : text)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  return text;
}
QString asTyped(const std::string& text) {
  QString shown = qs(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (QChar& c : shown)
    if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  return shown;
}

// The children of `parent` of type W that the view has not taken away (a discarded widget
// is hidden at once and deleted later).
template <class W>
std::vector<W*> shownChildren(const QWidget* parent) {
  std::vector<W*> out;
  for (W* w : parent->findChildren<W*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isHidden()) out.push_back(w);
  return out;
}

// What one look over the window found shown otherwise than held, a line per difference.
class Mismatches {
 public:
  void expect(const ui::Control& c, bool ok, const std::string& what) {
    if (!ok) m_lines.push_back(c.name() + ": " + what);
  }
  void expectText(const ui::Control& c, const QString& shown, const QString& held,
                  const char* what) {
    if (shown != held)
      m_lines.push_back(c.name() + ": " + what + " shows \"" + str(shown) + "\", holds \"" +
                        str(held) + "\"");
  }
  bool empty() const { return m_lines.empty(); }
  std::string text() const {
    std::string out;
    for (const std::string& l : m_lines) out += "  " + l + "\n";
    return out;
  }

 private:
  std::vector<std::string> m_lines;
};

void checkComboBox(Mismatches& m, const ui::ComboBox& c, const QComboBox& w) {
  const bool editable = c.style() == ui::ComboStyle::DropDown;
  m.expect(c, w.isEditable() == editable, "editable differs from its style");
  bool sameItems = w.count() == c.itemCount();
  for (int i = 0; sameItems && i < w.count(); ++i) sameItems = w.itemText(i) == qs(c.item(i));
  m.expect(c, sameItems,
           "items differ (" + std::to_string(w.count()) + " shown, " +
               std::to_string(c.itemCount()) + " held)");
  if (!sameItems) return;
  if (!editable || w.lineEdit() == nullptr) {
    m.expect(c, w.currentIndex() == c.itemIndex(),
             "shows item " + std::to_string(w.currentIndex()) + ", holds item " +
                 std::to_string(c.itemIndex()));
    return;
  }
  m.expectText(c, w.lineEdit()->text(), qs(c.text()), "field");
  // While the typed text matches no item, the widget's current item may lag behind the
  // model's; once the text is the chosen item's, both agree.
  const QString chosen = c.itemIndex() >= 0 ? qs(c.item(c.itemIndex())) : QString();
  if (chosen == qs(c.text()))
    m.expect(c, w.currentIndex() == c.itemIndex(),
             "shows item " + std::to_string(w.currentIndex()) + ", holds item " +
                 std::to_string(c.itemIndex()));
}

void checkListBox(Mismatches& m, const ui::ListBox& c, const QListView& w) {
  const QAbstractItemModel* model = w.model();
  bool same = model->rowCount() == c.itemCount();
  for (int i = 0; same && i < c.itemCount(); ++i)
    same = model->index(i, 0).data().toString() == qs(c.item(i));
  m.expect(c, same,
           "items differ (" + std::to_string(model->rowCount()) + " shown, " +
               std::to_string(c.itemCount()) + " held)");
  if (!same) return;
  for (int i = 0; i < c.itemCount(); ++i)
    m.expect(c, w.selectionModel()->isSelected(model->index(i, 0)) == c.selected(i),
             "item " + std::to_string(i) + " highlighted differently");
  const QModelIndex current = w.selectionModel()->currentIndex();
  m.expect(c, (current.isValid() ? current.row() : -1) == c.itemIndex(),
           "focused item " + std::to_string(current.isValid() ? current.row() : -1) + ", holds " +
               std::to_string(c.itemIndex()));
}

void checkTree(Mismatches& m, const ui::TreeView& c, const QTreeWidget& w) {
  std::vector<QTreeWidgetItem*> items;
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
    items.push_back(item);
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
  };
  for (int i = 0; i < w.topLevelItemCount(); ++i) walk(w.topLevelItem(i));
  bool same = items.size() == c.nodes().size();
  for (std::size_t i = 0; same && i < items.size(); ++i)
    same = items[i]->text(0) == qs(c.nodes()[i].text);
  m.expect(c, same, "nodes differ");
  if (!same) return;
  const int selected = c.selectedNode();
  QTreeWidgetItem* held = selected >= 0 && selected < static_cast<int>(items.size())
                              ? items[static_cast<std::size_t>(selected)]
                              : nullptr;
  m.expect(c, w.currentItem() == held, "current node differs from the selected one");
}

void checkRadioGroup(Mismatches& m, const ui::RadioGroup& c, const QGroupBox& w) {
  m.expectText(c, w.title(), qs(c.caption()), "caption");
  const auto buttons = shownChildren<QRadioButton>(&w);
  m.expect(c, buttons.size() == c.items().size(), "number of items differs");
  if (buttons.size() != c.items().size()) return;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    m.expectText(c, buttons[i]->text(), qs(c.items()[i]), "item");
    m.expect(c, buttons[i]->isChecked() == (static_cast<int>(i) == c.itemIndex()),
             "item " + std::to_string(i) + " checked differently");
  }
}

void checkPageControl(Mismatches& m, const ui::PageControl& c, const QWidget& w) {
  const QTabBar* tabs = w.findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
  const auto pages = c.pages();
  if (tabs != nullptr) {
    m.expect(c, tabs->count() == static_cast<int>(pages.size()), "number of tabs differs");
    for (int i = 0; i < tabs->count() && i < static_cast<int>(pages.size()); ++i)
      m.expectText(*pages[static_cast<std::size_t>(i)], tabs->tabText(i),
                   qs(pages[static_cast<std::size_t>(i)]->caption()), "tab");
    m.expect(c, tabs->currentIndex() == c.activePageIndex(),
             "tab " + std::to_string(tabs->currentIndex()) + " current, page " +
                 std::to_string(c.activePageIndex()) + " active");
  }
}

// Everything a control shows against what it holds; the pages' visibility is their page
// control's (only the active one shows).
std::string mismatches(const ui::qt::Window& window, const ui::Form& form) {
  Mismatches m;
  for (ui::Component* component : form.components()) {
    if (!component->isControl()) continue;
    const auto& c = static_cast<const ui::Control&>(*component);
    QWidget* w = window.widgetFor(c);
    if (w == nullptr) continue;
    m.expect(c, w->testAttribute(Qt::WA_ForceDisabled) == !c.enabled(),
             c.enabled() ? "disabled, held enabled" : "enabled, held disabled");
    if (c.kind() == ui::Kind::TabSheet) {
      const auto* pages = static_cast<const ui::PageControl*>(c.parent());
      m.expect(c, w->isHidden() == (pages->activePage() != &c),
               w->isHidden() ? "hidden while its page is active" : "shown while not active");
    } else {
      m.expect(c, w->isHidden() == !c.visible(),
               c.visible() ? "hidden, held visible" : "shown, held hidden");
    }
    switch (c.kind()) {
      case ui::Kind::Edit: {
        const auto& e = static_cast<const ui::Edit&>(c);
        const auto* line = qobject_cast<const QLineEdit*>(w);
        m.expectText(c, line->text(), qs(e.text()), "text");
        m.expect(c, line->isReadOnly() == e.readOnly(), "read-only differs");
        break;
      }
      case ui::Kind::Memo: {
        const auto& e = static_cast<const ui::Memo&>(c);
        const auto* memo = qobject_cast<const QPlainTextEdit*>(w);
        m.expectText(c, typedText(*memo->document()), asTyped(e.text()), "text");
        m.expect(c, memo->isReadOnly() == e.readOnly(), "read-only differs");
        break;
      }
      case ui::Kind::RichEdit:
        m.expectText(c, typedText(*qobject_cast<const QTextEdit*>(w)->document()),
                     asTyped(static_cast<const ui::RichEdit&>(c).text()), "text");
        break;
      case ui::Kind::HotKey:
        m.expectText(c, qobject_cast<const QLineEdit*>(w)->text(),
                     qs(static_cast<const ui::HotKey&>(c).shortcut()), "shortcut");
        break;
      case ui::Kind::ComboBox:
        checkComboBox(m, static_cast<const ui::ComboBox&>(c), *qobject_cast<const QComboBox*>(w));
        break;
      case ui::Kind::ListBox:
        checkListBox(m, static_cast<const ui::ListBox&>(c), *qobject_cast<const QListView*>(w));
        break;
      case ui::Kind::TreeView:
        checkTree(m, static_cast<const ui::TreeView&>(c), *qobject_cast<const QTreeWidget*>(w));
        break;
      case ui::Kind::RadioGroup:
        checkRadioGroup(m, static_cast<const ui::RadioGroup&>(c),
                        *qobject_cast<const QGroupBox*>(w));
        break;
      case ui::Kind::CheckBox: {
        const auto& b = static_cast<const ui::CheckBox&>(c);
        const auto* box = qobject_cast<const QCheckBox*>(w);
        m.expectText(c, box->text(), qs(b.caption()), "caption");
        m.expect(c, box->isChecked() == b.checked(), "checked differently");
        break;
      }
      case ui::Kind::Button:
        m.expectText(c, qobject_cast<const QPushButton*>(w)->text(),
                     qs(static_cast<const ui::Button&>(c).caption()), "caption");
        break;
      case ui::Kind::Label:
      case ui::Kind::StaticText:
        m.expectText(c, qobject_cast<const QLabel*>(w)->text(),
                     qs(static_cast<const ui::CaptionControl&>(c).caption()), "caption");
        break;
      case ui::Kind::GroupBox:
        m.expectText(c, qobject_cast<const QGroupBox*>(w)->title(),
                     qs(static_cast<const ui::GroupBox&>(c).caption()), "caption");
        break;
      case ui::Kind::TrackBar: {
        const auto& t = static_cast<const ui::TrackBar&>(c);
        m.expect(c, qobject_cast<const QSlider*>(w)->value() == t.position(), "position differs");
        break;
      }
      case ui::Kind::PageControl:
        checkPageControl(m, static_cast<const ui::PageControl&>(c), *w);
        break;
      case ui::Kind::StatusBar: {
        const auto& bar = static_cast<const ui::StatusBar&>(c);
        const auto panels = shownChildren<QLabel>(w);
        m.expect(c, panels.size() == bar.panels().size(), "number of panels differs");
        for (std::size_t i = 0; i < panels.size() && i < bar.panels().size(); ++i)
          m.expectText(c, panels[i]->text(), qs(bar.panels()[i].text), "panel");
        break;
      }
      default:
        break;
    }
  }
  if (window.windowTitle() != qs(form.caption()))
    return "window caption shows \"" + str(window.windowTitle()) + "\", holds \"" + form.caption() +
           "\"\n" + m.text();
  return m.text();
}

// The program's boxes, the real Qt ones, each answered as a user would once it is up: a
// message box by Return, Escape, Space or a click on its button; the file dialog cancelled
// or given one of the test's paths, typed into its name field.
class AnsweredBoxes final : public ui::Dialogs {
 public:
  AnsweredBoxes(Dice& dice, EventLog& log) : m_dice(dice), m_log(log) {}

  void showMessage(const std::string& text) override {
    m_log.add("  message box: " + text);
    answerSoon();
    m_real.showMessage(text);
  }
  void showError(const std::string& text) override {
    m_log.add("  error box: " + text);
    answerSoon();
    m_real.showError(text);
  }
  std::optional<std::string> openFile(const std::string& initialDir,
                                      const std::string& fileName) override {
    m_log.add("  file dialog");
    answerSoon();
    auto chosen = m_real.openFile(initialDir, fileName);
    m_log.add("  file dialog gave " + (chosen ? *chosen : std::string("nothing")));
    return chosen;
  }

  // The paths the file dialog may be given.
  std::vector<std::string> paths;
  int answered = 0;

 private:
  // Waits for the box to come up in its own event loop, then answers it; tries again while
  // it stays open (Space with no button focused presses nothing).
  void answerSoon() {
    QTimer::singleShot(0, [this] { find(0); });
  }
  void find(int tries) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible())
      answer(modal, 0);
    else if (tries < 500)
      QTimer::singleShot(2, [this, tries] { find(tries + 1); });
    else
      ADD_FAILURE() << "a box was to be shown, but none came up";
  }
  void answer(QPointer<QWidget> box, int tries) {
    if (box == nullptr || !box->isVisible()) {
      ++answered;
      return;
    }
    if (tries >= 20) {
      ADD_FAILURE() << "the box " << box->metaObject()->className() << " did not close";
      if (auto* dialog = qobject_cast<QDialog*>(box.data())) dialog->reject();
      return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(box.data()))
      answerFiles(*files, tries);
    else
      answerBox(*box);
    QTimer::singleShot(0, [this, box, tries] { answer(box, tries + 1); });
  }

  void answerBox(QWidget& box) {
    QWindow* win = box.windowHandle();
    auto keys = [handle = QPointer<QWindow>(win)] { return handle.data(); };
    switch (m_dice.below(4)) {
      case 0:
        m_log.add("  box: Return");
        pressKey(keys, Qt::Key_Return, Qt::NoModifier);
        break;
      case 1:
        m_log.add("  box: Escape");
        pressKey(keys, Qt::Key_Escape, Qt::NoModifier);
        break;
      case 2:
        m_log.add("  box: Space");
        pressKey(keys, Qt::Key_Space, Qt::NoModifier);
        break;
      default: {
        auto buttons = box.findChildren<QPushButton*>();
        if (buttons.isEmpty()) return;
        QPushButton* b = buttons.at(m_dice.below(static_cast<int>(buttons.size())));
        m_log.add("  box: click " + str(b->text()));
        const QPoint at = b->mapTo(&box, b->rect().center());
        QTest::mouseMove(win, at);
        QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, at);
        break;
      }
    }
  }

  void answerFiles(QFileDialog& dialog, int tries) {
    QWindow* win = dialog.windowHandle();
    auto keys = [handle = QPointer<QWindow>(win)] { return handle.data(); };
    const int choice = tries >= 10 ? 0 : m_dice.below(4);
    if (choice == 0) {
      m_log.add("  file dialog: Escape");
      pressKey(keys, Qt::Key_Escape, Qt::NoModifier);
      return;
    }
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (choice == 1 || name == nullptr) {
      QPushButton* cancel = nullptr;
      if (auto* box = dialog.findChild<QDialogButtonBox*>())
        cancel = box->button(QDialogButtonBox::Cancel);
      if (cancel == nullptr) return;
      m_log.add("  file dialog: click Cancel");
      const QPoint at = cancel->mapTo(&dialog, cancel->rect().center());
      QTest::mouseMove(win, at);
      QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, at);
      return;
    }
    const std::string& path = m_dice.of(paths);
    m_log.add("  file dialog: type " + path);
    const QPoint at = name->mapTo(&dialog, name->rect().center());
    QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, at);
    pressKey(keys, Qt::Key_A, Qt::ControlModifier);
    for (const QChar ch : qs(path))
      pressKey(keys, Qt::Key(keyOf(QString(ch))), Qt::NoModifier, QString(ch));
    pressKey(keys, Qt::Key_Return, Qt::NoModifier);
  }

  Dice& m_dice;
  EventLog& m_log;
  ui::qt::QtDialogs m_real;
};

// The program started over its own form and start-up with the sample book, and the user's
// hands on it: one random event at a time, each followed by the look at every widget.
class RandomWidgets : public test_support::ShownProgram {
 protected:
  void SetUp() override {
    const fs::path book = tmp.path() / "book.xml";
    const fs::path other = tmp.path() / "другая книга.xml";
    writeFile(book, text::windows1251::fromUtf8(kBook));
    writeFile(other, text::windows1251::fromUtf8(kOtherBook));
    writeFile(tmp.path() / "broken.xml", "<?xml version=\"1.0\"?>\n<parent><user>\n");
    writeFile(programDir / "lang.ini", readFile(PHONEBOOK_SHIPPED_LANG_INI));
    writeFile(programDir / "config.ini",
              text::windows1251::fromUtf8("[SETTING]\nedFilepath=" + book.string() +
                                          "\nlastgroup=Друзья\nlastrecord=lena\n"));
    // The file dialog keeps its history in the user's settings; they go to the temporary
    // folder, not the home folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((tmp.path() / "settings").string()));
    m_boxes.paths = {book.string(), other.string(), (tmp.path() / "broken.xml").string(),
                     (tmp.path() / "новая.xml").string(), tmp.path().string()};

    // The developer panel makes a book in the working folder, and a path typed over makes
    // the program write wherever it names (a relative one from the working folder): the
    // session works inside the temporary folder.
    m_workingFolder = fs::current_path();
    fs::create_directories(tmp.path() / "work");
    fs::current_path(tmp.path() / "work");

    start();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    settle();
    m_nestedMenus.callOnTimeout([this] { answerMenuInItsOwnLoop(); });
    m_nestedMenus.start(5);
  }
  void TearDown() override {
    ShownProgram::TearDown();
    m_elsewhere.reset();
    if (!m_workingFolder.empty()) fs::current_path(m_workingFolder);
  }
  ui::Dialogs& boxes() override { return m_boxes; }

  // One event of the user's hands, described in the log before it happens.
  void act() {
    const int roll = m_dice.below(100);
    if (roll < 34)
      click(Qt::LeftButton);
    else if (roll < 38)
      doubleClick();
    else if (roll < 43)
      click(Qt::MiddleButton);
    else if (roll < 45)
      click(Qt::RightButton);
    else if (roll < 48)
      wheel();
    else if (roll < 78)
      key();
    else if (roll < 93)
      type();
    else if (roll < 96)
      copyElsewhere();
    else if (roll < 98)
      emptyClipboard();
    else if (roll < 99)
      goElsewhereAndBack();
    else
      toggleMaximised();
  }

  // The window the keyboard and the mouse reach: an open popup (a combo box's list, a
  // context menu) takes them while it is up.
  QWidget* surface() const {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    return window.get();
  }

  // The window that takes the keyboard, asked afresh for every key event.
  auto keyboardWindow() const {
    return [this] { return surface()->windowHandle(); };
  }

  // A point on a random visible, enabled control, aimed where its parts are: a tab, an
  // item, a radio button; while a popup is up mostly one of its items.
  QPoint aim(QWidget*& on, std::string& what) {
    if (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr && m_dice.chance(75)) {
      on = popup;
      what = popup->metaObject()->className();
      if (auto* view = popup->findChild<QAbstractItemView*>();
          view != nullptr && view->model()->rowCount() > 0) {
        const int row = m_dice.below(view->model()->rowCount());
        const QRect r = view->visualRect(view->model()->index(row, 0));
        what += " row " + std::to_string(row);
        if (!r.isEmpty()) return view->viewport()->mapTo(popup, r.center());
      }
      if (auto* menu = qobject_cast<QMenu*>(popup); menu != nullptr && !menu->actions().isEmpty()) {
        QAction* a = menu->actions().at(m_dice.below(static_cast<int>(menu->actions().size())));
        what += " " + str(a->text());
        return menu->actionGeometry(a).center();
      }
      return m_dice.inside(popup->rect());
    }
    on = window.get();
    // Controls that take input are aimed at three times as often as the pictures, frames
    // and labels between them.
    std::vector<const ui::Control*> shown;
    for (ui::Component* c : form->components()) {
      if (!c->isControl()) continue;
      QWidget* w = window->widgetFor(*c);
      if (w == nullptr || !w->isVisible() || !w->isEnabled() || shownRect(w).isEmpty()) continue;
      const auto* control = static_cast<const ui::Control*>(c);
      for (int i = takesInput(c->kind()) ? 3 : 1; i > 0; --i) shown.push_back(control);
    }
    if (shown.empty()) return m_dice.inside(window->rect());
    const ui::Control& c = *m_dice.of(shown);
    QWidget* w = window->widgetFor(c);
    what = c.name();
    QWidget* part = w;
    QRect r = w->rect();
    if (auto* tabs = w->findChild<QTabBar*>(QString(), Qt::FindDirectChildrenOnly);
        tabs != nullptr && tabs->isVisible() && tabs->count() > 0 && m_dice.chance(80)) {
      const int i = m_dice.below(tabs->count());
      part = tabs;
      r = tabs->tabRect(i);
      what += " tab " + std::to_string(i);
    } else if (auto buttons = shownChildren<QRadioButton>(w); !buttons.empty()) {
      const std::size_t i =
          static_cast<std::size_t>(m_dice.below(static_cast<int>(buttons.size())));
      part = buttons[i];
      r = part->rect();
      what += " item " + std::to_string(i);
    } else if (auto* list = qobject_cast<QAbstractItemView*>(w);
               list != nullptr && list->model()->rowCount() > 0 && m_dice.chance(80)) {
      const int row = m_dice.below(list->model()->rowCount());
      const QRect item = list->visualRect(list->model()->index(row, 0));
      if (!item.isEmpty()) {
        part = list->viewport();
        r = item & part->rect();
        what += " row " + std::to_string(row);
      }
    }
    QRect target(part->mapTo(window.get(), r.topLeft()), r.size());
    target &= shownRect(part);
    if (target.isEmpty()) target = shownRect(w);
    return m_dice.inside(target);
  }

  Qt::KeyboardModifiers someModifiers() {
    switch (m_dice.below(10)) {
      case 0:
        return Qt::ShiftModifier;
      case 1:
        return Qt::ControlModifier;
      default:
        return Qt::NoModifier;
    }
  }

  static const char* buttonName(Qt::MouseButton b) {
    return b == Qt::LeftButton ? "left" : b == Qt::MiddleButton ? "middle" : "right";
  }
  std::string where(QWidget* on, QPoint at, const std::string& what) const {
    return "at " + std::to_string(at.x()) + "," + std::to_string(at.y()) +
           (on == window.get() ? "" : " of the popup") + " (" + what + ")";
  }

  void click(Qt::MouseButton button) {
    QWidget* on = nullptr;
    std::string what;
    const QPoint at = aim(on, what);
    const Qt::KeyboardModifiers mods = button == Qt::LeftButton ? someModifiers() : Qt::NoModifier;
    log(std::string("click ") + buttonName(button) + (mods ? "+mod" : "") + " " +
        where(on, at, what));
    QPointer<QWidget> target(on);
    // The mouse gets there first, as a real one does (a combo box's list takes a click on
    // an item at once only once the mouse has moved over it).
    QTest::mouseMove(on->windowHandle(), at);
    if (target == nullptr || !target->isVisible()) return;
    QTest::mouseClick(on->windowHandle(), button, mods, at);
  }
  void doubleClick() {
    QWidget* on = nullptr;
    std::string what;
    const QPoint at = aim(on, what);
    log("double click " + where(on, at, what));
    QPointer<QWidget> target(on);
    QTest::mouseMove(on->windowHandle(), at);
    if (target == nullptr || !target->isVisible()) return;
    QTest::mouseDClick(on->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  }
  void wheel() {
    QWidget* on = nullptr;
    std::string what;
    const QPoint at = aim(on, what);
    const int dy = m_dice.chance(50) ? 120 : -120;
    log("wheel " + std::to_string(dy) + " " + where(on, at, what));
    QWidget* under = on->childAt(at);
    if (under == nullptr) under = on;
    const QPoint local = under->mapFrom(on, at);
    QWheelEvent e(local, under->mapToGlobal(local), QPoint(), QPoint(0, dy), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &e);
  }
  void key() {
    const KeyPress& k = m_dice.of(kKeys);
    log(std::string("key ") + k.name);
    pressKey(keyboardWindow(), k.key, k.mods);
  }
  void type() {
    QString text;
    const int n = 1 + m_dice.below(6);
    for (int i = 0; i < n; ++i) text += m_dice.of(kTyped);
    log("type \"" + str(text) + "\"");
    std::vector<QString> pieces;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
      pieces.push_back(text.mid(i, len));
      i += len - 1;
    }
    for (const QString& piece : pieces) {
      const bool upper = piece.size() == 1 && piece.at(0).isUpper();
      pressKey(keyboardWindow(), Qt::Key(keyOf(piece)), upper ? Qt::ShiftModifier : Qt::NoModifier,
               piece);
    }
  }
  void copyElsewhere() {
    const QString text = m_dice.of(kCopied);
    log("another program copies \"" + str(text) + "\"");
    QApplication::clipboard()->setText(text);
    if (QApplication::clipboard()->supportsSelection())
      QApplication::clipboard()->setText(text, QClipboard::Selection);
  }
  void emptyClipboard() {
    if (underX()) {
      log("the program that owned the clipboard quits");
      leaveSelectionsWithoutOwner();
    } else {
      log("the clipboard is emptied");
      QApplication::clipboard()->clear();
    }
  }
  void goElsewhereAndBack() {
    log("another window is used, then this one again");
    if (!m_elsewhere) {
      m_elsewhere = std::make_unique<QWidget>();
      m_elsewhere->setWindowTitle(QStringLiteral("elsewhere"));
      m_elsewhere->resize(120, 80);
    }
    m_elsewhere->show();
    m_elsewhere->activateWindow();
    if (!QTest::qWaitForWindowActive(m_elsewhere.get(), 1000)) log("  (it did not become active)");
    m_elsewhere->hide();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get(), 1000)) log("  (this one did not come back)");
  }
  void toggleMaximised() {
    const bool maximised = window->isMaximized();
    log(maximised ? "the window is restored" : "the window is maximised");
    if (maximised)
      window->showNormal();
    else
      window->showMaximized();
    QApplication::processEvents();
  }

  // A menu that runs an event loop of its own (a scroll bar's) holds up the event that
  // opened it until it is closed, so it is answered from inside that loop: Escape or one of
  // its items. Menus that just pop up are left to the next events.
  void answerMenuInItsOwnLoop() {
    if (QThread::currentThread()->loopLevel() == 0) return;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || QApplication::activeModalWidget() != nullptr) return;
    QWindow* win = menu->windowHandle();
    QList<QAction*> items;
    for (QAction* a : menu->actions())
      if (a->isEnabled() && !a->isSeparator()) items.push_back(a);
    if (items.isEmpty() || m_dice.chance(50)) {
      m_log.add("  menu: Escape");
      pressKey([handle = QPointer<QWindow>(win)] { return handle.data(); }, Qt::Key_Escape,
               Qt::NoModifier);
      return;
    }
    QAction* a = items.at(m_dice.below(static_cast<int>(items.size())));
    m_log.add("  menu: click " + str(a->text()));
    const QPoint at = menu->actionGeometry(a).center();
    QTest::mouseMove(win, at);
    QTest::mouseClick(win, Qt::LeftButton, Qt::NoModifier, at);
  }

  void log(const std::string& what) { m_log.add("#" + std::to_string(m_event) + " " + what); }

  // The window's coalesced repaint has run and the loop is idle, deferred deletions done.
  void idle() {
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
  }

  void runSession() {
    const Session& run = m_run;
    std::cout << "[ RANDOM   ] seed " << run.seed << ", " << run.events << " events, "
              << (QAccessible::isActive() ? "accessibility active" : "accessibility off") << " on "
              << str(QGuiApplication::platformName())
              << "; replay with PHONEBOOK_MONKEY_SEED=" << run.seed
              << " PHONEBOOK_MONKEY_EVENTS=" << run.events << std::endl;
    m_log.add(std::string("session: seed ") + std::to_string(run.seed) + ", accessibility " +
              (QAccessible::isActive() ? "active" : "off") + ", " +
              str(QGuiApplication::platformName()));
    for (m_event = 1; m_event <= run.events; ++m_event) {
      act();
      idle();
      const std::string wrong = mismatches(*window, *form);
      if (!wrong.empty()) {
        FAIL() << "seed " << run.seed << ", after event " << m_event
               << " a widget shows other than its control holds:\n"
               << wrong << "the last events:\n"
               << m_log.recent();
      }
      if (::testing::Test::HasFailure())
        FAIL() << "seed " << run.seed << ", event " << m_event << "; the last events:\n"
               << m_log.recent();
    }
    // Leaving from wherever the session ended: popups closed, the window closed.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    idle();
    form->boundary([&] { form->FormClose(); });
    std::cout << "[ RANDOM   ] " << run.events << " events, " << m_boxes.answered
              << " boxes answered" << std::endl;
  }

  Session m_run = sessionFromEnvironment();
  Dice m_dice{m_run.seed};
  EventLog m_log{m_run.log};
  AnsweredBoxes m_boxes{m_dice, m_log};
  std::unique_ptr<QWidget> m_elsewhere;
  QTimer m_nestedMenus;
  fs::path m_workingFolder;
  int m_event = 0;
};

// Run once as it stands and once with --accessible (see tests/window/CMakeLists.txt), where
// every focus change and widget update also goes through the accessible interfaces.
TEST_F(RandomWidgets, SurvivesAndShowsWhatTheControlsHold) { runSession(); }

}  // namespace
