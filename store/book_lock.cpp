#include "store/book_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "store/safe_file.h"
#include "text/failure.h"

namespace store {

std::string bookFileOf(const std::string& path) {
  namespace fs = std::filesystem;
  std::string target = path;
  try {
    target = writtenPath(path);
  } catch (const text::Failure&) {
  }
  std::error_code ec;
  const fs::path full = fs::weakly_canonical(fs::absolute(target, ec), ec);
  return ec ? target : full.string();
}

namespace {

// Takes the lock of the open file `fd` without waiting; returns 0 or the error.
int lockNow(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

// The file is opened for reading only: a reader may lock it too. Over NFS, where an
// exclusive flock is a lock of the whole file that wants a file open for writing, it is
// opened once more for writing when it may be. A FIFO or device at the name is never
// waited on (O_NONBLOCK) and never locked.
BookLock::BookLock(const std::string& book) : m_book(book) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = ::open(book.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return;
    struct stat locked {};
    if (::fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) {
      ::close(fd);
      return;
    }
    int err = lockNow(fd);
    if (err == EBADF) {
      ::close(fd);
      fd = ::open(book.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd < 0) return;
      err = ::fstat(fd, &locked) == 0 ? lockNow(fd) : errno;
    }
    if (err != 0) {
      m_elsewhere = err == EWOULDBLOCK;
      ::close(fd);
      return;
    }
    // The holder's save may have put a new file at the name between the open and the
    // lock, and let the old one go: then this lock is of a file that is no book any more.
    struct stat named {};
    if (::stat(book.c_str(), &named) != 0) {
      ::close(fd);
      return;
    }
    if (locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      m_fd = fd;
      m_device = locked.st_dev;
      m_inode = locked.st_ino;
      return;
    }
    ::close(fd);
  }
}

BookLock BookLock::ofNewFile(int fd, const std::string& book) {
  BookLock lock;
  lock.m_book = book;
  struct stat st {};
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return lock;
  if (::fstat(own, &st) != 0 || lockNow(own) != 0) {
    ::close(own);
    return lock;
  }
  lock.m_fd = own;
  lock.m_device = st.st_dev;
  lock.m_inode = st.st_ino;
  return lock;
}

bool BookLock::holds(const std::string& book) const {
  if (m_fd < 0) return false;
  struct stat st {};
  return ::stat(book.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode;
}

BookLock::~BookLock() { release(); }

BookLock::BookLock(BookLock&& o) noexcept
    : m_book(std::move(o.m_book)),
      m_fd(std::exchange(o.m_fd, -1)),
      m_device(o.m_device),
      m_inode(o.m_inode),
      m_elsewhere(std::exchange(o.m_elsewhere, false)) {}

BookLock& BookLock::operator=(BookLock&& o) noexcept {
  if (this != &o) {
    release();
    m_book = std::move(o.m_book);
    m_fd = std::exchange(o.m_fd, -1);
    m_device = o.m_device;
    m_inode = o.m_inode;
    m_elsewhere = std::exchange(o.m_elsewhere, false);
  }
  return *this;
}

void BookLock::release() noexcept {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  m_elsewhere = false;
  m_book.clear();
}

}  // namespace store
