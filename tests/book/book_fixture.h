#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_form.h"
#include "book/book_state.h"
#include "store/xml.h"
#include "tests/support/program.h"
#include "tests/support/record_lines.h"
#include "tests/support/temp_folder.h"

// The program's window over a temporary folder, and a few builders for book files.
namespace booktest {

namespace fs = std::filesystem;

using TempDir = test_support::TempFolder;
using test_support::readFile;
using test_support::recordLines;
using test_support::records;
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

inline std::vector<std::string> recordLinesInFile(const std::string& path) {
  store::Document doc;
  doc.loadFile(path);
  if (doc.parseError().errorCode != 0) return {"<does not load>"};
  return test_support::recordLines(doc.documentElement());
}

inline std::vector<std::string> recordsInFile(const std::string& path) {
  store::Document doc;
  doc.loadFile(path);
  if (doc.parseError().errorCode != 0) return {"<does not load>"};
  return records(doc.documentElement());
}

using LogDialogs = test_support::ProgramDialogs;
using test_support::typePath;

// The program's window over a program folder, started on a book as the program starts:
// config.ini names the book and the remembered group, and FormCreate runs. The window's
// members are reached with ->.
class TestWindow {
 public:
  explicit TestWindow(const std::string& programDir)
      : m_program(programDir), boxes(m_program.dialogs) {}

  void start(const std::string& path, std::string_view lastGroup = book::kAllGroups) {
    m_program.putConfig("[SETTING]\nedFilepath=" + path + "\nlastgroup=" + std::string(lastGroup) +
                        "\n" + extraConfig);
    boxes.events.clear();
    m_program.start();
  }

  app::MainForm* operator->() { return m_program.form.get(); }
  const app::MainForm* operator->() const { return m_program.form.get(); }
  app::MainForm& operator*() { return *m_program.form; }

  // Further lines of config.ini for the next start (restored into their controls).
  std::string extraConfig;

  bool editing() const { return test_support::editing(*m_program.form); }
  std::string config() const { return m_program.config(); }

 private:
  test_support::Program m_program;

 public:
  LogDialogs& boxes;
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
