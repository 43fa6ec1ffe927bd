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

std::string lockPathOf(const std::string& book) {
  const auto slash = book.rfind('/');
  const std::string base = slash == std::string::npos ? book : book.substr(slash + 1);
  return folderPart(book) + "/." + base + ".phonebook-lock";
}

BookLock::BookLock(const std::string& book) : m_book(book), m_path(lockPathOf(book)) {
  // The holder removes the lock file when it lets go. One that opened the file just before
  // may then lock a file that has no name any more; it sees so and starts again with the
  // file that has the name now.
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
      fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      m_elsewhere = errno == EWOULDBLOCK;
      ::close(fd);
      return;
    }
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd, &locked) == 0 && ::stat(m_path.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      m_fd = fd;
      return;
    }
    ::close(fd);
  }
}

BookLock::~BookLock() { release(); }

BookLock::BookLock(BookLock&& o) noexcept
    : m_book(std::move(o.m_book)),
      m_path(std::move(o.m_path)),
      m_fd(std::exchange(o.m_fd, -1)),
      m_elsewhere(std::exchange(o.m_elsewhere, false)) {}

BookLock& BookLock::operator=(BookLock&& o) noexcept {
  if (this != &o) {
    release();
    m_book = std::move(o.m_book);
    m_path = std::move(o.m_path);
    m_fd = std::exchange(o.m_fd, -1);
    m_elsewhere = std::exchange(o.m_elsewhere, false);
  }
  return *this;
}

// The file is removed while it is still locked, so nobody can lock it in between.
void BookLock::release() noexcept {
  if (m_fd >= 0) {
    ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
  }
  m_elsewhere = false;
  m_book.clear();
  m_path.clear();
}

}  // namespace store
