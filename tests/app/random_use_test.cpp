#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/main_form.h"
#include "book/book_state.h"
#include "ini/ini_file.h"
#include "store/xml.h"
#include "tests/support/temp_folder.h"
#include "text/text.h"
#include "ui/dialogs.h"

// A long random session of a user in the window, through the program's own form and the
// controls' user calls as the window forwards them: picking groups and records, creating,
// editing, typing, adding and deleting numbers, applying, cancelling, deleting and ticking
// options, and now and then an apply or a delete whose save fails because the book path
// names a missing folder. After every apply and delete the book is read back from disk and
// compared with a plain model of the records kept by the test; after a failed one the
// document in memory must still be the model and the file as it was. The seed and the number of
// steps come from PHONEBOOK_RANDOM_SEED and PHONEBOOK_RANDOM_STEPS, so a failing session can be
// replayed.
namespace {

namespace fs = std::filesystem;

// A record as the readers see it: the nine text fields by position, the addresses and the
// (number, description) pairs.
struct Rec {
  std::array<std::string, 9> fields;  // group, nick, family, name, lastname, sex, birthday,
                                      // icq, address
  std::vector<std::string> mails;
  std::vector<std::pair<std::string, std::string>> phones;
  bool operator==(const Rec&) const = default;
};

enum Field { kGroup, kNick, kFamily, kName, kPatronymic, kSex, kBirthday, kIcq, kAddress };

std::string show(const Rec& r) {
  std::string s = "{";
  for (const std::string& f : r.fields) s += "\"" + f + "\" ";
  s += "mails:";
  for (const std::string& m : r.mails) s += " \"" + m + "\"";
  s += " phones:";
  for (const auto& [n, d] : r.phones) s += " \"" + n + "\"/\"" + d + "\"";
  return s + "}";
}

std::string show(const std::vector<Rec>& book) {
  std::string s;
  for (std::size_t i = 0; i < book.size(); ++i)
    s += std::to_string(i) + ": " + show(book[i]) + "\n";
  return s;
}

std::vector<Rec> readRecords(store::Element root) {
  std::vector<Rec> out;
  for (store::Element e : root.children()) {
    Rec r;
    for (std::size_t i = 0; i < r.fields.size(); ++i)
      if (store::Element f = e.child(i)) r.fields[i] = f.text();
    if (store::Element mails = e.child(9))
      for (store::Element m : mails.children()) r.mails.push_back(m.text());
    if (store::Element phones = e.child(10)) {
      const std::size_t n = phones.childCount();
      for (std::size_t k = 0; k < n; k += 2)
        r.phones.emplace_back(phones.child(k).text(),
                              k + 1 < n ? phones.child(k + 1).text() : std::string());
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<Rec> readRecords(const store::PhoneBook& book) {
  using store::record::Field;
  std::vector<Rec> out;
  for (std::size_t pos = 0; pos < book.recordCount(); ++pos) {
    const store::RecordView e = book.record(pos);
    Rec r;
    for (std::size_t i = 0; i < r.fields.size(); ++i)
      r.fields[i] = std::string(e.text(static_cast<Field>(i)));
    for (std::size_t k = 0; k < e.itemCount(Field::Emails); ++k)
      r.mails.emplace_back(e.item(Field::Emails, k));
    const std::size_t n = e.itemCount(Field::Phones);
    for (std::size_t k = 0; k < n; k += 2)
      r.phones.emplace_back(e.item(Field::Phones, k),
                            k + 1 < n ? e.item(Field::Phones, k + 1) : std::string_view());
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<Rec> readBook(const std::string& path) {
  store::Document doc;
  doc.loadFile(path);
  EXPECT_EQ(doc.parseError().errorCode, 0) << doc.parseError().reason;
  if (doc.parseError().errorCode != 0) return {};
  return readRecords(doc.documentElement());
}

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<')
      out += "&lt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

std::string bookXml(const std::vector<Rec>& book) {
  static const char* const kNames[] = {"groupname", "nick",     "family", "name",  "lastname",
                                       "sex",       "birthday", "icq",    "adress"};
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parent>\n";
  for (const Rec& r : book) {
    xml += "  <user>";
    for (std::size_t i = 0; i < r.fields.size(); ++i)
      xml += std::string("<") + kNames[i] + ">" + escape(r.fields[i]) + "</" + kNames[i] + ">";
    xml += "<emails>";
    for (std::size_t i = 0; i < r.mails.size(); ++i)
      xml += "<mail" + std::to_string(i) + ">" + escape(r.mails[i]) + "</mail" + std::to_string(i) +
             ">";
    xml += "</emails><phonenumbers>";
    for (std::size_t i = 0; i < r.phones.size(); ++i)
      xml += "<phone" + std::to_string(i) + ">" + escape(r.phones[i].first) + "</phone" +
             std::to_string(i) + "><disc" + std::to_string(i) + ">" + escape(r.phones[i].second) +
             "</disc" + std::to_string(i) + ">";
    xml += "</phonenumbers><description>Описание отсутствует</description></user>\n";
  }
  return xml + "</parent>\n";
}

unsigned envNumber(const char* name, unsigned fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? static_cast<unsigned>(std::strtoul(v, nullptr, 10))
                                    : fallback;
}

class Session {
 public:
  explicit Session(unsigned seed) : m_random(seed) {}

  // Some text the user might type: Latin, Cyrillic, digits, markup characters, quotes and
  // characters outside Windows-1251; never blank only.
  std::string text(std::size_t maxPieces = 3) {
    static const char* const kPieces[] = {"Анна",   "Bob",    "Ёж",     "x", "Café", "<&>", "1",
                                          "Друзья", "a'b\"c", "Müller", "ё", "Z",    "7 "};
    std::string s;
    const std::size_t n = pick(maxPieces) + 1;
    for (std::size_t i = 0; i < n; ++i) s += kPieces[pick(std::size(kPieces))];
    if (s.back() == ' ') s.pop_back();
    return s;
  }
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random);
  }
  bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

  Rec record() {
    static const char* const kGroups[] = {"Друзья", "Работа", "Family", "Café"};
    static const char* const kNicks[] = {"Вася", "Петя", "Bob", "Anna", "ёжик"};
    static const char* const kSexes[] = {"Мужской", "Женский", "Не указан", ""};
    Rec r;
    r.fields[kGroup] = kGroups[pick(std::size(kGroups))];
    r.fields[kNick] = kNicks[pick(std::size(kNicks))];
    for (Field f : {kFamily, kName, kPatronymic, kBirthday, kIcq}) r.fields[f] = text();
    r.fields[kSex] = kSexes[pick(std::size(kSexes))];
    r.fields[kAddress] = text() + "\n" + text();
    for (std::size_t i = pick(3); i > 0; --i) r.mails.push_back(text(2) + "@mail");
    for (std::size_t i = pick(4); i > 0; --i)
      r.phones.emplace_back(std::to_string(pick(1000000)), text::cut(text(), 20));
    return r;
  }

 private:
  std::mt19937 m_random;
};

// What applying a shown record without changes writes: the readers drop pairs without a
// number, the display cuts descriptions, apply leaves out empty addresses and a sex that
// is not one of the list's.
Rec asApplied(Rec r, const ui::ComboBox& sexes) {
  if (sexes.indexOf(r.fields[kSex]) < 0) r.fields[kSex].clear();
  std::vector<std::string> mails;
  for (const std::string& m : r.mails)
    if (!m.empty()) mails.push_back(m);
  r.mails = mails;
  std::vector<std::pair<std::string, std::string>> phones;
  for (const auto& [n, d] : r.phones)
    if (!n.empty()) phones.emplace_back(n, text::cut(d, book::kDescChars));
  r.phones = phones;
  return r;
}

TEST(RandomUse, TheBookOnDiskFollowsAPlainModelOfTheRecords) {
  const unsigned seed = envNumber("PHONEBOOK_RANDOM_SEED", 1);
  const unsigned steps = envNumber("PHONEBOOK_RANDOM_STEPS", 3000);
  SCOPED_TRACE("PHONEBOOK_RANDOM_SEED=" + std::to_string(seed) +
               " PHONEBOOK_RANDOM_STEPS=" + std::to_string(steps));
  Session s(seed);

  test_support::TempFolder tmp("random_use_test");
  const std::string programDir = tmp.path().string();
  const std::string bookPath = tmp.file("book.xml");
  std::vector<Rec> model;
  for (std::size_t i = 0; i < 6; ++i) model.push_back(s.record());
  test_support::writeFile(bookPath, bookXml(model));
  test_support::writeFile(tmp.file("config.ini"), "[SETTING]\nedFilepath=" + bookPath + "\n");

  ui::RecordingDialogs dialogs;
  app::MainForm form(dialogs, programDir);
  form.boundary([&] { form.FormCreate(); });
  ASSERT_TRUE(dialogs.errors.empty() && dialogs.messages.empty());
  ASSERT_TRUE(readBook(bookPath) == model);

  const ini::IniFile config(tmp.file("config.ini"));
  ui::CheckBox* const options[] = {&form.chAutorun,   &form.chLogon,         &form.chMinimizetray,
                                   &form.chClosetray, &form.chStartminimize, &form.chHidepanel,
                                   &form.chOntop,     &form.chSticwindow,    &form.chSaveposition,
                                   &form.chSavedata};
  ui::TextControl* const textFields[] = {nullptr,          &form.edNick,     &form.edFamily,
                                         &form.edName,     &form.edLastname, nullptr,
                                         &form.edBirthday, &form.edICQ,      &form.memoAdres};

  bool editing = false;
  bool creating = false;  // the record being edited was created and is not applied yet
  int current = -1;       // the model's record being edited
  Rec edit;               // what apply must write for it
  int applies = 0, deletes = 0, creates = 0, cancels = 0, numbers = 0, ticks = 0, failed = 0;

  // The record the window shows must be the first of the model with the picked nick.
  const auto shownRecord = [&]() -> int {
    if (form.ListBox1.itemCount() == 0 || form.ListBox1.itemIndex() < 0) return -1;
    const std::string& nick = form.ListBox1.item(form.ListBox1.itemIndex());
    for (std::size_t i = 0; i < model.size(); ++i)
      if (model[i].fields[kNick] == nick) {
        EXPECT_EQ(form.bookState().CurrentRecord, static_cast<int>(i));
        EXPECT_EQ(form.edNick.text(), nick);
        EXPECT_EQ(form.edFamily.text(), model[i].fields[kFamily]);
        EXPECT_EQ(form.memoAdres.text(), model[i].fields[kAddress]);
        return static_cast<int>(i);
      }
    ADD_FAILURE() << "the listed nick \"" << nick << "\" is no record of the book";
    return -1;
  };
  // The book path, typed on the settings page.
  const auto typePath = [&](const std::string& path) {
    form.PageControl1.userSelectPage(2);
    form.TreeView.userSelect(0);
    form.edFilepath.userSetText(path);
    form.PageControl1.userSelectPage(0);
  };
  // Now and then the save of the command `press` fails: the error is shown, the document
  // in memory is still the model, the file is as it was, and the path is put right again.
  // Returns whether it failed.
  const auto failing = [&](const std::function<void()>& press, unsigned step) {
    if (!s.chance(15)) return false;
    const std::string before = test_support::readFile(bookPath);
    typePath(tmp.file("missing/book.xml"));
    press();
    EXPECT_EQ(dialogs.errors.size(), 1u) << "step " << step;
    dialogs.errors.clear();
    EXPECT_TRUE(test_support::readFile(bookPath) == before) << "step " << step;
    EXPECT_TRUE(readRecords(form.phoneBook()) == model)
        << "step " << step << "\nin memory:\n"
        << show(readRecords(form.phoneBook())) << "model:\n"
        << show(model);
    typePath(bookPath);
    ++failed;
    return true;
  };
  const auto checkDisk = [&](const char* after, unsigned step) {
    const std::vector<Rec> onDisk = readBook(bookPath);
    ASSERT_TRUE(onDisk == model) << "after " << after << " at step " << step << "\non disk:\n"
                                 << show(onDisk) << "model:\n"
                                 << show(model);
  };

  for (unsigned step = 0; step < steps; ++step) {
    ASSERT_TRUE(dialogs.errors.empty()) << "step " << step << ": " << dialogs.errors.front();
    if (!editing) {
      const std::size_t action = s.pick(100);
      if (action < 20 && form.cbGroup.itemCount() > 0) {
        form.cbGroup.userPick(
            static_cast<int>(s.pick(static_cast<std::size_t>(form.cbGroup.itemCount()))));
      } else if (action < 45 && form.ListBox1.itemCount() > 0) {
        form.ListBox1.userClick(
            static_cast<int>(s.pick(static_cast<std::size_t>(form.ListBox1.itemCount()))));
        shownRecord();
      } else if (action < 55) {
        // A new record in the group shown, with the fields the command fills; made while
        // every group is shown, it belongs to none.
        Rec blank;
        blank.fields[kGroup] = form.cbGroup.itemIndex() == 0 ? std::string() : form.cbGroup.text();
        blank.mails = {""};
        blank.phones = {{"", ""}};
        model.push_back(blank);
        form.tbCreate.userClick();
        ++creates;
        current = static_cast<int>(model.size()) - 1;
        ASSERT_EQ(form.bookState().CurrentRecord, current);
        edit = asApplied(blank, form.cbSex);
        edit.fields[kNick] = book::kNewRecord;
        edit.fields[kSex] = form.cbSex.item(2);
        edit.mails.clear();
        EXPECT_EQ(form.cbGroup.text(), blank.fields[kGroup]) << "step " << step;
        editing = true;
        creating = true;
      } else if (action < 75) {
        current = shownRecord();
        if (current < 0) continue;
        // Editing from every group starts from the record's own group.
        const std::string group = form.cbGroup.itemIndex() == 0
                                      ? model[static_cast<std::size_t>(current)].fields[kGroup]
                                      : form.cbGroup.text();
        form.tbEdit.userClick();
        edit = asApplied(model[static_cast<std::size_t>(current)], form.cbSex);
        EXPECT_EQ(form.cbGroup.text(), group) << "step " << step;
        edit.fields[kGroup] = group;
        editing = true;
        creating = false;
      } else if (action < 85) {
        const int shown = shownRecord();
        if (shown < 0) continue;
        if (failing([&] { form.tbDelete.userClick(); }, step)) {
          EXPECT_EQ(shownRecord(), shown) << "step " << step;
          continue;
        }
        form.tbDelete.userClick();
        model.erase(model.begin() + shown);
        ++deletes;
        checkDisk("delete", step);
      } else {
        // An option of the main settings page, ticked or unticked.
        form.PageControl1.userSelectPage(2);
        form.TreeView.userSelect(0);
        ui::CheckBox& box = *options[s.pick(std::size(options))];
        box.userClick();
        ++ticks;
        ASSERT_EQ(config.readBool("SETTING", box.name(), !box.checked()), box.checked())
            << box.name() << " at step " << step;
        form.PageControl1.userSelectPage(0);
      }
      continue;
    }

    const std::size_t action = s.pick(100);
    if (action < 30) {
      const auto f = static_cast<Field>(std::array<Field, 7>{kNick, kFamily, kName, kPatronymic,
                                                             kBirthday, kIcq, kAddress}[s.pick(7)]);
      ui::TextControl& field = *textFields[f];
      if (s.chance(50)) {
        const std::string t = f == kAddress ? s.text() + "\n" + s.text() : s.text();
        field.userSetText(t);
        edit.fields[f] = t;
      } else {
        const std::string t = s.text(1);
        field.userType(t);
        edit.fields[f] += t;
      }
    } else if (action < 36) {
      const std::string g = s.chance(70) ? std::string("Друзья") : s.text(2);
      form.cbGroup.userType(g);
      edit.fields[kGroup] = g;
    } else if (action < 42) {
      const int i = static_cast<int>(s.pick(3));
      form.cbSex.userPick(i);
      edit.fields[kSex] = form.cbSex.item(i);
    } else if (action < 47) {
      const std::string m = s.text(2) + "@mail";
      form.cbMail.userType(m);
      edit.mails.erase(std::remove(edit.mails.begin(), edit.mails.end(), m), edit.mails.end());
      std::vector<std::string> items = form.cbMail.items();
      std::vector<std::string> mails;
      for (const std::string& item : items)
        if (!item.empty()) mails.push_back(item);
      if (std::find(items.begin(), items.end(), m) == items.end()) mails.push_back(m);
      edit.mails = mails;
    } else if (action < 60) {
      // A new number with its description.
      if (!form.edTelephone.visible()) form.btnAddphone.userClick();
      const std::string number = std::to_string(s.pick(1000000));
      form.edTelephone.userSetText(number);
      if (s.chance(70)) form.edPhonedesc.userSetText(s.text());
      form.btnAddphone.userClick();
      edit.phones.emplace_back(number, text::cut(form.edPhonedesc.text(), book::kDescChars));
      ++numbers;
    } else if (action < 68 && !edit.phones.empty() && !form.edTelephone.visible()) {
      const int i = static_cast<int>(s.pick(edit.phones.size()));
      form.cbTelephone.userPick(i);
      if (s.chance(50)) {
        form.btnDeletephone.userClick();
        edit.phones.erase(edit.phones.begin() + i);
      } else {
        const std::string d = s.text(6);
        form.edPhonedesc.userSetText(d);
        edit.phones[static_cast<std::size_t>(i)].second = text::cut(d, book::kDescChars);
      }
    } else if (action < 88) {
      if (form.edTelephone.visible()) form.btnDeletephone.userClick();  // the add is dropped
      if (failing([&] { form.tbApply.userClick(); }, step)) {
        EXPECT_TRUE(form.tbApply.enabled()) << "still editing at step " << step;
        continue;
      }
      form.tbApply.userClick();
      model[static_cast<std::size_t>(current)] = edit;
      editing = false;
      ++applies;
      checkDisk("apply", step);
    } else {
      form.tbCancel.userClick();
      // A created record that is cancelled leaves the book again.
      if (creating) model.erase(model.begin() + current);
      EXPECT_TRUE(readRecords(form.phoneBook()) == model) << "step " << step;
      shownRecord();
      editing = false;
      ++cancels;
    }
    ASSERT_TRUE(dialogs.errors.empty()) << "step " << step << ": " << dialogs.errors.front();
  }
  form.boundary([&] { form.FormClose(); });
  std::printf(
      "%u steps: %d applies, %d deletes, %d creates, %d cancels, %d numbers, %d options, "
      "%d failed saves\n",
      steps, applies, deletes, creates, cancels, numbers, ticks, failed);
}

}  // namespace
