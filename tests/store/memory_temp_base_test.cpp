// The kill test's folder on a memory file system: one this process may not write (a
// read-only /dev/shm in a chroot or sandbox) is passed over for the usual temporary folder
// instead of ending the run. Refused writes hold only for an ordinary user, so the cases
// run in a child that has given up root's privileges.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

TEST(MemoryTempBase, AFolderThatCannotBeWrittenGivesTheUsualTemporaryFolder) {
  test_support::TempFolder tmp("memory_temp_base_test");
  const fs::path writable = tmp.path() / "writable";
  const fs::path readOnly = tmp.path() / "read-only";
  fs::create_directories(writable);
  fs::create_directories(readOnly);
  fs::permissions(writable, fs::perms::all);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
  const auto child = test_support::runUnprivileged([&] {
    const fs::path usual = fs::temp_directory_path();
    const bool passedOver = test_support::memoryTempBase(readOnly) == usual &&
                            test_support::memoryTempBase(tmp.path() / "missing") == usual;
    const bool taken = test_support::memoryTempBase(writable) == writable;
    // A folder is made in whatever it gives.
    const test_support::TempFolder made("memory_temp_base", test_support::memoryTempBase(readOnly));
    return passedOver && taken && fs::is_directory(made.path()) ? 0 : 1;
  });
  if (child.skipped) GTEST_SKIP() << "cannot drop privileges";
  EXPECT_EQ(child.exitCode, 0);
}
