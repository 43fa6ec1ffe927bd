#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// A fresh folder per test, removed afterwards, with small helpers for the files in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "store_test.XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    m_path = tmpl;
    // Readable by an unprivileged user, for the tests that drop their privileges.
    ::chmod(m_path.c_str(), 0755);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_path))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string m_path;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The result of running code in a child process.
struct ChildResult {
  bool skipped = false;  // privileges could not be dropped
  int exitCode = -1;     // the child's exit status, -1 when it died by a signal
};

inline constexpr int kSkipExit = 77;

// Runs `body` in a forked child and returns its exit code (the child exits with what
// `body` returns). With dropPrivileges, a child running as root first becomes the user
// "nobody" (65534), so that file permissions hold for it as they do for a user.
inline ChildResult runInChild(bool dropPrivileges, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (dropPrivileges && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(kSkipExit);
    }
    int rc = 1;
    try {
      rc = body();
    } catch (...) {
      rc = 2;
    }
    ::_exit(rc);
  }
  ChildResult r;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return r;
  if (WIFEXITED(status)) {
    r.exitCode = WEXITSTATUS(status);
    r.skipped = r.exitCode == kSkipExit;
  }
  return r;
}

// Windows-1251 bytes of a UTF-8 text made of ASCII and Russian letters only.
inline std::string cp1251(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    if (cp == 0x401)
      out += '\xA8';
    else if (cp == 0x451)
      out += '\xB8';
    else
      out += static_cast<char>(0xC0 + (cp - 0x410));
  }
  return out;
}
