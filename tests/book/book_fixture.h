#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/book_page.h"
#include "book/book_state.h"
#include "store/phone_book.h"
#include "store/xml.h"
#include "ui/dialogs.h"
#include "tests/support/temp_folder.h"
#include "ui/form1.h"

// A window wired to the book page the way the program wires it, a temporary folder and a
// few builders for book files.
namespace booktest {

namespace fs = std::filesystem;

using TempDir = test_support::TempFolder;
using test_support::readFile;
using test_support::writeFile;

// A book file holding the given record elements.
inline std::string bookXml(std::initializer_list<std::string> records) {
  std::string s = R"(<?xml version="1.0" encoding="UTF-8"?><parent>)";
  for (const auto& r : records) s += r;
  return s + "</parent>";
}

inline std::string el(std::string_view name, std::string_view text) {
  return "<" + std::string(name) + ">" + std::string(text) + "</" + std::string(name) + ">";
}

// A record with only a group and a nick, plus any further children given as markup.
inline std::string rec(std::string_view group, std::string_view nick, std::string_view more = "") {
  return "<user>" + el("groupname", group) + el("nick", nick) + std::string(more) + "</user>";
}

// A record with every field; `mails` and `phones` are the markup inside their lists.
inline std::string fullRec(std::string_view group, std::string_view nick, std::string_view family,
                           std::string_view mails, std::string_view phones) {
  return rec(group, nick,
             el("family", family) + el("name", "Имя " + std::string(nick)) + el("lastname", "Отч") +
                 el("sex", "Женский") + el("birthday", "1.1.1990") + el("icq", "123") +
                 el("adress", "Улица\nДом") + el("emails", mails) + el("phonenumbers", phones));
}

inline std::string phones(std::initializer_list<std::string_view> texts) {
  std::string s;
  int i = 0;
  for (auto t : texts) {
    s += el((i % 2 == 0 ? "phone" : "disc") + std::to_string(i / 2), t);
    ++i;
  }
  return s;
}

// An element as one line: name=text for a leaf, name(child,child) otherwise.
inline std::string dump(store::Element e) {
  if (e.childCount() == 0) return e.name() + "=" + e.text();
  std::string s = e.name() + "(";
  bool first = true;
  for (store::Element c : e.children()) {
    if (!first) s += ",";
    s += dump(c);
    first = false;
  }
  return s + ")";
}

inline std::vector<std::string> records(store::Element root) {
  std::vector<std::string> out;
  if (!root) return out;
  for (store::Element r : root.children()) out.push_back(dump(r));
  return out;
}

inline std::vector<std::string> recordsInFile(const std::string& path) {
  store::Document doc;
  doc.loadFile(path);
  if (doc.parseError().errorCode != 0) return {"<does not load>"};
  return records(doc.documentElement());
}

// Message and error boxes, and the path field's changes, in the order they happened.
class LogDialogs final : public ui::Dialogs {
 public:
  void showMessage(const std::string& text) override {
    messages.push_back(text);
    events.push_back("message");
  }
  void showError(const std::string& text) override {
    errors.push_back(text);
    events.push_back("error");
  }
  std::optional<std::string> openFile(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> messages;
  std::vector<std::string> errors;
  std::vector<std::string> events;
};

struct DialogsHolder {
  LogDialogs boxes;
};

struct TestWindow : DialogsHolder, ui::TForm1 {
  explicit TestWindow(const std::string& programDir)
      : ui::TForm1(boxes), page(*this, book, state, programDir) {}

  // The start-up stages the book page takes part in: the group list's first entry, the
  // path restored from the settings, opening the book and filling the lists.
  void start(const std::string& path, std::string_view lastGroup = book::kAllGroups) {
    cbGroup.addItem(book::kAllGroups);
    state.LastGroup = lastGroup;
    edFilepath.setText(path);
    boxes.events.clear();
    if (!path.empty())
      page.LoadBase(path);
    else
      page.CreateBase("base.xml");
    page.FillGroups();
  }

  bool editing() const { return !ListBox1.enabled(); }

  void edFilepathChange(ui::Component&) override {
    boxes.events.push_back("path:" + edFilepath.text());
  }
  void cbGroupChange(ui::Component& s) override { page.cbGroupChange(s); }
  void ListBox1Click(ui::Component& s) override { page.ListBox1Click(s); }
  void tbCreateClick(ui::Component& s) override { page.tbCreateClick(s); }
  void tbDeleteClick(ui::Component& s) override { page.tbDeleteClick(s); }
  void tbEditClick(ui::Component& s) override { page.tbEditClick(s); }
  void tbApplyClick(ui::Component& s) override { page.tbApplyClick(s); }
  void tbCancelClick(ui::Component& s) override { page.tbCancelClick(s); }
  void Button1Click(ui::Component& s) override { page.Button1Click(s); }
  void Button2Click(ui::Component& s) override { page.Button2Click(s); }
  void Button4Click(ui::Component& s) override { page.Button4Click(s); }
  void Button5Click(ui::Component& s) override { page.Button5Click(s); }
  void Button6Click(ui::Component& s) override { page.Button6Click(s); }
  void Button7Click(ui::Component& s) override { page.Button7Click(s); }
  void Button8Click(ui::Component& s) override { page.Button8Click(s); }
  void cbTelephoneChange(ui::Component& s) override { page.cbTelephoneChange(s); }
  void cbTelephoneKeyDown(ui::Component& s, int& k, ui::ShiftState sh) override {
    page.cbTelephoneKeyDown(s, k, sh);
  }
  void edPhonedescChange(ui::Component& s) override { page.edPhonedescChange(s); }
  void edPhonedescKeyPress(ui::Component& s, std::string& k) override {
    page.edPhonedescKeyPress(s, k);
  }
  void btnAddphoneClick(ui::Component& s) override { page.btnAddphoneClick(s); }
  void btnDeletephoneClick(ui::Component& s) override { page.btnDeletephoneClick(s); }

  store::PhoneBook book;
  book::BookState state;
  book::BookPage page;
};

// A temporary folder that is also the working folder while the test runs.
class BookTest : public ::testing::Test {
 protected:
  BookTest() : m_oldCwd(fs::current_path()) { fs::current_path(dir.path()); }
  ~BookTest() override { fs::current_path(m_oldCwd); }

  // Writes the book file and starts a window on it.
  TestWindow& open(const std::string& xml, std::string_view lastGroup = book::kAllGroups) {
    writeFile(bookPath, xml);
    w.start(bookPath, lastGroup);
    return w;
  }

  TempDir dir;
  std::string bookPath = dir.file("book.xml");
  TestWindow w{dir.path().string()};

 private:
  fs::path m_oldCwd;
};

}  // namespace booktest
