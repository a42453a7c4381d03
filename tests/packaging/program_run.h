// Runs a program to its end in a folder, with its output in files, an
// environment of the test's choosing and, when the test runs as root, as the
// unprivileged user "nobody": root writes where permission bits forbid
// everyone else, so only another user shows what an installed copy may write.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace packagingtest {

struct User {
  uid_t uid;
  gid_t gid;
};

// "nobody" when this process is root (CI runs as root), none otherwise: an
// ordinary user is bound by permission bits already.
std::optional<User> unprivilegedUserWhenRoot();
// Hands a folder (and everything in it) to the user the programs run as.
bool giveTo(const std::optional<User>& user, const std::string& path);

struct Finished {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string output;
  std::string errors;
};

struct RunOptions {
  std::string directory;                         // the current folder of the program
  std::map<std::string, std::string> environment;  // set (an empty value: unset) over this process's own
  std::optional<User> user;                      // switch to this user before exec
  std::string outputFolder;                      // where standard output and error are kept
};

Finished runProgram(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options);

}  // namespace packagingtest
