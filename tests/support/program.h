#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_form.h"
#include "tests/support/temp_folder.h"
#include "text/windows1251.h"
#include "ui/dialogs.h"

// The program as the tests run it: the program's own window (app::MainForm, with its
// wiring and start-up) over a temporary program folder, with boxes that only record what
// they were asked to show. Everything a test does to the window afterwards goes through
// the controls' user calls, as the Qt view does.
namespace test_support {

// Message and error boxes in the order they were shown, and the file dialog answered from
// a queue (cancel when it is empty). Each message box also notes what config.ini held at
// that moment, since the path must reach it before the box is shown.
class ProgramDialogs final : public ui::RecordingDialogs {
 public:
  void showMessage(const std::string& text) override {
    RecordingDialogs::showMessage(text);
    events.push_back("message");
    configAtMessage.push_back(readFile(configFile));
  }
  void showError(const std::string& text) override {
    RecordingDialogs::showError(text);
    events.push_back("error");
  }

  // Forgets every box shown and every queued answer.
  void reset() {
    messages.clear();
    errors.clear();
    events.clear();
    configAtMessage.clear();
    openRequests.clear();
    openAnswers.clear();
  }

  std::filesystem::path configFile;
  std::vector<std::string> events;
  std::vector<std::string> configAtMessage;
};

// A program folder with config.ini and lang.ini as a test writes them, and the window
// started over it.
class Program {
 public:
  explicit Program(const std::filesystem::path& programDir) : m_dir(programDir) {
    dialogs.configFile = m_dir / "config.ini";
  }

  const std::filesystem::path& dir() const { return m_dir; }
  std::filesystem::path configPath() const { return m_dir / "config.ini"; }
  // config.ini as it is on disk (Windows-1251).
  std::string config() const { return readFile(configPath()); }
  // config.ini from UTF-8 text; "\n" line ends as they stand.
  void putConfig(std::string_view utf8) const {
    writeFile(configPath(), text::windows1251::fromUtf8(utf8));
  }
  void putLang(std::string_view utf8) const {
    writeFile(m_dir / "lang.ini", text::windows1251::fromUtf8(utf8));
  }

  // A new window over the folder, its start-up run as the program runs it: a failing
  // stage is shown and the window opens all the same. A window started before is dropped
  // without its shut-down (call close() first for that).
  app::MainForm& start() {
    form.reset();
    form = std::make_unique<app::MainForm>(dialogs, m_dir.string());
    form->boundary([&] { form->FormCreate(); });
    return *form;
  }
  // The user closes the window: its shut-down runs.
  void close() {
    if (form) form->boundary([&] { form->FormClose(); });
  }

  ProgramDialogs dialogs;
  std::unique_ptr<app::MainForm> form;

 private:
  std::filesystem::path m_dir;
};

// The pages of PageControl1 and of pgctrlSetup, as the user brings them to the front.
inline constexpr int kBookPage = 0;
inline constexpr int kSettingsPage = 2;

// A fresh program folder per test and the program started over it on an empty book, with
// the settings tab in front so that the user's clicks reach its controls. newWindow()
// then takes config.ini away: whatever a test or a handler writes there shows, and a step
// that must raise no option handler leaves no config.ini behind.
class SettingsPageStart {
 public:
  explicit SettingsPageStart(std::string_view folderPrefix)
      : tmp(folderPrefix), dir(tmp.path()), program(dir), dialogs(program.dialogs) {}

  // A new window started on a config.ini that names the empty book; then config.ini goes.
  void newWindow() {
    writeFile(bookPath(), R"(<?xml version="1.0" encoding="WINDOWS-1251"?><parent/>)");
    startOn("[SETTING]\nedFilepath=" + bookPath() + "\n");
    std::filesystem::remove(configPath());
  }
  // A new window started on config.ini as given (its bytes as they stand), which stays.
  void startOn(std::string_view configBytes) {
    program.form.reset();
    dialogs.reset();
    writeFile(configPath(), configBytes);
    window = &program.start();
    window->PageControl1.userSelectPage(kSettingsPage);
  }

  std::string bookPath() const { return (dir / "book.xml").string(); }
  std::filesystem::path configPath() const { return dir / "config.ini"; }

  TempFolder tmp;
  std::filesystem::path dir;
  Program program;
  ProgramDialogs& dialogs;
  app::MainForm* window = nullptr;
};

// The user brings the option page `page` of pgctrlSetup to the front by its tree node
// (the node and the page have the same position).
inline void showOptionPage(app::MainForm& f, int page) {
  f.PageControl1.userSelectPage(kSettingsPage);
  if (f.TreeView.selectedNode() != page) f.TreeView.userSelect(page);
}

// The option page that holds `c`, or -1 when it lies on none.
inline int optionPageOf(const app::MainForm& f, const ui::Component& c) {
  const auto pages = f.pgctrlSetup.pages();
  for (const ui::Component* p = &c; p != nullptr; p = p->parent())
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (pages[i] == p) return static_cast<int>(i);
  return -1;
}

// Whether the window is in edit mode.
inline bool editing(const app::MainForm& f) { return !f.ListBox1.enabled(); }

// The user opens the settings page, replaces the book path by typing, and comes back to
// the book page.
inline void typePath(app::MainForm& f, std::string_view path) {
  f.PageControl1.userSelectPage(kSettingsPage);
  f.TreeView.userSelect(0);
  f.edFilepath.userSetText(path);
  f.PageControl1.userSelectPage(kBookPage);
}

// The user picks a file with the chooser of the settings page (the dialog answers with
// `path`) and comes back to the book page.
inline void chooseBook(Program& p, const std::string& path) {
  app::MainForm& f = *p.form;
  p.dialogs.openAnswers.push_back(path);
  f.PageControl1.userSelectPage(kSettingsPage);
  f.TreeView.userSelect(0);
  f.Button3.userClick();
  f.PageControl1.userSelectPage(kBookPage);
}

}  // namespace test_support
