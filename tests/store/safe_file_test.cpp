#include "store/safe_file.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "store_fixture.h"

// Flushing a folder can fail only on a failing disk; the test stands in for one by failing
// fsync() on folders while `failFolderSync` is set. Everything else reaches the real call.
namespace {
bool failFolderSync = false;
}

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  struct stat st {};
  if (failFolderSync && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

namespace {

namespace fs = std::filesystem;

TEST(SafeFile, ASuccessfulWriteRemovesItsOwnLeftoversOnly) {
  TempDir dir;
  const std::string target = dir.file("book.xml");
  writeFile(target, "old");
  // Left by killed writes of book.xml: full copies of old contents.
  writeFile(dir.file(".book.xml.AbC123"), "old copy");
  writeFile(dir.file(".book.xml.0zZ9y8"), "older copy");
  // Not ours: other names, other files' leftovers, and what is no regular file.
  const std::vector<std::string> kept = {".book.xml.",       ".book.xml.abc",   ".book.xml.abcdefg",
                                         ".book.xml.ab-123", "book.xml.AbC123", ".other.xml.AbC123",
                                         ".book.xml.Dir123", ".book.xml.Lnk123"};
  for (const std::string& name : kept) {
    if (name == ".book.xml.Dir123")
      fs::create_directory(dir.file(name));
    else if (name == ".book.xml.Lnk123")
      fs::create_symlink(dir.file(".book.xml.0zZ9y8"), dir.file(name));
    else
      writeFile(dir.file(name), "keep");
  }
  store::replaceFileContent(target, "new");
  std::vector<std::string> expected = kept;
  expected.push_back("book.xml");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.entries(), expected);
  EXPECT_EQ(readFile(target), "new");

  EXPECT_TRUE(store::isTemporaryName(target, ".book.xml.AbC123"));
  EXPECT_FALSE(store::isTemporaryName(target, ".book.xml.AbC12"));
  EXPECT_FALSE(store::isTemporaryName(dir.file("other.xml"), ".book.xml.AbC123"));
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
  } catch (const ui::Failure& f) {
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
    try {
      store::replaceFileContent(target, std::string(10000, 'x'));
      return 10;
    } catch (const ui::Failure& f) {
      return std::string(f.what()) == "Unable to write to " + target + ": File too large" ? 0 : 11;
    }
  });
  if (r.skipped) GTEST_SKIP() << "cannot set a file-size limit";
  EXPECT_EQ(r.exitCode, 0) << "10: no failure, 11: another text";
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"book.xml"});
}

}  // namespace
