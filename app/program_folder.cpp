#include "app/program_folder.h"

#include <filesystem>
#include <system_error>

#include "store/safe_file.h"

namespace app {

std::string programFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path().string();
  return store::folderOf(exe.string());
}

}  // namespace app
