// Memory that runs out under the window's own actions: the program's window is started on a
// small Windows-1251 book and one user action (the start-up itself, an apply by the tool
// button or by Ctrl+Enter, a create, a delete) is made once per allocation it makes, that
// allocation failing (operator new, libxml2's allocator, the record table's memory; see
// tests/support/failing_allocator.h). After each failure the action has either finished as it
// does with no failure (the same window, the same files), or it has shown exactly one
// error box saying that memory ran out, with the book's file and config.ini as they were
// before it; the same action then works and leaves what it leaves with no failure. Nothing
// may crash, end the program or leak (AddressSanitizer's leak check at the end of the run).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_form.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/temp_folder.h"
#include "text/windows1251.h"
#include "ui/controls.h"
#include "ui/dialogs.h"

namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::writeFile;
using test_support::failing::NothingFails;

// The texts a box may show when memory ran out: the window's own, and the store's report
// of a book that could not be read for it.
constexpr std::string_view kNoMemory =
    "Not enough memory to finish; the phone book's file is as it was";
constexpr std::string_view kNoMemoryToRead = "Not enough memory to read the phone book";
// Memory that ran out once the file was written, which the change cannot be taken out of.
constexpr std::string_view kSavedWithoutMemory =
    "Not enough memory to finish; the change is saved in the phone book's file";

// The boxes the window shows, recorded apart from the allocations counted: the recording
// is the test's, not the program's.
class Boxes final : public ui::RecordingDialogs {
 public:
  void showMessage(const std::string& text) override {
    NothingFails recording;
    RecordingDialogs::showMessage(text);
  }
  void showError(const std::string& text) override {
    NothingFails recording;
    RecordingDialogs::showError(text);
  }
};

std::string cp1251(std::string_view utf8) { return text::windows1251::fromUtf8(utf8); }

std::string user(std::string_view group, std::string_view nick, std::string_view family,
                 std::string_view mail, std::string_view phone, std::string_view desc) {
  return "<user><groupname>" + std::string(group) + "</groupname><nick>" + std::string(nick) +
         "</nick><family>" + std::string(family) +
         "</family><name>Имя</name><lastname>Отчество</lastname><sex>Мужской</sex>"
         "<birthday>1.2.1990</birthday><icq>123</icq><adress>Улица</adress><emails><mail0>" +
         std::string(mail) + "</mail0></emails><phonenumbers><phone0>" + std::string(phone) +
         "</phone0><disc0>" + std::string(desc) + "</disc0></phonenumbers></user>";
}

// The program's own kind of book: Windows-1251, a record a line, saved by splicing.
const std::string kBook =
    cp1251("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n  " +
           user("Друзья", "ник", "Иванов", "i@example.org", "123", "дом") + "\n  " +
           user("Работа", "шеф", "Петров", "p@example.org", "456", "раб") + "\n  " +
           user("Друзья", "друг", "Сидоров", "s@example.org", "789", "моб") + "\n</parent>\n");

// One window over a program folder (the same for every run of an action, so that the
// paths the window writes compare) that holds the book, config.ini and lang.ini. The
// window is made, then its start-up runs through its boundary, as the program runs them.
class Session {
 public:
  explicit Session(const test_support::TempFolder& folder) : dir(folder) {
    writeFile(book, kBook);
    writeFile(dir.file("config.ini"),
              cp1251("[SETTING]\nedFilepath=" + book +
                     "\nlastgroup=Друзья\nlastrecord=друг\nchOntop=1\nrgSearchtype=1\n"));
    writeFile(dir.file("lang.ini"),
              cp1251("[LANGUAGES]\nLang1=English\nLang2=Русский\n[English]\nForm1=Phone Book\n"));
  }

  // Makes the window; `counting` runs just before its start-up.
  void start(const std::function<void()>& counting = [] {}) {
    form = std::make_unique<app::MainForm>(boxes, dir.path().string());
    counting();
    form->boundary([&] { form->FormCreate(); });
  }

  std::string bookBytes() const { return readFile(book); }
  std::string config() const { return readFile(dir.file("config.ini")); }

  const test_support::TempFolder& dir;
  std::string book = dir.file("book.xml");
  Boxes boxes;
  std::unique_ptr<app::MainForm> form;
};

std::string joined(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& i : items) s += i + ";";
  return s;
}

// Every control the window has, a line each: what it holds and how it stands, so that a
// control left half updated shows. Then the remembered state and the records in memory.
std::vector<std::string> windowLines(const app::MainForm& f) {
  std::vector<std::string> out;
  for (const ui::Component* c : f.components()) {
    if (!c->isControl()) continue;
    const auto& control = static_cast<const ui::Control&>(*c);
    std::string line = c->name() + (control.enabled() ? " on" : " off") +
                       (control.visible() ? " shown" : " hidden");
    if (const auto* t = dynamic_cast<const ui::TextControl*>(c))
      line += (t->readOnly() ? " read-only " : " ") + t->text();
    if (const auto* combo = dynamic_cast<const ui::ComboBox*>(c))
      line += " [" + joined(combo->items()) + "] " + std::to_string(combo->itemIndex()) + " " +
              combo->text() + (combo->style() == ui::ComboStyle::DropDown ? " drop-down" : "");
    if (const auto* list = dynamic_cast<const ui::ListBox*>(c)) {
      line += " [" + joined(list->items()) + "] " + std::to_string(list->itemIndex()) + " marked";
      for (int i = 0; i < list->itemCount(); ++i)
        if (list->selected(i)) line += " " + std::to_string(i);
    }
    if (const auto* box = dynamic_cast<const ui::CheckBox*>(c))
      line += box->checked() ? " ticked" : "";
    if (const auto* group = dynamic_cast<const ui::RadioGroup*>(c))
      line += " " + std::to_string(group->itemIndex());
    out.push_back(line);
  }
  const book::BookState& s = f.bookState();
  out.push_back("CurrentRecord " + std::to_string(s.CurrentRecord) + ", LastRecord " +
                s.LastRecord + ", LastGroup " + s.LastGroup);
  const store::PhoneBook& book = f.phoneBook();
  out.push_back(book.isOpen() ? "open, " + std::to_string(book.recordCount()) + " records"
                              : "no book open");
  return out;
}

// The lines of `got` that are not those of `want`, with what was wanted.
std::string differences(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  std::string out;
  for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    const std::string g = i < got.size() ? got[i] : "(none)";
    const std::string w = i < want.size() ? want[i] : "(none)";
    if (g != w) out += "\n  got:  " + g + "\n  want: " + w;
  }
  return out;
}

// What one run of an action leaves: the window, the boxes it showed, the files.
struct Outcome {
  std::vector<std::string> window;
  std::vector<std::string> errors;
  std::vector<std::string> messages;
  std::string book;
  std::string config;
};

Outcome outcomeOf(const Session& s) {
  return {windowLines(*s.form), s.boxes.errors, s.boxes.messages, s.bookBytes(), s.config()};
}

// An action of the user: what readies the window for it (nothing failing), and the action
// itself, whose allocations fail in turn.
struct Action {
  std::string_view name;
  std::function<void(Session&)> prepare;
  std::function<void(Session&)> act;
};

void typeAnEdit(Session& s) {
  s.form->tbEdit.userClick();
  s.form->edNick.userSetText("новый ник");
  s.form->edFamily.userSetText("Кузнецов");
  s.form->cbGroup.userType("Семья");
}

const Action kActions[] = {
    {"apply by tbApply", typeAnEdit, [](Session& s) { s.form->tbApply.userClick(); }},
    {"apply by Ctrl+Enter", typeAnEdit,
     [](Session& s) {
       s.form->userCommandKey({ui::kKeyReturn, {.ctrl = true}});
     }},
    {"create", [](Session&) {}, [](Session& s) { s.form->tbCreate.userClick(); }},
    {"apply of a created record",
     [](Session& s) {
       s.form->tbCreate.userClick();
       s.form->edNick.userSetText("новая");
       s.form->edICQ.userSetText("555");
     },
     [](Session& s) { s.form->tbApply.userClick(); }},
    {"delete", [](Session& s) { s.form->ListBox1.userClick(1); },
     [](Session& s) { s.form->tbDelete.userClick(); }},
};

// Makes the action on a new window, allocation `failing` of it failing (-1: none), and
// returns how many allocations it made.
long run(Session& s, const Action& a, long failing) {
  s.start();
  a.prepare(s);
  s.boxes.errors.clear();
  s.boxes.messages.clear();
  test_support::failing::startCounting(failing);
  a.act(s);
  test_support::failing::stopFailing();
  return test_support::failing::allocationsMade();
}

// The number of results the test has had so far, failed checks among them.
int resultCount() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// After this many allocations whose failure went wrong an action's sweep stops.
constexpr int kFaultsShown = 3;

// The checks after allocation `n` failed in an action whose failure-free run left `clean`;
// `before` is what the window and the files held just before the action; `again` makes the
// action once more with nothing failing.
void checkAfterFailure(Session& s, long n, const Outcome& before, const Outcome& clean,
                       const std::function<void()>& again) {
  NothingFails checking;
  const Outcome got = outcomeOf(s);
  const std::string at = "allocation " + std::to_string(n) + ": ";
  if (got.errors.empty() && got.messages == clean.messages) {
    // It finished: as if nothing had failed.
    EXPECT_EQ(differences(got.window, clean.window), "")
        << at << "finished otherwise than with no failure";
    EXPECT_EQ(got.book, clean.book) << at;
    EXPECT_EQ(got.config, clean.config) << at;
    return;
  }
  ASSERT_EQ(got.errors.size(), 1u) << at << joined(got.errors) << joined(got.messages);
  EXPECT_EQ(got.messages, clean.messages) << at;
  const bool saved = got.errors[0] == kSavedWithoutMemory;
  EXPECT_TRUE(got.errors[0] == kNoMemory || got.errors[0] == kNoMemoryToRead || saved)
      << at << got.errors[0];
  if (saved) {
    // The file holds the change; the window shows the book again once the user cancels
    // what is left of the edit and has the lists rebuilt.
    EXPECT_EQ(got.book, clean.book) << at << "the change is not in the file";
    EXPECT_EQ(got.config, clean.config) << at;
    s.boxes.errors.clear();
    if (!s.form->ListBox1.enabled()) s.form->tbCancel.userClick();
    s.form->Button1.userClick();
    const Outcome rebuilt = outcomeOf(s);
    EXPECT_EQ(rebuilt.errors, clean.errors) << at << "rebuilt";
    EXPECT_EQ(differences(rebuilt.window, clean.window), "") << at << "rebuilt";
    return;
  }
  EXPECT_EQ(got.book, before.book) << at << "the book's file changed";
  EXPECT_EQ(got.config, before.config) << at << "config.ini changed";

  s.boxes.errors.clear();
  s.boxes.messages.clear();
  {
    test_support::failing::NothingFails nothing;
    again();
  }
  const Outcome repeated = outcomeOf(s);
  EXPECT_EQ(repeated.errors, clean.errors) << at << "made again";
  EXPECT_EQ(repeated.messages, clean.messages) << at << "made again";
  EXPECT_EQ(differences(repeated.window, clean.window), "") << at << "made again";
  EXPECT_EQ(repeated.book, clean.book) << at << "made again";
  EXPECT_EQ(repeated.config, clean.config) << at << "made again";
}

class FormMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::failing::libxmlAllocatorTaken());
    test_support::failing::failTableMemory();
  }
  void TearDown() override { test_support::failing::restoreTableMemory(); }
};

TEST_F(FormMemory, EveryFailedAllocationOfAnActionEndsItWholeOrWithOneMemoryBox) {
  for (const Action& a : kActions) {
    SCOPED_TRACE(a.name);
    Outcome clean;
    long total = 0;
    test_support::TempFolder folder("phonebook_memory");
    {
      Session s(folder);
      run(s, a, -1);  // readies the libraries' own tables
    }
    {
      Session t(folder);
      total = run(t, a, -1);
      clean = outcomeOf(t);
      ASSERT_EQ(clean.errors, std::vector<std::string>{}) << joined(clean.errors);
    }
    ASSERT_GT(total, 10);
    int faults = 0;
    for (long n = 0; n < total; ++n) {
      Session s(folder);
      s.start();
      a.prepare(s);
      s.boxes.errors.clear();
      s.boxes.messages.clear();
      const Outcome before = outcomeOf(s);
      test_support::failing::startCounting(n);
      a.act(s);
      const bool neverMade = test_support::failing::failurePending();
      test_support::failing::stopFailing();
      if (neverMade) ADD_FAILURE() << "allocation " << n << " was never made";
      const int results = resultCount();
      checkAfterFailure(s, n, before, clean, [&] { a.act(s); });
      if (resultCount() != results && ++faults == kFaultsShown) break;
    }
  }
}

// The start-up: FormCreate reads lang.ini, config.ini and the book and fills the lists. A
// failed start is made again as the user makes it: the program is started once more.
TEST_F(FormMemory, EveryFailedAllocationOfTheStartUpEndsItWholeOrWithOneMemoryBox) {
  test_support::TempFolder folder("phonebook_memory");
  Outcome clean;
  long total = 0;
  {
    Session s(folder);
    s.start();
  }
  {
    Session t(folder);
    t.start([] { test_support::failing::startCounting(-1); });
    total = test_support::failing::allocationsMade();
    clean = outcomeOf(t);
    ASSERT_EQ(clean.errors, std::vector<std::string>{}) << joined(clean.errors);
    ASSERT_EQ(clean.messages, std::vector<std::string>{}) << joined(clean.messages);
    ASSERT_EQ(clean.book, kBook);
  }
  ASSERT_GT(total, 10);
  int faults = 0;
  for (long n = 0; n < total; ++n) {
    Session s(folder);
    Outcome before;
    before.book = s.bookBytes();
    before.config = s.config();
    s.start([n] { test_support::failing::startCounting(n); });
    const bool neverMade = test_support::failing::failurePending();
    test_support::failing::stopFailing();
    if (neverMade) ADD_FAILURE() << "allocation " << n << " was never made";
    const int results = resultCount();
    checkAfterFailure(s, n, before, clean, [&] { s.start(); });
    if (resultCount() != results && ++faults == kFaultsShown) break;
  }
}

}  // namespace
