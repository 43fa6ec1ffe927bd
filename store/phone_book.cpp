#include "store/phone_book.h"

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "book_bytes.h"
#include "book_reading.h"
#include "store/record_layout.h"
#include "store/serializer.h"
#include "text/failure.h"

namespace store {
namespace {

constexpr std::string_view kNoDescription = "Описание отсутствует";

std::string noRecordText(std::size_t pos) {
  return "There is no record at position " + std::to_string(pos);
}

std::string readOnlyText(const std::string& path) {
  return writeFailureText(path,
                          "the phone book is open in another window of the program, so this "
                          "window shows it read-only");
}

}  // namespace

PhoneBook::PhoneBook() = default;
PhoneBook::~PhoneBook() = default;

void PhoneBook::requireOpen() const {
  if (!m_open) throw text::Failure("No phone book is open");
}

struct BookBytesUndo {
  BookBytes::Undo undo;
  std::unique_ptr<BookBytes> whole;  // the pieces before a change that rewrote them all
};

RecordChange::RecordChange() = default;
RecordChange::~RecordChange() = default;
RecordChange::RecordChange(RecordChange&& o) noexcept { *this = std::move(o); }

RecordChange& RecordChange::operator=(RecordChange&& o) noexcept {
  m_book = std::exchange(o.m_book, nullptr);
  m_pos = o.m_pos;
  m_removed = o.m_removed;
  m_appended = o.m_appended;
  m_entry = o.m_entry;
  m_bytes = std::move(o.m_bytes);
  return *this;
}

void RecordChange::undo() noexcept {
  if (m_book == nullptr) return;
  if (m_bytes->whole)
    m_book->m_bytes = std::move(m_bytes->whole);
  else
    m_book->m_bytes->undo(m_bytes->undo);
  if (m_appended)
    m_book->m_records.remove(m_pos);
  else
    m_book->m_records.restore(m_pos, m_entry, m_removed);
  m_book = nullptr;
}

void PhoneBook::open(std::unique_ptr<BookBytes> bytes, RecordTable records, std::string rootName) {
  m_bytes = std::move(bytes);
  m_records = std::move(records);
  m_rootName = std::move(rootName);
  m_open = true;
}

RecordView PhoneBook::record(std::size_t pos) const {
  if (pos >= recordCount()) throw text::Failure(noRecordText(pos));
  return m_records[pos];
}

// The lock is taken before the file is read, so that the program that holds it does not
// write the book while this one reads it. Loading the book that is open already keeps its
// lock.
bool PhoneBook::load(const std::string& path) {
  ++m_revision;
  m_open = false;
  m_bytes.reset();
  m_records.clear();
  m_file.reset();
  const std::string file = bookFileOf(path);
  BookLock lock = m_lock.holds(file) ? std::move(m_lock) : BookLock(file);
  m_lock.release();
  OpenedBook book;
  FileStamp stamp;
  if (!readBook(path, m_error, book, &stamp)) return false;
  open(std::move(book.bytes), std::move(book.records), std::move(book.rootName));
  m_file = BookFile{file, stamp};
  m_lock = std::move(lock);
  return true;
}

void PhoneBook::openNew(const std::string& path) {
  ++m_revision;
  OpenedBook book = bookFromText(kEmptyBook);
  const std::string file = bookFileOf(path);
  BookLock lock = m_lock.holds(file) ? std::move(m_lock) : BookLock(file);
  m_lock.release();
  m_file.reset();
  open(std::move(book.bytes), std::move(book.records), std::move(book.rootName));
  m_lock = std::move(lock);
}

void PhoneBook::create(const std::string& path) {
  ++m_revision;
  OpenedBook book = bookFromText(kEmptyBook);
  const std::string file = bookFileOf(path);
  std::optional<BookLock> lock;
  if (!m_lock.holds(file)) {
    lock.emplace(file);
    if (lock->heldElsewhere()) throw text::Failure(readOnlyText(path));
  }
  if (path.empty()) throw text::Failure("Unable to write the phone book: no file name is given");
  FileStamp written;
  replaceFileContent(
      path, book.bytes->pieces(),
      [&](const std::optional<FileStamp>& existing) {
        if (existing)
          throw text::Failure(
              writeFailureText(path, "it is another existing file, not the open phone book"));
      },
      &written);
  open(std::move(book.bytes), std::move(book.records), std::move(book.rootName));
  m_file = BookFile{file, written};
  if (lock) m_lock = std::move(*lock);
}

void PhoneBook::checkReplaced(const std::string& path, const std::string& target,
                              const std::optional<FileStamp>& existing) const {
  if (!existing) return;  // a path where no file is receives the book
  const bool bookFile = m_file && (existing->sameFile(m_file->stamp) || target == m_file->path);
  if (!bookFile)
    throw text::Failure(
        writeFailureText(path, "it is another existing file, not the open phone book"));
  if (*existing != m_file->stamp) {
    throw text::Failure(writeFailureText(
        path,
        "another program has changed the file since the phone book was opened or last saved; "
        "open it again to see the changes"));
  }
}

// A save to another path than the book's file makes that path the book's file: its lock is
// taken first and the old one goes once the book is written there.
void PhoneBook::save(const std::string& path) {
  requireOpen();
  if (path.empty()) throw text::Failure("Unable to write the phone book: no file name is given");
  if (m_lock.heldElsewhere()) throw text::Failure(readOnlyText(path));
  const std::string file = bookFileOf(path);
  std::optional<BookLock> lock;
  if ((!m_file || file != m_file->path) && !m_lock.holds(file)) {
    lock.emplace(file);
    if (lock->heldElsewhere()) throw text::Failure(readOnlyText(path));
  }
  FileStamp written;
  const auto adopt = [&] {
    m_file = BookFile{file, written};
    if (lock) m_lock = std::move(*lock);
  };
  try {
    replaceFileContent(
        path, m_bytes->pieces(),
        [&](const std::optional<FileStamp>& existing) { checkReplaced(path, file, existing); },
        &written);
  } catch (const FolderFlushFailure&) {
    adopt();  // the book is in the file all the same
    throw;
  }
  adopt();
}

void PhoneBook::release() {
  ++m_revision;
  m_open = false;
  m_bytes.reset();
  m_records.clear();
  m_file.reset();
  m_lock.release();
}

// A record's bytes in the book's encoding. When that encoding cannot write the record, the
// whole book goes to UTF-8, as writing its whole tree takes it: `whole` receives the book's
// pieces read again with `change` made to its tree, and no bytes are returned.
std::string PhoneBook::recordBytes(const record::Content& content,
                                   std::unique_ptr<BookBytes>& whole,
                                   const std::function<void(Document&)>& change) const {
  try {
    return serializeRecord(content, m_bytes->encoding());
  } catch (const RecordNeedsUtf8&) {
    whole = rewrittenWhole(*m_bytes, change);
    return {};
  }
}

// The records and the file's pieces change together: each step that can fail comes before
// the first change, or takes back what it changed.
void PhoneBook::appendBlankRecord(std::string_view group) {
  record::Content blank;
  blank[record::Field::Group] = std::string(group);
  blank.emails = {""};
  blank.phones = {{"", ""}};
  blank.description = std::string(kNoDescription);
  appendRecord(blank);
}

RecordChange PhoneBook::appendRecord(const record::Content& content) {
  ++m_revision;
  requireOpen();
  auto undo = std::make_unique<BookBytesUndo>();
  std::unique_ptr<BookBytes> whole;
  std::string element = recordBytes(content, whole, [&](Document& doc) {
    doc.documentElement().appendChild(createRecord(doc, content));
  });
  m_records.append(content);
  try {
    if (whole) {
      undo->whole = std::move(m_bytes);
      m_bytes = std::move(whole);
    } else {
      undo->undo = m_bytes->append(std::move(element));
    }
  } catch (...) {
    m_records.remove(m_records.size() - 1);
    throw;
  }
  RecordChange change;
  change.m_book = this;
  change.m_pos = m_records.size() - 1;
  change.m_appended = true;
  change.m_bytes = std::move(undo);
  return change;
}

RecordChange PhoneBook::replaceRecord(std::size_t pos, const record::Content& content) {
  ++m_revision;
  requireOpen();
  if (pos >= m_records.size()) throw text::Failure(noRecordText(pos));
  auto undo = std::make_unique<BookBytesUndo>();
  std::unique_ptr<BookBytes> whole;
  std::string element = recordBytes(content, whole, [&](Document& doc) {
    Element root = doc.documentElement();
    root.replaceChild(createRecord(doc, content), root.child(pos));
  });
  m_records.append(content);
  try {
    if (whole) {
      undo->whole = std::move(m_bytes);
      m_bytes = std::move(whole);
    } else {
      undo->undo = m_bytes->replace(pos, std::move(element));
    }
  } catch (...) {
    m_records.remove(m_records.size() - 1);
    throw;
  }
  RecordChange change;
  change.m_book = this;
  change.m_pos = pos;
  change.m_entry = m_records.replaceWithLast(pos);
  change.m_bytes = std::move(undo);
  return change;
}

RecordChange PhoneBook::removeRecord(std::size_t pos) {
  ++m_revision;
  requireOpen();
  if (pos >= m_records.size()) throw text::Failure(noRecordText(pos));
  auto undo = std::make_unique<BookBytesUndo>();
  undo->undo = m_bytes->remove(pos);
  RecordChange change;
  change.m_book = this;
  change.m_pos = pos;
  change.m_removed = true;
  change.m_entry = m_records.remove(pos);
  change.m_bytes = std::move(undo);
  return change;
}

Element createRecord(Document& doc, const record::Content& content) {
  using record::elementName;
  using record::Field;
  const auto add = [&doc](Element parent, std::string_view name, std::string_view text) {
    Element e = doc.createElement(name);
    parent.appendChild(e);
    e.setText(text);
  };
  Element user = doc.createElement(record::kRecordName);
  for (std::size_t i = 0; i < content.texts.size(); ++i)
    add(user, elementName(static_cast<Field>(i)), content.texts[i]);
  Element emails = doc.createElement(elementName(Field::Emails));
  user.appendChild(emails);
  for (std::size_t i = 0; i < content.emails.size(); ++i)
    add(emails, record::mailName(i), content.emails[i]);
  Element phones = doc.createElement(elementName(Field::Phones));
  user.appendChild(phones);
  for (std::size_t i = 0; i < content.phones.size(); ++i) {
    add(phones, record::phoneName(i), content.phones[i].first);
    add(phones, record::descName(i), content.phones[i].second);
  }
  if (content.description) add(user, elementName(Field::Description), *content.description);
  return user;
}

}  // namespace store
