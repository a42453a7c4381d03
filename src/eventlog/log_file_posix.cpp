// The event log file on POSIX descriptors: O_NOFOLLOW and a non-blocking
// open so that a link, a FIFO or a device at the log's path is refused
// without being followed, waited on or replaced.
#include "eventlog/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace eventlog::logfile {
namespace {

constexpr mode_t kPrivateFileMode = 0600;

int descriptor(Handle file) { return static_cast<int>(file); }

}  // namespace

OpenOutcome open(const std::string& path, bool startEmpty, Handle& file) {
  file = kNoFile;
  // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        kPrivateFileMode);
  if (fd < 0) {
    // ELOOP: a symbolic link; ENXIO: a FIFO without reader; EISDIR: a folder.
    const bool notAFile = errno == ELOOP || errno == ENXIO || errno == EISDIR;
    return notAFile ? OpenOutcome::Refused : OpenOutcome::Failed;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return OpenOutcome::Refused;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || (startEmpty && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return OpenOutcome::Failed;
  }
  file = fd;
  return OpenOutcome::Opened;
}

bool isRegularFile(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool append(Handle file, const char* bytes, size_t length) {
  const int fd = descriptor(file);
  return ::write(fd, bytes, length) == static_cast<ssize_t>(length) && ::fdatasync(fd) == 0;
}

uint64_t size(Handle file) {
  struct stat status {};
  if (::fstat(descriptor(file), &status) != 0 || status.st_size < 0) return 0;
  return static_cast<uint64_t>(status.st_size);
}

bool empty(Handle file) { return ::ftruncate(descriptor(file), 0) == 0; }

bool adopt(Handle kept, Handle fresh) {
  // dup3 swaps the open file behind the descriptor number atomically: a
  // write in another thread lands whole in the old file or in the new one.
  const bool adopted = ::dup3(descriptor(fresh), descriptor(kept), O_CLOEXEC) >= 0;
  ::close(descriptor(fresh));
  return adopted;
}

void close(Handle file) {
  if (file != kNoFile) ::close(descriptor(file));
}

void warn(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace eventlog::logfile
