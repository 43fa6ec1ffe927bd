#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/book_lock.h"
#include "store/record_fields.h"
#include "store/record_table.h"
#include "store/safe_file.h"
#include "store/xml.h"

// The one open phone book (what the program calls BookDoc, with BookRoot's records): its
// records' texts (a RecordTable) and its file's bytes cut where the records lie (BookBytes),
// never a tree; the report of the last load (BookParseError); and the operations that
// append, replace and remove records. A save writes what changed: the bytes of every record
// that did not change are written as they were read (store/README.md). It knows nothing of
// the window: the book page decides paths and messages, this class only keeps the book and
// talks to the files.
//
// It also keeps the book's file safe from the book and the book from others: a save
// replaces only the file the book was read from or last written to, and only as it was
// then; a path where no file is becomes the book's file. The open book's file is locked
// (store/book_lock.h); a book whose lock another program holds, or whose file this user
// may not replace, is open read-only, and its saves are refused for as long as that holds.
namespace store {

// The text a new, empty book is made from.
inline constexpr std::string_view kEmptyBook =
    R"(<?xml version="1.0" encoding="WINDOWS-1251"?><parent></parent>)";

class PhoneBook;
class BookBytes;
struct BookBytesUndo;

// One append, replace or remove of a record, held open until it is known to stay: undo()
// puts the book back as it was before the change (the records and what the next save
// writes). Valid while its book is not changed otherwise; a second undo does nothing.
class RecordChange {
 public:
  RecordChange();
  RecordChange(RecordChange&& o) noexcept;
  RecordChange& operator=(RecordChange&& o) noexcept;
  ~RecordChange();

  void undo() noexcept;

 private:
  friend class PhoneBook;
  PhoneBook* m_book = nullptr;  // null once undone or moved from
  std::size_t m_pos = 0;
  bool m_removed = false;                  // a remove
  bool m_appended = false;                 // an append; neither: a replace
  RecordEntry m_entry;                     // the record as it was
  std::unique_ptr<BookBytesUndo> m_bytes;  // what the file's pieces were
};

class PhoneBook {
 public:
  PhoneBook();
  ~PhoneBook();

  // Whether a book is open (BookDoc is set).
  bool isOpen() const { return m_open; }
  // BookParseError.
  const ParseError& parseError() const { return m_error; }
  // Counts the changes of the book: every load, create and release, and every record
  // appended, replaced or removed, counts one (whether it succeeded or not). What a reader
  // kept of the records (views, positions, texts) holds while the count stays the same.
  // Taking a change back (RecordChange::undo) does not count again, so nothing read between
  // a change and its undo may be kept.
  std::uint64_t revision() const { return m_revision; }

  // The records (BookRoot's children) in file order; none when no book is open.
  std::size_t recordCount() const { return m_open ? m_records.size() : 0; }
  // The record at `pos`, valid until the book changes; throws "There is no record at
  // position N" when there is none.
  RecordView record(std::size_t pos) const;
  // The name of the open book's root element.
  const std::string& rootName() const { return m_rootName; }

  // Loads the file as the open book, taking the file's lock first. On failure (the
  // report's code is not 0) no book is open any more and the lock is released. Returns
  // whether the load succeeded. A load that succeeded removes the temporary files that
  // killed saves of the book left (removeLeftoverTemporaries). Never throws.
  bool load(const std::string& path);
  // Makes the book kEmptyBook holds the open book, for `path`, where no file is yet
  // (so no lock is held: the lock belongs to a file). Nothing is written: the first save
  // writes the book there, locked before it takes the name, and refuses when a file has come
  // there since. Never throws but for memory.
  void openNew(const std::string& path);
  // Makes the book kEmptyBook holds, writes it at once to `path` and makes it the
  // open book. Throws when the file cannot be written, when a file is already there, or
  // when another program holds its lock (the open book is then unchanged).
  void create(const std::string& path);
  // Writes the open book to `path`: the bytes of the records that did not change as they
  // were read or last written, the records changed since written anew. Throws when no book
  // is open, when the
  // book is read-only and what made it so still holds (another program holds the lock, the
  // rights are still wanting), when `path` names another existing file or the book's file
  // has been changed by another program since it was read or written, or when the file
  // cannot be written; the file on disk is then as it was.
  void save(const std::string& path);
  // Releases the open book without saving, and its lock.
  void release();
  // Whether the open book is shown read-only, its saves refused: another program held its
  // lock when it was opened (heldElsewhere), or it could not be saved for want of rights
  // (unwritable). Either stands until a save finds it gone: the lock free, the rights
  // given.
  bool readOnly() const { return heldElsewhere() || !unwritable().empty(); }
  bool heldElsewhere() const { return m_open && m_lock.heldElsewhere(); }
  // Why the open book's file cannot be saved (unwritableReason), or empty.
  const std::string& unwritable() const { return m_unwritable; }

  // Appends a blank record (twelve children) as the last record; the file is not written.
  void appendBlankRecord(std::string_view group);
  // Appends a record holding `content`, each child named as record_fields.h says, as the
  // last record; the file is not written. The change can be taken back until it is dropped.
  RecordChange appendRecord(const record::Content& content);
  // Puts a record holding `content`, each child named as record_fields.h says, in place
  // of the record at `pos`; throws, changing nothing, when there is no record there or when
  // the book's reader would not read the record back (createRecord). The old record's
  // element children from position Field::Description on (but a blank record's
  // "description") follow the new fields, as they were and in their order: what another
  // program keeps in a record survives an edit in the window. The change can be
  // taken back until it is dropped (a save that fails).
  RecordChange replaceRecord(std::size_t pos, const record::Content& content);
  // The text of the first element named `name` that holds any among the children of the
  // record at `pos` that a replace keeps; "" when there is none (or it cannot be read apart
  // from the book, an entity of the book's DTD, say). Throws when there is no record there.
  std::string keptText(std::size_t pos, std::string_view name) const;
  // Removes the record at `pos`; throws, changing nothing, when there is none. The change
  // can be taken back until it is dropped.
  RecordChange removeRecord(std::size_t pos);

 private:
  // The file a save may replace: the one the open book was read from or written to last,
  // by its path (absolute, links resolved), its stamp as it was then and the digest of its
  // content. `racy` when the stamp alone cannot tell a change made since (isRacy; always
  // after a write of our own, whose times are those of that moment).
  struct BookFile {
    std::string path;
    FileStamp stamp;
    std::uint64_t digest = 0;
    bool racy = true;
  };
  // Refuses a write of the open book over the file `existing` at `target` (the target of
  // `path`) unless that file is the book's own, unchanged: the same file of the same size
  // and modification time, and, when its change time differs or the stamp is racy, with the
  // content it had.
  void checkReplaced(const std::string& path, const std::string& target,
                     const std::optional<FileStamp>& existing) const;
  // The book's file once `pieces` are written there; its stamp is the write's to give.
  static BookFile writtenFile(const std::string& file, std::span<const std::string_view> pieces);

  friend class RecordChange;
  // Throws text::Failure "No phone book is open" when none is.
  void requireOpen() const;
  // In the builds that check the store's invariants (store/invariants.h): the byte pieces and
  // the record table hold the same records, and the record at `changed` (when given) is a
  // whole element in the pieces. Checked after every change of the book.
  void checkInvariants(std::optional<std::size_t> changed = std::nullopt) const noexcept;
  // The book's file as it will be written, its records and its root's name become the
  // open book's.
  void open(std::unique_ptr<BookBytes> bytes, RecordTable records, std::string rootName);
  std::string recordBytes(const record::Content& content, std::unique_ptr<BookBytes>& whole,
                          const std::function<void(Document&)>& change) const;

  bool m_open = false;
  std::unique_ptr<BookBytes> m_bytes;
  RecordTable m_records;
  std::string m_rootName;
  ParseError m_error;
  std::optional<BookFile> m_file;
  BookLock m_lock;
  std::string m_unwritable;
  std::uint64_t m_revision = 0;
};

}  // namespace store
