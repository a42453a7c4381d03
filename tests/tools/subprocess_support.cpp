// fork and exec with output to files.
#include "subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <sstream>

namespace testtools {
namespace {

// Starts a program with fork and exec, sends its output to two files and collects its exit status
// with waitpid. A child can be reaped only once, so whichever method reaps it sets ended_ and
// status_, and the others then answer from those. After a failed fork pid_ stays at -1: signals
// are skipped and the status reads as -1. A file that can't be opened reads as "".
std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace

Subprocess::Subprocess(const std::string& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& directory)
    : directory_(directory) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here until execv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string out = (directory / "stdout.txt").string();
  std::string err = (directory / "stderr.txt").string();
  std::string where = directory.string();

  pid_ = ::fork();
  if (pid_ == 0) {
    // The child leaves through _exit, so it doesn't run the parent's exit handlers or flush its
    // copied stdio buffers.
    if (::chdir(where.c_str()) != 0) ::_exit(126);
    int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

Subprocess::~Subprocess() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
}

void Subprocess::interrupt() {
  // A reaped pid may be given to another process, so nothing is sent once ended_ is set.
  if (pid_ > 0 && !ended_) ::kill(pid_, SIGINT);
}

void Subprocess::terminate() {
  if (pid_ > 0 && !ended_) ::kill(pid_, SIGTERM);
}

bool Subprocess::hasEnded() {
  if (ended_ || pid_ <= 0) return true;
  int raw = 0;
  if (::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
  ended_ = true;
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return true;
}

int Subprocess::wait() {
  if (ended_ || pid_ <= 0) return status_;
  int raw = 0;
  // A wait interrupted by a signal returns -1 and is tried again.
  while (::waitpid(pid_, &raw, 0) < 0) {
  }
  ended_ = true;
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return status_;
}

int Subprocess::waitAtMost(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended_ && pid_ > 0) {
    int raw = 0;
    const pid_t ended = ::waitpid(pid_, &raw, WNOHANG);
    if (ended == pid_) {
      ended_ = true;
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      wait();
      // Keeps the result at -1 even if the program exited by itself just before the kill.
      status_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

// Reads the file anew at each call, so a running program gives what it has written so far.
std::string Subprocess::output() const { return readFile(directory_ / "stdout.txt"); }
std::string Subprocess::errors() const { return readFile(directory_ / "stderr.txt"); }

}  // namespace testtools
