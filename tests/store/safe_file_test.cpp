#include "store/safe_file.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "store_fixture.h"

// The test stands in for the calls that decide whether a write survives a crash. Flushing
// a folder can fail only on a failing disk: fsync() on folders fails while
// `failFolderSync` is set. While `recordCalls` is set, writev(), fsync() and rename() note
// what they were given, in order, so a test can check what reached the disk before the new
// content took the file's name. While `shortWrites` is set, writev() behaves as it may on
// a signal or a nearly full disk: every third call is interrupted before it writes, and
// the others write a few bytes only, cut anywhere in a piece. Everything else reaches the
// real calls.
namespace {
bool failFolderSync = false;
bool recordCalls = false;
bool shortWrites = false;
int writevCalls = 0;

struct Call {
  std::string what;  // "write", "sync file", "sync folder", "rename"
  dev_t device = 0;
  ino_t inode = 0;   // of the file written, synced or renamed
  std::string from;  // rename only
  std::string to;
  int pieces = 0;  // write only
};
std::vector<Call> calls;

// Sets a flag of the stand-ins for one scope, so that a test that fails half-way leaves the
// calls of the next ones real.
class Setting {
 public:
  explicit Setting(bool& flag) : m_flag(flag) { m_flag = true; }
  ~Setting() { m_flag = false; }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

 private:
  bool& m_flag;
};
}  // namespace

extern "C" ssize_t writev(int fd, const iovec* iov, int count) {
  using Writev = ssize_t (*)(int, const iovec*, int);
  static const auto real = reinterpret_cast<Writev>(::dlsym(RTLD_NEXT, "writev"));
  struct stat st {};
  if (recordCalls && ::fstat(fd, &st) == 0)
    calls.push_back({"write", st.st_dev, st.st_ino, {}, {}, count});
  if (!shortWrites) return real(fd, iov, count);
  if (++writevCalls % 3 == 0) {
    errno = EINTR;
    return -1;
  }
  std::size_t room = 1 + static_cast<std::size_t>(writevCalls) % 11;
  std::vector<iovec> part;
  for (int i = 0; i < count && room > 0; ++i) {
    const std::size_t n = std::min(room, iov[i].iov_len);
    part.push_back({iov[i].iov_base, n});
    room -= n;
  }
  return real(fd, part.data(), static_cast<int>(part.size()));
}

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (failFolderSync && known && S_ISDIR(st.st_mode)) {
    errno = EIO;
    return -1;
  }
  if (recordCalls && known)
    calls.push_back(
        {S_ISDIR(st.st_mode) ? "sync folder" : "sync file", st.st_dev, st.st_ino, {}, {}});
  return real(fd);
}

// A data-only sync is as good for the new content.
extern "C" int fdatasync(int fd) {
  using Fdatasync = int (*)(int);
  static const auto real = reinterpret_cast<Fdatasync>(::dlsym(RTLD_NEXT, "fdatasync"));
  struct stat st {};
  if (recordCalls && ::fstat(fd, &st) == 0)
    calls.push_back(
        {S_ISDIR(st.st_mode) ? "sync folder" : "sync file", st.st_dev, st.st_ino, {}, {}});
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  struct stat st {};
  if (recordCalls && ::lstat(from, &st) == 0)
    calls.push_back({"rename", st.st_dev, st.st_ino, from, to});
  return real(from, to);
}

namespace {

namespace fs = std::filesystem;

// The id of a process that has ended: a child started and reaped.
pid_t endedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

std::string tempName(const std::string& base, pid_t pid, const std::string& random) {
  return "." + base + ".phonebook-" + std::to_string(pid) + "-" + random;
}

// A write removes what interrupted writes of the same file left behind: temporary files
// marked with this program and a process that no longer runs. Whatever else lies beside
// the file stays, hidden backups with a six-letter suffix included, and so does the
// temporary file of a write still going on in another process.
TEST(SafeFile, ASuccessfulWriteRemovesOnlyTheLeftoversOfEndedWrites) {
  TempDir dir;
  const std::string target = dir.file("book.xml");
  writeFile(target, "old");
  test_support::LiveChild other([] { return true; });
  ASSERT_TRUE(other.ok());
  const pid_t ended = endedProcess();

  // Full copies of old contents, left by killed writes: of an ended process, and of an
  // earlier process that had this one's id.
  const std::vector<std::string> leftovers = {tempName("book.xml", ended, "AbC123"),
                                              tempName("book.xml", ::getpid(), "0zZ9y8")};
  for (const std::string& name : leftovers) writeFile(dir.file(name), "old copy");
  const std::vector<std::string> kept = {
      ".book.xml.backup",
      ".book.xml.before",
      ".book.xml.2024v1",
      ".book.xml.AbC123",
      ".book.xml.phonebook-lock",
      tempName("book.xml", other.pid(), "AbC123"),
      tempName("book.xml", ended, "AbC12"),
      tempName("book.xml", ended, "AbC1234"),
      tempName("book.xml", ended, "ab-123"),
      ".book.xml.phonebook--AbC123",
      ".book.xml.phonebook-12x-AbC123",
      ".book.xml.phonebook-0-AbC123",
      tempName("other.xml", ended, "AbC123"),
      tempName("book.xml", ended, "AbC123").substr(1),
      tempName("book.xml", ended, "Dir123"),
      tempName("book.xml", ended, "Lnk123"),
  };
  for (const std::string& name : kept) {
    if (name == tempName("book.xml", ended, "Dir123"))
      fs::create_directory(dir.file(name));
    else if (name == tempName("book.xml", ended, "Lnk123"))
      fs::create_symlink(dir.file(".book.xml.backup"), dir.file(name));
    else
      writeFile(dir.file(name), "keep");
  }
  store::replaceFileContent(target, "new");
  std::vector<std::string> expected = kept;
  expected.push_back("book.xml");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.entries(), expected);
  EXPECT_EQ(readFile(target), "new");
  for (const std::string& name : kept) {
    if (!fs::is_regular_file(dir.file(name))) continue;
    EXPECT_EQ(readFile(dir.file(name)), "keep") << name;
  }

  EXPECT_TRUE(store::isTemporaryName(target, leftovers[0]));
  EXPECT_TRUE(store::isTemporaryName(target, tempName("book.xml", other.pid(), "AbC123")));
  EXPECT_FALSE(store::isTemporaryName(target, ".book.xml.backup"));
  EXPECT_FALSE(store::isTemporaryName(dir.file("other.xml"), leftovers[0]));
}

// Content given as pieces: `count` pieces of a few bytes each, every fifth one empty.
struct Pieces {
  explicit Pieces(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      texts.push_back(i % 5 == 4 ? "" : "<" + std::to_string(i) + std::string(i % 7, '.') + ">");
    for (const std::string& t : texts) {
      views.emplace_back(t);
      whole += t;
    }
  }
  std::vector<std::string> texts;
  std::vector<std::string_view> views;
  std::string whole;
};

// The new content reaches the disk before it takes the file's name, and the name reaches
// it after: the temporary file, named for this program and this process, is written and
// synced, then renamed over the file, then the folder is synced. Content in more pieces
// than one call may take goes in several calls, none of them given more than IOV_MAX.
TEST(SafeFile, TheNewContentIsOnDiskBeforeItTakesTheName) {
  struct Case {
    std::string_view name;
    std::size_t pieces;  // 0: the content as one string
    std::size_t writes;
  };
  const std::vector<Case> cases = {
      {"one string", 0, 1},
      {"one piece", 1, 1},
      {"as many pieces as one call takes", IOV_MAX * 5 / 4, 1},  // a fifth of them empty
      {"more pieces than one call takes", 3 * IOV_MAX, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.file("book.xml");
    writeFile(target, "old");
    const Pieces content(c.pieces);
    calls.clear();
    {
      const Setting recording(recordCalls);
      if (c.pieces == 0)
        store::replaceFileContent(target, "new");
      else
        store::replaceFileContent(target, content.views);
    }

    std::vector<std::string> order;
    for (const Call& call : calls) order.push_back(call.what);
    std::vector<std::string> expected(c.writes, "write");
    for (const char* step : {"sync file", "rename", "sync folder"}) expected.push_back(step);
    ASSERT_EQ(order, expected);
    const Call& synced = calls[c.writes];
    const Call& renamed = calls[c.writes + 1];
    for (std::size_t i = 0; i < c.writes; ++i) {
      EXPECT_EQ(calls[i].inode, synced.inode) << "a write went to another file";
      EXPECT_LE(calls[i].pieces, IOV_MAX);
    }
    EXPECT_EQ(synced.device, renamed.device);
    EXPECT_EQ(synced.inode, renamed.inode) << "the file synced is not the one renamed";
    EXPECT_EQ(renamed.to, target);
    const std::string temp = fs::path(renamed.from).filename().string();
    EXPECT_TRUE(std::regex_match(temp, std::regex("\\.book\\.xml\\.phonebook-" +
                                                  std::to_string(::getpid()) + "-[A-Za-z0-9]{6}")))
        << temp;
    EXPECT_EQ(fs::path(renamed.from).parent_path(), dir.path());
    EXPECT_EQ(readFile(target), c.pieces == 0 ? "new" : content.whole);
  }
}

// A write cut short or interrupted goes on from the byte where it stopped, inside a piece or
// between two; pieces that are all empty, or none, make an empty file.
TEST(SafeFile, ShortAndInterruptedWritesGoOnWhereTheyStopped) {
  struct Case {
    std::string_view name;
    bool oneString;
    std::size_t pieces;
  };
  const std::vector<Case> cases = {
      {"one string", true, 0},
      {"no pieces", false, 0},
      {"a few pieces", false, 9},
      {"more pieces than one call takes", false, 3 * IOV_MAX},
  };
  TempDir dir;
  const std::string target = dir.file("book.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(target, "old");
    const Pieces content(c.pieces);
    const std::string one = "a string of some length, written a few bytes at a time";
    writevCalls = 0;
    {
      const Setting cut(shortWrites);
      if (c.oneString)
        store::replaceFileContent(target, one);
      else
        store::replaceFileContent(target, content.views);
    }
    EXPECT_EQ(readFile(target), c.oneString ? one : content.whole);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"book.xml"});
  }
  const std::vector<std::string_view> empty(3000);
  writeFile(target, "old");
  store::replaceFileContent(target, empty);
  EXPECT_EQ(readFile(target), "");
}

// The check sees the file as it is just before the new content takes its name; a refusal
// leaves the file and the folder as they were. The stamp written is that of the new file.
TEST(SafeFile, ACheckBeforeTheRenameMayRefuseTheWrite) {
  TempDir dir;
  const std::string target = dir.file("book.xml");
  writeFile(target, "old");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  std::optional<store::FileStamp> seen;
  EXPECT_THROW(store::replaceFileContent(target, "new",
                                         [&](const std::optional<store::FileStamp>& existing) {
                                           seen = existing;
                                           throw text::Failure("refused");
                                         }),
               text::Failure);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->inode, st.st_ino);
  EXPECT_EQ(seen->size, 3);
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"book.xml"});

  const std::string fresh = dir.file("fresh.xml");
  store::FileStamp written;
  bool asked = false;
  store::replaceFileContent(
      fresh, "new!",
      [&](const std::optional<store::FileStamp>& existing) {
        asked = true;
        EXPECT_FALSE(existing.has_value());
      },
      &written);
  EXPECT_TRUE(asked);
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(written.inode, st.st_ino);
  EXPECT_EQ(written.size, 4);
  EXPECT_EQ(written.modifiedNs,
            std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec);
}

TEST(SafeFile, AFailedFolderFlushSaysTheFileWasWritten) {
  TempDir dir;
  const std::string target = dir.file("book.xml");
  writeFile(target, "old");
  failFolderSync = true;
  try {
    store::replaceFileContent(target, "new");
    ADD_FAILURE() << "no failure";
  } catch (const store::FolderFlushFailure& f) {
    EXPECT_STREQ(f.what(), ("The file " + target +
                            " was written, but flushing its folder to disk failed: "
                            "Input/output error")
                               .c_str());
  } catch (const text::Failure& f) {
    ADD_FAILURE() << "reported as a failed write: " << f.what();
  }
  failFolderSync = false;
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"book.xml"});
}

// A size limit makes the write fail with EFBIG (the signal it also raises is ignored, as
// the program does): the old file stays, and the truncated temporary file goes.
TEST(SafeFile, AFileSizeLimitIsAWriteErrorThatLeavesNothingBehind) {
  TempDir dir;
  const std::string target = dir.file("book.xml");
  writeFile(target, "old");
  const ChildResult r = runInChild(false, [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return kSkipExit;
    // The first write fills the file up to the limit and returns short; the next fails.
    const std::string content(10000, 'x');
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < content.size(); at += 100) pieces.emplace_back(&content[at], 100);
    for (const bool inPieces : {false, true}) {
      try {
        if (inPieces)
          store::replaceFileContent(target, pieces);
        else
          store::replaceFileContent(target, content);
        return 10;
      } catch (const text::Failure& f) {
        if (std::string(f.what()) != "Unable to write to " + target + ": File too large") return 11;
      }
    }
    return 0;
  });
  if (r.skipped) GTEST_SKIP() << "cannot set a file-size limit";
  EXPECT_EQ(r.exitCode, 0) << "10: no failure, 11: another text";
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"book.xml"});
}

}  // namespace
