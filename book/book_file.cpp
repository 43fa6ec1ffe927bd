// The book file behind the page: loading it (with the fall-back book when it does not
// load), creating a new one and saving.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "book/book_page.h"
#include "text/failure.h"

namespace book {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFallbackBook = "base2.xml";
// The code of the report of a load that ran out of memory (libxml2's XML_ERR_NO_MEMORY).
constexpr std::int32_t kNoMemoryCode = 2;

// A load that ran out of memory says nothing about the file: it is a failure of the
// moment, shown as such, and no other book takes the file's place.
void throwIfOutOfMemory(const store::ParseError& e) {
  if (e.errorCode == kNoMemoryCode) throw text::Failure(e.reason);
}

// The text shown when a book file does not load: the parser's own report, labelled.
std::string loadReport(const store::ParseError& e) {
  std::string msg = "Файл    : ";
  msg += e.url;
  msg += " Код : ";
  msg += std::to_string(e.errorCode);
  msg += " Ошибка : ";
  msg += e.reason;
  msg += " Текст   : ";
  msg += e.srcText;
  msg += " Строка : ";
  msg += std::to_string(e.line);
  msg += " Позиция: ";
  msg += std::to_string(e.linepos);
  return msg;
}

// Shown when the book just opened is held by another program, which alone writes it.
std::string readOnlyMessage(const std::string& path) {
  return "The phone book " + path +
         " is open in another window of the program. This window shows it read-only: its "
         "changes cannot be saved.";
}

// Shown when the book just opened cannot be saved for want of rights (a folder the user
// may not write), named by `reason`.
std::string unwritableMessage(const std::string& path, const std::string& reason) {
  return "The phone book " + path + " cannot be saved: " + reason +
         ". This window shows it read-only: its changes cannot be saved.";
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

// A book that does not load leaves no dead end: the path switches to base2.xml in the
// program folder, and that book is made when it does not exist yet. An existing file
// there is never replaced; it is opened when it loads.
void BookPage::LoadBase(std::string path) {
  m_state.CurrentRecord = -1;
  m_pending.reset();
  if (m_book.load(path)) {
    m_form.edFilepath.setText(path);
    reportReadOnly(path);
    return;
  }
  throwIfOutOfMemory(m_book.parseError());
  const std::string report = loadReport(m_book.parseError());
  const std::string fallback = m_programDir + "/" + kFallbackBook;
  // The path changes (and reaches config.ini through its change handler) before the
  // message is shown.
  m_form.edFilepath.setText(fallback);
  m_form.dialogs().showMessage(report);

  if (!fileExists(fallback)) {
    m_book.create(fallback);
    return;
  }
  std::error_code ec;
  if (fs::equivalent(path, fallback, ec)) return;  // that very file has just failed
  openOrReport(fallback);
}

bool BookPage::openOrReport(const std::string& path) {
  if (m_book.load(path)) {
    reportReadOnly(path);
    return true;
  }
  throwIfOutOfMemory(m_book.parseError());
  m_form.dialogs().showMessage(loadReport(m_book.parseError()));
  return false;
}

// Another program that holds the book is named first: it is the one the user can end.
void BookPage::reportReadOnly(const std::string& path) {
  if (m_book.heldElsewhere())
    m_form.dialogs().showMessage(readOnlyMessage(path));
  else if (!m_book.unwritable().empty())
    m_form.dialogs().showMessage(unwritableMessage(path, m_book.unwritable()));
}

// A new book never replaces a file: an existing one of that name is opened instead. The
// path field then names the book by its full path, so later saves go to this book.
void BookPage::CreateBase(std::string name) {
  std::error_code ec;
  fs::path full = fs::absolute(name, ec);
  if (ec) full = name;
  const std::string fullPath = full.string();
  if (fileExists(fullPath)) {
    LoadBase(fullPath);
    return;
  }
  // A book that cannot be written leaves the open one, and its shown record, as they were.
  m_book.create(fullPath);
  m_state.CurrentRecord = -1;
  m_pending.reset();
  m_form.edFilepath.setText(fullPath);
}

void BookPage::Save() { m_book.save(m_form.edFilepath.text()); }

}  // namespace book
