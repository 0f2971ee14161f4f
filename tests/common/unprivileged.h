#pragma once
// Runs a check as a user without privileges: root may write anywhere, so a test of a folder the
// user cannot write to forks a child that drops to "nobody" when the tests run as root.
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

// The check's result, run in a child once `become` has changed its user.
inline bool InChildAs(const std::function<bool()>& become, const std::function<bool()>& check) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) ::_exit(become() && check() ? 0 : 1);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The check's result; false also when the child could not drop its privileges.
inline bool AsUnprivileged(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  return InChildAs([] { return ::setgid(65534) == 0 && ::setuid(65534) == 0; }, check);
}

// The check's result as the user with numeric ids `uid` and `gid` and the supplementary groups
// `groups`; false also when the child could not become that user. Needs root: callers skip their
// test elsewhere.
inline bool AsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<bool()>& check) {
  return InChildAs(
      [&] { return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0; },
      check);
}
