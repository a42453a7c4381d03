// Runs a program as a subprocess in a directory of its own, with its
// standard output and error in files there, and sends it signals.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testtools {

class Subprocess {
public:
  // Starts program with arguments in directory.
  Subprocess(const std::string& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& directory);
  ~Subprocess();

  void interrupt();  // SIGINT
  void terminate();  // SIGTERM
  // Whether it has ended, without waiting; its status is then wait()'s.
  bool hasEnded();
  // Waits for the end and returns the exit status (-1 when it did not exit normally).
  int wait();
  // The same, but a program still running after limit is killed (-1).
  int waitAtMost(std::chrono::milliseconds limit);
  pid_t pid() const { return pid_; }
  std::string output() const;  // standard output
  std::string errors() const;  // standard error

private:
  pid_t pid_ = -1;
  std::filesystem::path directory_;
  int status_ = -1;
  bool ended_ = false;
};

}  // namespace testtools
