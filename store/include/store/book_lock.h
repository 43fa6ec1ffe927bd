#pragma once

#include <sys/types.h>

#include <string>

#include "store/safe_file.h"

// One program at a time writes a book. The lock is an advisory lock (flock) on the book's
// file itself, so it belongs to the file and not to a name: every name of the file (a hard
// link, a symbolic link, another spelling of the path) finds the same lock, and a reader
// that may only read the file, in a folder it may not write, can take or test it too.
// Whoever holds it shows in the system's list of locks (/proc/locks, lslocks). The system
// drops the lock with the process that held it, so a crash leaves nothing behind.
//
// A save puts a new file in the book's place. The holder locks that new file before it
// takes the name (BookLock::ofNewFile) and lets the old one go only afterwards, so the file
// at the book's name is locked at every moment; one who opened the old file just before and
// locks it once it is let go sees that it has no name any more and tries the new one.
namespace store {

class BookLock {
 public:
  // Holds nothing.
  BookLock() = default;
  // Tries to take the lock of the book file `book` (an absolute path, links resolved). A
  // file that is not there, that cannot be opened or locked (a file system without locks)
  // leaves the book unlocked, neither held here nor elsewhere: its saves then succeed or
  // fail on their own.
  explicit BookLock(const std::string& book);
  // The lock of the new file open at `fd` (written and not yet named: nobody else can hold
  // it), to stand for the book `book` once the new file has taken that name. The
  // descriptor stays the caller's. Holds nothing when the file system has no locks.
  static BookLock ofNewFile(int fd, const std::string& book);
  ~BookLock();
  BookLock(BookLock&& o) noexcept;
  BookLock& operator=(BookLock&& o) noexcept;
  BookLock(const BookLock&) = delete;
  BookLock& operator=(const BookLock&) = delete;

  // This process holds the lock of the file that is now at `book`, by whatever name it
  // was taken.
  bool holds(const std::string& book) const;
  // This process holds the lock of the file `stamp` was taken of.
  bool holdsFile(const FileStamp& stamp) const {
    return m_fd >= 0 && stamp.device == static_cast<std::uint64_t>(m_device) &&
           stamp.inode == static_cast<std::uint64_t>(m_inode);
  }
  // Whether a lock is held here at all.
  bool held() const { return m_fd >= 0; }
  // Another process holds the lock of the book this one tried.
  bool heldElsewhere() const { return m_elsewhere; }
  const std::string& book() const { return m_book; }

  // Lets the lock go; afterwards nothing is held.
  void release() noexcept;

 private:
  std::string m_book;
  int m_fd = -1;  // open on the locked file
  dev_t m_device = 0;
  ino_t m_inode = 0;
  bool m_elsewhere = false;
};

// The file a write of `path` replaces, as one text for each file whatever way it is
// written: absolute, with the links of the path and of its folders resolved; the name a
// book's lock is taken by. Never throws: a path that cannot be resolved stands as it is (the
// write then reports it).
std::string bookFileOf(const std::string& path);

}  // namespace store
