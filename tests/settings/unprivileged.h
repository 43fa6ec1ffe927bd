#pragma once

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// A superuser may write read-only files and folders, so a test of a refused write proves
// something only as an ordinary user. runUnprivileged runs `body` as one and gives its exit
// code: directly when the test already runs unprivileged, otherwise in a child process that
// has dropped to "nobody" first. kCannotDrop when that is refused.
namespace testing_support {

inline constexpr int kCannotDrop = 99;

inline int runUnprivileged(const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  const pid_t pid = ::fork();
  if (pid < 0) return kCannotDrop;
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(kCannotDrop);
    }
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return kCannotDrop;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testing_support
