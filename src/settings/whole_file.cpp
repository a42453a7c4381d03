// Whole-file reading and atomic replacement on POSIX file descriptors.
#include "settings/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace settings {
namespace {

// Reads a file into a string, and replaces one by filling a temporary file in the same folder and
// renaming it over the target. The rename waits until mode, bytes, flush and close have all
// succeeded, so a failure before it leaves the target untouched.
constexpr mode_t kNewFileMode = 0666;  // narrowed by the process's umask
constexpr int kTemporaryNameAttempts = 16;

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool closeChecked() {
    const int fd = fd_;
    // Given up before the close, so that the destructor cannot close the same number again.
    fd_ = -1;
    return ::close(fd) == 0;
  }

private:
  int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take fewer bytes than asked: if 4 of 10 go out, the next turn sends the other 6.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A fresh file beside the target: "<path>.<pid>.<n>.tmp", created exclusively.
int createTemporaryBeside(const std::string& path, std::string& temporaryPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporaryPath = path + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    // Only a name already taken is worth another try with the next count; other errors end the
    // search.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::string();
    return std::nullopt;
  }
  std::string contents;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n == 0) return contents;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    contents.append(buffer, static_cast<size_t>(n));
  }
}

bool replaceFileAtomically(const std::string& path, std::string_view contents) {
  std::string temporaryPath;
  FileDescriptor file(createTemporaryBeside(path, temporaryPath));
  if (file.get() < 0) return false;

  struct stat existing {};
  bool ok = true;
  // The mask drops the file type and keeps the permission bits: 0100640 becomes 0640. With no
  // target to stat, the mode from open stays.
  if (::stat(path.c_str(), &existing) == 0) ok = ::fchmod(file.get(), existing.st_mode & 07777) == 0;
  ok = ok && writeAll(file.get(), contents) && ::fsync(file.get()) == 0;
  // closeChecked stands first so that it runs even after a failed step.
  ok = file.closeChecked() && ok;
  ok = ok && ::rename(temporaryPath.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temporaryPath.c_str());
  return ok;
}

}  // namespace settings
