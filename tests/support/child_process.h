#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Running part of a test in a child process: for limits that must not touch the test
// itself (a file-size limit), and for refused writes, which prove something only as an
// ordinary user, since a superuser may write read-only files and folders.
namespace test_support {

struct ChildResult {
  bool skipped = false;  // privileges could not be dropped
  int exitCode = -1;     // the child's exit status, -1 when it died by a signal
};

inline constexpr int kSkipExit = 77;

// Runs `body` in a forked child and returns its exit code (the child exits with what `body`
// returns, 2 when it throws). With dropPrivileges, a child running as root first becomes
// the user "nobody" (65534), so that file permissions hold for it as they do for a user.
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

// `body` as an ordinary user.
inline ChildResult runUnprivileged(const std::function<int()>& body) {
  return runInChild(true, body);
}

}  // namespace test_support
