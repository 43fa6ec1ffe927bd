#include "store/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "text/failure.h"

namespace store {
namespace {

// Untranslated, so the text does not depend on the locale the program runs in.
std::string errnoText(int err) {
  const char* d = strerrordesc_np(err);
  return d != nullptr ? d : "Unknown error " + std::to_string(err);
}

[[noreturn]] void fail(const std::string& path, int err) {
  throw text::Failure(writeFailureText(path, errnoText(err)));
}

std::string baseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileStamp stampFrom(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::int64_t>(st.st_size);
  s.modifiedNs = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  s.changedNs = std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
  return s;
}

// The file that a write of `path` really replaces (see writtenPath).
std::string linkTarget(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) return p;
      fail(path, errno);
    }
    if (!S_ISLNK(st.st_mode)) return p;
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n < 0) fail(path, errno);
    std::string target(buf.data(), static_cast<std::size_t>(n));
    if (target.empty()) fail(path, ENOENT);
    if (target.front() != '/' && p.find('/') != std::string::npos) {
      target = folderPart(p) + "/" + target;
    }
    p = std::move(target);
  }
  fail(path, ELOOP);
}

// What marks a temporary file: ".NAME.phonebook-PID-XXXXXX" beside the file NAME, PID the
// writing process and XXXXXX the random part of mkostemp. No user names a file so, and the
// process id tells a write still going on (in another program) from an interrupted one.
constexpr std::string_view kTempMark = ".phonebook-";
constexpr std::size_t kRandom = 6;  // the "XXXXXX" of mkostemp

// The temporary file: removed again unless it has taken the target's name.
class TempFile {
 public:
  explicit TempFile(const std::string& target)
      : m_name(folderPart(target) + "/." + baseOf(target) + std::string(kTempMark) +
               std::to_string(::getpid()) + "-XXXXXX") {
    m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
    m_created = m_fd >= 0;
  }
  ~TempFile() {
    closeFd();
    if (m_created && !m_kept) ::unlink(m_name.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool created() const { return m_created; }
  int fd() const { return m_fd; }
  const std::string& name() const { return m_name; }
  // Closes the descriptor; returns the error of close(), or 0.
  int closeFd() {
    if (m_fd < 0) return 0;
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0 ? 0 : errno;
  }
  void keep() { m_kept = true; }

 private:
  std::string m_name;
  int m_fd = -1;
  bool m_created = false;
  bool m_kept = false;
};

bool isTemplateChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The writing process of the temporary file `name` of the target whose file name is
// `base`, or 0 when `name` is none.
pid_t writerOf(std::string_view base, std::string_view name) {
  const std::size_t head = 1 + base.size() + kTempMark.size();
  if (name.size() < head + 2 + kRandom || name.front() != '.' ||
      name.substr(1, base.size()) != base ||
      name.substr(1 + base.size(), kTempMark.size()) != kTempMark)
    return 0;
  const std::string_view random = name.substr(name.size() - kRandom);
  const std::string_view pid = name.substr(head, name.size() - kRandom - 1 - head);
  if (name[name.size() - kRandom - 1] != '-' || pid.empty() || pid.size() > 9 || pid.front() == '0')
    return 0;
  long value = 0;
  for (const char c : pid) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  for (const char c : random) {
    if (!isTemplateChar(c)) return 0;
  }
  return static_cast<pid_t>(value);
}

// Whether the process `pid` has ended. This process counts as ended too: it writes one file
// at a time, so a temporary file with its id that is not the one being written is left
// over from an earlier process that had the same id.
bool hasEnded(pid_t pid) {
  if (pid == ::getpid()) return true;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The temporary files of `target` that earlier writes left behind when they were
// interrupted (a killed process cannot clean up). Each is a full copy of an old content,
// so leaving them would keep old personal data around for ever. The temporary file of a
// process still running is its write in progress (two programs may write the same
// config.ini) and stays. The names are made first: a write removes its leftovers once its
// content has taken the name, where a want of memory must no longer fail it.
class Leftovers {
 public:
  explicit Leftovers(const std::string& target)
      : m_folder(folderPart(target)), m_base(baseOf(target)) {}
  const std::string& folder() const { return m_folder; }
  // Best effort: a name that cannot be removed stays.
  void remove() const noexcept {
    DIR* dir = ::opendir(m_folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* e = ::readdir(dir)) {
      const pid_t writer = writerOf(m_base, e->d_name);
      if (writer <= 0 || !hasEnded(writer)) continue;
      struct stat st {};
      if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
  }

 private:
  std::string m_folder;
  std::string m_base;
};

void removeLeftovers(const std::string& target) { Leftovers(target).remove(); }

// Writes the pieces to `fd` in order, at most IOV_MAX of them a call; a call may write
// less than it was given (a signal, a full disk, a size limit), and the next one goes on
// from the byte where it stopped. Returns 0 or the error.
int writePieces(int fd, std::span<const std::string_view> pieces) {
  std::vector<iovec> batch;
  batch.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
  std::size_t next = 0;  // the first piece not yet in a batch
  while (next < pieces.size() || !batch.empty()) {
    while (batch.size() < IOV_MAX && next < pieces.size()) {
      const std::string_view piece = pieces[next++];
      if (!piece.empty()) batch.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    if (batch.empty()) break;
    const ssize_t n = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    auto done = static_cast<std::size_t>(n);
    std::size_t whole = 0;  // pieces written whole
    while (whole < batch.size() && done >= batch[whole].iov_len) done -= batch[whole++].iov_len;
    if (whole < batch.size()) {
      batch[whole].iov_base = static_cast<char*>(batch[whole].iov_base) + done;
      batch[whole].iov_len -= done;
    }
    batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(whole));
  }
  return 0;
}

// From this size on, the file being replaced gives its cached pages back before the new
// content is written (dropCachedPages); a smaller file's pages are too few to matter.
constexpr off_t kDropPagesFrom = off_t(1) << 20;

// The file about to be replaced hands its cached pages back before the new content is
// written: they are freed at the rename anyway, and freeing them first lets the new file take
// pages just freed rather than pages the system has to make ready first (on a virtual machine
// that gives free memory back to its host, the first touch of such a page costs several times
// writing it). Best effort: a file that cannot be opened keeps its pages.
void dropCachedPages(const std::string& target, const struct stat& st) {
  if (st.st_size < kDropPagesFrom) return;
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// rename() would replace a read-only file or even a folder's entry, so the target is
// checked first as if it were opened for writing. Whether it exists; `st` is its status.
bool checkTarget(const std::string& path, const std::string& target, struct stat& st) {
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) fail(path, errno);
  if (exists) {
    if (S_ISDIR(st.st_mode)) fail(path, EISDIR);
    if (!S_ISREG(st.st_mode)) throw text::Failure(writeFailureText(path, "Not a regular file"));
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) fail(path, errno);
  }
  return exists;
}

}  // namespace

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9u;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63u;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5u;

std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

std::uint64_t word(const unsigned char* p) {
  std::uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
  return w;
}

std::uint64_t mix(std::uint64_t lane, std::uint64_t input) {
  return rotl(lane + input * kPrime2, 31) * kPrime1;
}

// The steps a file system keeps its times in, at most (FAT's two seconds), and a second
// more for the system's coarse clock, which stamps files, to lag the fine one.
constexpr std::int64_t kRacyNs = 3'000'000'000;

}  // namespace

void ContentDigest::round(const unsigned char* block) {
  for (int i = 0; i < 4; ++i) m_lanes[i] = mix(m_lanes[i], word(block + 8 * i));
}

void ContentDigest::add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  m_total += n;
  if (m_held > 0) {
    const std::size_t take = std::min(n, sizeof m_block - m_held);
    std::memcpy(m_block + m_held, p, take);
    m_held += take;
    p += take;
    n -= take;
    if (m_held < sizeof m_block) return;
    round(m_block);
    m_held = 0;
  }
  for (; n >= sizeof m_block; p += sizeof m_block, n -= sizeof m_block) round(p);
  std::memcpy(m_block, p, n);
  m_held = n;
}

std::uint64_t ContentDigest::value() const {
  std::uint64_t h =
      rotl(m_lanes[0], 1) + rotl(m_lanes[1], 7) + rotl(m_lanes[2], 12) + rotl(m_lanes[3], 18);
  for (const std::uint64_t lane : m_lanes) h = (h ^ mix(0, lane)) * kPrime1 + kPrime4;
  h += m_total;
  std::size_t i = 0;
  for (; i + 8 <= m_held; i += 8) h = rotl(h ^ mix(0, word(m_block + i)), 27) * kPrime1 + kPrime4;
  for (; i < m_held; ++i) h = rotl(h ^ (m_block[i] * kPrime5), 11) * kPrime1;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

std::optional<std::uint64_t> digestOfFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  ContentDigest digest;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    digest.add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return digest.value();
}

std::int64_t clockNowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

bool isRacy(const FileStamp& stamp, std::int64_t seenNs) {
  return std::max(stamp.modifiedNs, stamp.changedNs) > seenNs - kRacyNs;
}

std::optional<FileStamp> stampOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return stampFrom(st);
}

std::string writtenPath(const std::string& path) { return linkTarget(path); }

void removeLeftoverTemporaries(const std::string& target) { removeLeftovers(target); }

bool isTemporaryName(const std::string& target, std::string_view name) {
  return writerOf(baseOf(target), name) > 0;
}

std::string folderPart(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string unwritableReason(const std::string& file) {
  const std::string folder = folderPart(file);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    const int err = errno;
    if (err != ENOENT)
      return "the folder " + folder + " may not be written (" + errnoText(err) + ")";
  }
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
    const int err = errno;
    if (err != ENOENT) return "the file may not be written (" + errnoText(err) + ")";
  }
  return {};
}

std::string writeFailureText(const std::string& path, std::string_view reason) {
  std::string text = "Unable to write to " + path;
  if (!reason.empty()) {
    text += ": ";
    text += reason;
  }
  return text;
}

void replaceFileContent(const std::string& path, std::string_view content,
                        const ReplaceCheck& check, FileStamp* written,
                        const NewFileHook& onNewFile) {
  replaceFileContent(path, std::span<const std::string_view>(&content, 1), check, written,
                     onNewFile);
}

void replaceFileContent(const std::string& path, std::span<const std::string_view> pieces,
                        const ReplaceCheck& check, FileStamp* written,
                        const NewFileHook& onNewFile) {
  if (path.empty()) throw text::Failure("Unable to write the phone book: no file name is given");
  const std::string target = linkTarget(path);
  struct stat st {};
  const bool exists = checkTarget(path, target, st);

  TempFile temp(target);
  if (!temp.created()) fail(path, errno);

  mode_t mode = 0;
  if (exists) {
    mode = st.st_mode & 07777;
    // Ownership is kept where the system lets us; a user who may write the file but not
    // give it away ends up owning the new one, as with any editor that saves this way.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      (void)::fchown(temp.fd(), st.st_uid, st.st_gid);
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(temp.fd(), mode) != 0) fail(path, errno);

  if (exists) dropCachedPages(target, st);
  if (const int err = writePieces(temp.fd(), pieces); err != 0) fail(path, err);
  if (::fsync(temp.fd()) != 0) fail(path, errno);
  if (onNewFile) onNewFile(temp.fd());
  if (const int err = temp.closeFd(); err != 0) fail(path, err);
  if (check) {
    struct stat now {};
    if (::stat(target.c_str(), &now) == 0)
      check(stampFrom(now));
    else if (errno == ENOENT)
      check(std::nullopt);
    else
      fail(path, errno);
  }
  // Nothing after the rename allocates: the write has happened, and a want of memory
  // must not call it failed.
  const Leftovers leftovers(target);
  if (::rename(temp.name().c_str(), target.c_str()) != 0) fail(path, errno);
  temp.keep();
  if (written != nullptr) {
    struct stat now {};
    if (::stat(target.c_str(), &now) == 0) *written = stampFrom(now);
  }

  leftovers.remove();

  // The new name reaches the disk with the folder. Some file systems cannot sync a
  // folder; the rename has happened there all the same. From here on the new content is
  // in place, so a failure says so instead of calling the write failed.
  const int dir = ::open(leftovers.folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    const int rc = ::fsync(dir);
    const int err = errno;
    ::close(dir);
    if (rc != 0 && err != EINVAL && err != ENOTSUP) {
      throw FolderFlushFailure(
          "The file " + path +
          " was written, but flushing its folder to disk failed: " + errnoText(err));
    }
  }
}

void confirmReplaceable(const std::string& path) {
  if (path.empty()) throw text::Failure("Unable to write the phone book: no file name is given");
  const std::string target = linkTarget(path);
  struct stat st {};
  checkTarget(path, target, st);
  // A temporary file made and removed again: the folder takes new names.
  if (const TempFile temp(target); !temp.created()) fail(path, errno);
  removeLeftovers(target);
}

}  // namespace store
