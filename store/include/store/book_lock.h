#pragma once

#include <string>

// One program at a time writes a book. The lock is an advisory lock (flock) on a small file
// beside the book, ".NAME.phonebook-lock": the book itself cannot carry it, since every
// save puts a new file in its place. The system drops the lock with the process that held
// it, so a crash leaves at most the empty file, which the next holder takes over and removes
// when it lets go.
namespace store {

class BookLock {
 public:
  // Holds nothing.
  BookLock() = default;
  // Tries to take the lock of the book file `book` (an absolute path, links resolved). A
  // lock file that cannot be made or locked (a folder nobody may write in, a file system
  // without locks) leaves the book unlocked, neither held here nor elsewhere: its saves then
  // succeed or fail on their own.
  explicit BookLock(const std::string& book);
  ~BookLock();
  BookLock(BookLock&& o) noexcept;
  BookLock& operator=(BookLock&& o) noexcept;
  BookLock(const BookLock&) = delete;
  BookLock& operator=(const BookLock&) = delete;

  // This process holds the lock of `book`.
  bool holds(const std::string& book) const { return m_fd >= 0 && m_book == book; }
  // Another process holds the lock of the book this one tried.
  bool heldElsewhere() const { return m_elsewhere; }
  const std::string& book() const { return m_book; }

  // Lets the lock go (removing the lock file); afterwards nothing is held.
  void release() noexcept;

 private:
  std::string m_book;
  std::string m_path;  // the lock file
  int m_fd = -1;
  bool m_elsewhere = false;
};

// The file a write of `path` replaces, as one text for each file whatever way it is
// written: absolute, with the links of the path and of its folders resolved; the name a
// book's lock is taken by. Never throws: a path that cannot be resolved stands as it is (the
// write then reports it).
std::string bookFileOf(const std::string& path);

// The lock file of the book file `book`.
std::string lockPathOf(const std::string& book);

}  // namespace store
