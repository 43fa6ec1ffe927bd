#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

// A folder on a file system that keeps file times in whole seconds, as ext3 and FAT do:
// ext4 made with 128-byte inodes in a file of its own, mounted through a loop device for
// as long as the folder lives (whatever is left open on it must be closed before the folder
// goes). Making it needs root, mkfs.ext4 and a loop device; where it
// cannot be made, skipReason() says why.
namespace test_support {

class OneSecondFolder {
 public:
  OneSecondFolder() {
    if (::geteuid() != 0) {
      m_skip = "mounting a file system needs root";
      return;
    }
    const std::string image = m_holder.file("fs.img");
    writeFile(image, "");
    if (::truncate(image.c_str(), 8 << 20) != 0) {
      m_skip = "no room for the file system's image";
      return;
    }
    std::filesystem::create_directory(m_mount);
    if (run({"mkfs.ext4", "-q", "-F", "-I", "128", image}) != 0) {
      m_skip = "mkfs.ext4 -I 128 did not make the file system (is e2fsprogs installed?)";
      return;
    }
    if (run({"mount", "-o", "loop", image, m_mount.string()}) != 0) {
      m_skip = "mount -o loop failed (no loop device, or not allowed here)";
      return;
    }
    m_mounted = true;
    ::chmod(m_mount.c_str(), 0755);
  }
  // A file system still in use (a file left open on it) is detached lazily, so that no
  // mount outlives the test.
  ~OneSecondFolder() {
    if (!m_mounted) return;
    for (int i = 0; i < 10; ++i) {
      if (run({"umount", m_mount.string()}) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run({"umount", "-l", m_mount.string()});
  }
  OneSecondFolder(const OneSecondFolder&) = delete;
  OneSecondFolder& operator=(const OneSecondFolder&) = delete;

  // Empty when the folder is there.
  const std::string& skipReason() const { return m_skip; }
  const std::filesystem::path& path() const { return m_mount; }
  std::string file(const std::string& name) const { return (m_mount / name).string(); }

 private:
  // Runs a system command quietly, found in the system's folders; its exit status.
  static int run(std::vector<std::string> args) {
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
      const std::string program = folder + args[0];
      if (::access(program.c_str(), X_OK) != 0) continue;
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t quiet;
      posix_spawn_file_actions_init(&quiet);
      posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = 0;
      int status = -1;
      if (::posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), environ) == 0)
        ::waitpid(pid, &status, 0);
      posix_spawn_file_actions_destroy(&quiet);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return -1;
  }

  TempFolder m_holder{"one_second_fs"};
  std::filesystem::path m_mount = m_holder.path() / "mnt";
  std::string m_skip;
  bool m_mounted = false;
};

// Sleeps until just after the system clock starts a new second, so that what follows
// within a few hundred milliseconds stays within that second.
inline void waitForANewSecond() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto intoSecond = now - std::chrono::duration_cast<std::chrono::seconds>(now);
  std::this_thread::sleep_for(std::chrono::seconds(1) - intoSecond + std::chrono::milliseconds(5));
}

// The stamp of the file at `path` as a file system of whole seconds keeps it: its times in
// seconds (modification, change), its size and its inode.
inline std::vector<long long> stampInSeconds(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<long long>(st.st_mtim.tv_sec), static_cast<long long>(st.st_ctim.tv_sec),
          static_cast<long long>(st.st_size), static_cast<long long>(st.st_ino)};
}

}  // namespace test_support
