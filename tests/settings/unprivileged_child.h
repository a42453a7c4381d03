// Runs one step of a test in a forked child process, as the unprivileged
// user nobody when the tests run as root (as CI does): permission bits do not
// bind root, who writes into a read-only folder anyway. The parent prepares
// the files and hands them over to that user first; it checks the results
// itself, as the child cannot report test failures.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

constexpr uid_t kNobodyUser = 65534;
constexpr gid_t kNobodyGroup = 65534;

inline bool runningAsRoot() { return ::geteuid() == 0; }

// Makes the path the child's own (nothing to do when the tests run unprivileged).
inline bool handOver(const std::string& path) {
  return !runningAsRoot() || ::chown(path.c_str(), kNobodyUser, kNobodyGroup) == 0;
}

// What the step returned in the child; nullopt when the child could not
// become the unprivileged user or did not end normally.
inline std::optional<bool> runInChild(const std::function<bool()>& step) {
  constexpr int kStepTrue = 10, kStepFalse = 11, kNoUser = 12;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    if (runningAsRoot() &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyGroup) != 0 || ::setuid(kNobodyUser) != 0)) {
      ::_exit(kNoUser);
    }
    ::_exit(step() ? kStepTrue : kStepFalse);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  if (WEXITSTATUS(status) == kStepTrue) return true;
  if (WEXITSTATUS(status) == kStepFalse) return false;
  return std::nullopt;
}

// In the child: every write that would reach past this many bytes of a file
// fails (EFBIG) from here on, as a full disk would fail it part-way.
inline bool limitFileSize(rlim_t bytes) {
  const struct rlimit limit {bytes, bytes};
  return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace testsupport
