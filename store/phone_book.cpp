#include "store/phone_book.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "book_bytes.h"
#include "book_reading.h"
#include "invariants.h"
#include "kept_children.h"
#include "store/record_fields.h"
#include "store/serializer.h"
#include "text/failure.h"

namespace store {
namespace {

// Written into new blank records as ordinary text, so changing it leaves the records already in a
// book as they are.
constexpr std::string_view kNoDescription = "Описание отсутствует";

std::string noRecordText(std::size_t pos) {
  return "There is no record at position " + std::to_string(pos);
}

std::string readOnlyText(const std::string& path) {
  return writeFailureText(path,
                          "the phone book is open in another window of the program, so this "
                          "window shows it read-only");
}

std::string unwritableText(const std::string& path, const std::string& reason) {
  return writeFailureText(path, reason + ", so this window shows it read-only");
}

}  // namespace

PhoneBook::PhoneBook() = default;
PhoneBook::~PhoneBook() = default;

void PhoneBook::requireOpen() const {
  if (!m_open) throw text::Failure("No phone book is open");
}

void PhoneBook::checkInvariants(std::optional<std::size_t> changed) const noexcept {
  (void)changed;
  STORE_INVARIANT(!m_open || m_bytes != nullptr);
  if (!m_open) return;
  STORE_INVARIANT(m_bytes->recordCount() == m_records.size());
  if (changed) STORE_INVARIANT(m_bytes->holdsElementAt(*changed));
}

// What takes back one change of the file's pieces. When `whole` is set it alone is used; otherwise
// `undo` reverses the change of a single record.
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
  else if (m_removed)
    m_book->m_records.restoreRemoved(m_pos, m_entry);
  else
    m_book->m_records.restoreReplaced(m_pos, m_entry);
  m_book->checkInvariants();
  m_book = nullptr;
}

void PhoneBook::open(std::unique_ptr<BookBytes> bytes, RecordTable records, std::string rootName) {
  m_bytes = std::move(bytes);
  m_records = std::move(records);
  m_rootName = std::move(rootName);
  m_open = true;
  checkInvariants();
}

RecordView PhoneBook::record(std::size_t pos) const {
  if (pos >= recordCount()) throw text::Failure(noRecordText(pos));
  return m_records[pos];
}

// The lock is taken before the file is read, so that the program that holds it does not
// write the book while this one reads it. Loading the book that is open already keeps its
// lock. Should another program's save have put a new file at the name between the lock and
// the read, the lock is of the old file: it is taken again, and the book read again.
bool PhoneBook::load(const std::string& path) {
  ++m_revision;
  const auto closeBook = [this] {
    m_open = false;
    m_bytes.reset();
    m_records.clear();
    m_file.reset();
    m_unwritable.clear();
  };
  closeBook();
  try {
    const std::string file = bookFileOf(path);
    BookLock lock = m_lock.holds(file) ? std::move(m_lock) : BookLock(file);
    m_lock.release();
    OpenedBook book;
    FileStamp stamp;
    for (int attempt = 0;; ++attempt) {
      if (!readBook(path, m_error, book, &stamp)) return false;
      if (!lock.held() || lock.holdsFile(stamp) || attempt == 3) break;
      lock = BookLock(file);
    }
    BookFile read{file, stamp, book.digest, isRacy(stamp, book.seenNs)};
    std::string unwritable = unwritableReason(file);
    open(std::move(book.bytes), std::move(book.records), std::move(book.rootName));
    m_file = std::move(read);
    m_lock = std::move(lock);
    m_unwritable = std::move(unwritable);
    // Full copies of the book left by saves that were killed go now, not at some later save
    // (there may be none).
    removeLeftoverTemporaries(file);
    return true;
  } catch (const std::bad_alloc&) {
    closeBook();
    m_lock.release();
    reportOutOfMemory(m_error, path);
    return false;
  }
}

// No file is at the path yet, so there is nothing to lock: the first save locks the new file
// before it takes the name, as create() does, and refuses a file that has come there since.
void PhoneBook::openNew(const std::string& path) {
  (void)path;
  ++m_revision;
  OpenedBook book = bookFromText(kEmptyBook);
  m_lock.release();
  m_file.reset();
  m_unwritable.clear();
  open(std::move(book.bytes), std::move(book.records), std::move(book.rootName));
}

// The new file is locked before it takes the name (BookLock::ofNewFile).
void PhoneBook::create(const std::string& path) {
  ++m_revision;
  OpenedBook book = bookFromText(kEmptyBook);
  const std::string file = bookFileOf(path);
  if (!m_lock.holds(file) && BookLock(file).heldElsewhere())
    throw text::Failure(readOnlyText(path));
  if (path.empty()) throw text::Failure("Unable to write the phone book: no file name is given");
  const std::vector<std::string_view> pieces = book.bytes->pieces();
  BookFile next = writtenFile(file, pieces);
  BookLock lock;
  replaceFileContent(
      path, pieces,
      [&](const std::optional<FileStamp>& existing) {
        if (existing)
          throw text::Failure(
              writeFailureText(path, "it is another existing file, not the open phone book"));
      },
      &next.stamp, [&](int fd) { lock = BookLock::ofNewFile(fd, file); });
  open(std::move(book.bytes), std::move(book.records), std::move(book.rootName));
  m_file = std::move(next);
  m_lock = std::move(lock);
  m_unwritable.clear();
}

PhoneBook::BookFile PhoneBook::writtenFile(const std::string& file,
                                           std::span<const std::string_view> pieces) {
  ContentDigest digest;
  for (const std::string_view piece : pieces) digest.add(piece);
  return BookFile{file, FileStamp{}, digest.value(), true};
}

void PhoneBook::checkReplaced(const std::string& path, const std::string& target,
                              const std::optional<FileStamp>& existing) const {
  if (!existing) return;  // a path where no file is receives the book
  const bool bookFile = m_file && (existing->sameFile(m_file->stamp) || target == m_file->path);
  if (!bookFile)
    throw text::Failure(
        writeFailureText(path, "it is another existing file, not the open phone book"));
  const FileStamp& was = m_file->stamp;
  bool changed = !existing->sameFile(was) || existing->size != was.size ||
                 existing->modifiedNs != was.modifiedNs;
  if (!changed && (existing->changedNs != was.changedNs || m_file->racy))
    changed = digestOfFile(target) != m_file->digest;
  if (changed) {
    throw text::Failure(writeFailureText(
        path,
        "another program has changed the file since the phone book was opened or last saved; "
        "open it again to see the changes"));
  }
}

// Every save puts a new file at the name; that file is locked before it takes the name,
// and the lock of the old one goes once it has (so a save to another path than the book's
// file moves the lock there). A path held by another program is refused before anything is
// written.
//
// A book open read-only is saved once what made it so is gone: the lock its holder let go is
// taken now (the check of the write then refuses a file changed since it was read), rights
// given since are found. A save refused keeps it read-only.
void PhoneBook::save(const std::string& path) {
  requireOpen();
  if (path.empty()) throw text::Failure("Unable to write the phone book: no file name is given");
  BookLock taken;
  const BookLock* held = &m_lock;
  if (m_lock.heldElsewhere()) {
    taken = BookLock(m_file->path);
    if (taken.heldElsewhere()) throw text::Failure(readOnlyText(path));
    held = &taken;
  }
  const std::string file = bookFileOf(path);
  if (!held->holds(file) && BookLock(file).heldElsewhere()) throw text::Failure(readOnlyText(path));
  if (!m_unwritable.empty() && file == m_file->path) {
    if (const std::string reason = unwritableReason(file); !reason.empty())
      throw text::Failure(unwritableText(path, reason));
  }
  // What the book keeps of the file it writes is made before the write: once the file has
  // its new content, the book takes it on without needing memory.
  const std::vector<std::string_view> pieces = m_bytes->pieces();
  BookFile next = writtenFile(file, pieces);
  BookLock lock;
  const auto adopt = [&] {
    m_file = std::move(next);
    m_lock = std::move(lock);
    m_unwritable.clear();
  };
  try {
    replaceFileContent(
        path, pieces,
        [&](const std::optional<FileStamp>& existing) { checkReplaced(path, file, existing); },
        &next.stamp, [&](int fd) { lock = BookLock::ofNewFile(fd, file); });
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
  m_unwritable.clear();
  checkInvariants();
}

// A record's bytes in the book's encoding. When that encoding cannot write the record, the
// whole book goes to UTF-8, as writing its whole tree takes it: `whole` receives the book's
// pieces read again with `change` made to its tree, and no bytes are returned.
std::string PhoneBook::recordBytes(const record::Content& content,
                                   std::unique_ptr<BookBytes>& whole,
                                   const std::function<void(Document&)>& change) const {
  // Checked before any bytes are made, whichever way they are made: a record the book's
  // reader would not read back is never written.
  requireReadable(content);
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
  checkInvariants(change.m_pos);
  return change;
}

// The children of the old record that the window shows no control for (see
// kept_children.h) follow the new record's fields, as the bytes or the tree held them.
RecordChange PhoneBook::replaceRecord(std::size_t pos, const record::Content& content) {
  ++m_revision;
  requireOpen();
  if (pos >= m_records.size()) throw text::Failure(noRecordText(pos));
  auto undo = std::make_unique<BookBytesUndo>();
  std::unique_ptr<BookBytes> whole;
  std::string element = recordBytes(content, whole, [&](Document& doc) {
    Element root = doc.documentElement();
    Element old = root.child(pos);
    root.replaceChild(replacementRecord(doc, content, old), old);
  });
  const KeptChildren kept =
      keptChildrenOf(m_bytes->record(pos), m_bytes->units(), m_bytes->encoding());
  if (!whole && kept.count > 0) {
    std::optional<std::string> laidOut =
        replacementBytes(m_bytes->record(pos), m_bytes->encoding(), content);
    element = laidOut ? std::move(*laidOut)
                      : withKeptChildren(std::move(element), kept, m_bytes->encoding());
  }
  m_records.append(content, kept.count);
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
  checkInvariants(pos);
  return change;
}

std::string PhoneBook::keptText(std::size_t pos, std::string_view name) const {
  requireOpen();
  if (pos >= m_records.size()) throw text::Failure(noRecordText(pos));
  return store::keptText(m_bytes->record(pos), m_bytes->units(), m_bytes->encoding(), name);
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
  checkInvariants();
  return change;
}

}  // namespace store
