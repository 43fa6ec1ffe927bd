/*
 * Finds the folder of the executable and decides from its permissions where the program's files
 * go. chosen() decides without changing the disk. of() takes that answer and adds the one side
 * effect, making the per-user folder.
 */
#include "app/program_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "store/safe_file.h"

namespace app {

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string homeFolder() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return pw->pw_dir;
  return "/";
}

// Whether this process may make and replace files in `folder`.
bool writable(const std::string& folder) {
  // Making or renaming an entry needs both write and search permission on the folder, and
  // AT_EACCESS tests the effective ids, the ones file operations go by.
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

std::string programFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path().string();
  return store::folderPart(exe.string());
}

std::string userDataFolder() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directories say.
  std::string base = environment("XDG_DATA_HOME");
  if (base.empty() || base.front() != '/') base = homeFolder() + "/.local/share";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/phonebook";
}

ProgramFolders ProgramFolders::of(const std::string& programDir) {
  ProgramFolders folders = chosen(programDir);
  if (folders.data != programDir) {
    std::error_code ec;
    std::filesystem::create_directories(folders.data, ec);
  }
  return folders;
}

ProgramFolders ProgramFolders::chosen(const std::string& programDir) {
  if (writable(programDir)) return sole(programDir);
  ProgramFolders folders{userDataFolder(), programDir};
  std::error_code ec;
  // With an error code, exists() answers false instead of throwing, so a folder that cannot be
  // looked into leaves lang.ini to the program folder.
  if (std::filesystem::exists(folders.data + "/lang.ini", ec)) folders.lang = folders.data;
  return folders;
}

}  // namespace app
