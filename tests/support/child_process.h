#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

// Running part of a test in a child process: for limits that must not touch the test
// itself (a file-size limit), for refused writes, which prove something only as an
// ordinary user, since a superuser may write read-only files and folders, and for a second
// program beside the test's own (a lock on a book, a process that dies while it holds one).
namespace test_support {

struct ChildResult {
  bool skipped = false;  // the child could not run as asked; it printed why
  int exitCode = -1;     // the child's exit status, -1 when it died by a signal
};

// The exit code of a child that could not run as asked (a body may return it too, once it
// has printed why).
inline constexpr int kSkipExit = 77;

// The id of a process that has ended: a child started and waited for, so that nothing runs
// under it (as long as the system does not hand the id out again).
inline pid_t endedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// Runs `body` in a forked child and returns its exit code (the child exits with what `body`
// returns, 2 when it throws). With dropPrivileges, a child running as root first becomes
// the user "nobody" (65534), so that file permissions hold for it as they do for a user;
// the tests' folders lie in the temporary folder, so a child that cannot enter it as that
// user (TMPDIR in a folder only root may enter) is skipped.
inline ChildResult runInChild(bool dropPrivileges, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (dropPrivileges && ::geteuid() == 0) {
      std::error_code ec;
      const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
        std::fprintf(stderr, "skipped: cannot become the user nobody: %s\n", std::strerror(errno));
        ::_exit(kSkipExit);
      }
      if (!ec && ::access(tmp.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "skipped: the user nobody cannot enter the temporary folder %s: %s\n",
                     tmp.c_str(), std::strerror(errno));
        ::_exit(kSkipExit);
      }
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

// `body` as an ordinary user.
inline ChildResult runUnprivileged(const std::function<int()>& body) {
  return runInChild(true, body);
}

// A child process that runs `setUp` and then stays alive, doing nothing, until the test
// ends it: a second program that holds what `setUp` took (a lock, an open file) for as long
// as the test needs. The constructor returns once `setUp` is done; ok() says whether it
// returned true. kill() ends the child as a crash would (SIGKILL, no clean-up) and reaps it.
class LiveChild {
 public:
  explicit LiveChild(const std::function<bool()>& setUp) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      bool ok = false;
      try {
        ok = setUp();
      } catch (...) {
      }
      const char byte = ok ? 'y' : 'n';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    m_ok = m_pid > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
  }
  ~LiveChild() { kill(); }
  LiveChild(const LiveChild&) = delete;
  LiveChild& operator=(const LiveChild&) = delete;

  bool ok() const { return m_ok; }
  pid_t pid() const { return m_pid; }
  void kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  bool m_ok = false;
};

}  // namespace test_support
