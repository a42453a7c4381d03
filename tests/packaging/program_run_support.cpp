// fork and exec, the user switched in the child before exec; output goes to
// files that the parent opened, so the child needs no right to write them.
#include "program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// runProgram prepares the argument and environment lists and opens both output files before it
// forks, because the child may not allocate memory safely. The child redirects its output,
// switches user, enters the folder and executes; the parent waits and then reads the files into a
// Finished. The file names are fixed, so runs that share an output folder must follow one another.
extern char** environ;

namespace packagingtest {
namespace {

// The status shells also use for a command that cannot be run. A program that itself exits with
// 127 looks the same, so the text in errors tells the two apart.
constexpr int kExecFailed = 127;

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Going through a map lets a change replace the inherited entry instead of adding a second one
// with the same name. Entries split at the first equals sign: "A=b=c" gives the name "A" and the
// value "b=c".
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value.empty()) variables.erase(name);
    else variables[name] = value;
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers lead into the caller's strings, so the vector must stay alive and unchanged until
// exec. The closing null marks the end of the list for execve.
std::vector<char*> pointersTo(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::optional<User> unprivilegedUserWhenRoot() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return User{65534, 65534};
  return User{nobody->pw_uid, nobody->pw_gid};
}

bool giveTo(const std::optional<User>& user, const std::string& path) {
  if (!user) return true;
  if (::chown(path.c_str(), user->uid, user->gid) != 0) return false;
  std::error_code error;
  // lchown changes a symbolic link itself, so a target outside the folder keeps its owner.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
    if (::lchown(entry.path().c_str(), user->uid, user->gid) != 0) return false;
  return !error;
}

Finished runProgram(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = pointersTo(words);
  std::vector<std::string> environment = environmentWith(options.environment);
  std::vector<char*> envp = pointersTo(environment);

  const std::string outputPath = options.outputFolder + "/stdout.txt";
  const std::string errorsPath = options.outputFolder + "/stderr.txt";
  // Close-on-exec drops this descriptor in the new program, while the copies that dup2 makes lack
  // the flag and stay open as its standard output and error.
  const int outputFd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int errorsFd = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Finished run;
  if (outputFd < 0 || errorsFd < 0) return run;

  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec; a step that fails says which
    // on standard error (a folder the user may not enter, for example).
    auto failed = [](const char* step) {
      ::write(STDERR_FILENO, step, std::strlen(step));
      ::_exit(kExecFailed);
    };
    if (::dup2(outputFd, STDOUT_FILENO) < 0 || ::dup2(errorsFd, STDERR_FILENO) < 0) ::_exit(kExecFailed);
    // The order matters: after setuid the process no longer has the right to change its groups.
    if (options.user && (::setgroups(0, nullptr) != 0 || ::setgid(options.user->gid) != 0 ||
                         ::setuid(options.user->uid) != 0))
      failed("runProgram: cannot switch to the unprivileged user\n");
    // Entered after the switch, so the folder is checked against the rights of the user the
    // program runs as.
    if (::chdir(options.directory.c_str()) != 0) failed("runProgram: cannot enter the program's folder\n");
    ::execve(argv[0], argv.data(), envp.data());
    failed("runProgram: cannot execute the program\n");
  }
  ::close(outputFd);
  ::close(errorsFd);
  if (pid < 0) return run;

  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3; death by a signal gives -1.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.output = readFile(outputPath);
  run.errors = readFile(errorsPath);
  return run;
}

}  // namespace packagingtest
