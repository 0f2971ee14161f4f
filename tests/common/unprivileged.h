#pragma once
// Runs a check as a user without privileges: root may write anywhere, so a test of a folder the
// user cannot write to forks a child that drops to "nobody" when the tests run as root.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// The check's result; false also when the child could not drop its privileges.
inline bool AsUnprivileged(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && check();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
