#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// What the tests share for files: a fresh folder per test, removed afterwards, and reading
// and writing whole files byte for byte.
namespace test_support {

class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "phonebook_test")
      : TempFolder(prefix, std::filesystem::temp_directory_path()) {}
  // In `base` instead of the usual temporary folder.
  TempFolder(std::string_view prefix, const std::filesystem::path& base) {
    std::string tmpl = (base / (std::string(prefix) + ".XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::fprintf(stderr, "cannot make a temporary folder %s: %s\n", tmpl.c_str(),
                   std::strerror(errno));
      std::abort();
    }
    m_path = tmpl;
    // Readable by an unprivileged user, for the tests that drop their privileges.
    ::chmod(m_path.c_str(), 0755);
  }
  ~TempFolder() {
    // A test may have made folders read-only; give them back before removing them.
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::string file(std::string_view name) const { return (m_path / name).string(); }
  // The names in the folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_path))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path m_path;
};

// For a test that writes many files: `memory` (/dev/shm, a memory file system) when this
// process may write there; otherwise (no such folder, or one a chroot or sandbox keeps
// read-only) the usual temporary folder.
inline std::filesystem::path memoryTempBase(const std::filesystem::path& memory = "/dev/shm") {
  if (::access(memory.c_str(), W_OK | X_OK) == 0) return memory;
  return std::filesystem::temp_directory_path();
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test_support
