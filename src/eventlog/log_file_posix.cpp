// The event log file on POSIX descriptors: O_NOFOLLOW and a non-blocking
// open so that a link, a FIFO or a device at the log's path is refused
// without being followed, waited on or replaced. The writers' lock is an
// open-file-description lock (F_OFD_SETLK) on one byte far past any end of
// the file: it belongs to the open file, not to the process, so reading the
// log elsewhere in the process keeps it, and turning it from shared to
// exclusive and back is one step that never lets go of it on the way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "eventlog/log_file.h"

namespace eventlog::logfile {
namespace {

constexpr mode_t kPrivateFileMode = 0600;
constexpr off_t kLockOffset = off_t(1) << 62;

int descriptor(Handle file) { return static_cast<int>(file); }

// Sets the writers' lock (F_RDLCK or F_WRLCK); `wait` waits for a program
// that holds it alone. False with fcntl's errno when it cannot be set.
bool lockWriters(int fd, short kind, bool wait) {
  struct flock lock {};
  lock.l_type = kind;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockOffset;
  lock.l_len = 1;
  int result;
  while ((result = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

}  // namespace

OpenOutcome open(const std::string& path, Handle& file) {
  file = kNoFile;
  // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader.
  // O_RDWR: a shared lock needs a file open for reading.
  const int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kPrivateFileMode);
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
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return OpenOutcome::Failed;
  }
  // A file system without locks leaves every program thinking it is alone,
  // as it was before there were locks.
  lockWriters(fd, F_RDLCK, true);
  file = fd;
  return OpenOutcome::Opened;
}

bool namesFile(const std::string& path, Handle file) {
  struct stat named {}, open {};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(descriptor(file), &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool tryHoldAlone(Handle file) {
  return lockWriters(descriptor(file), F_WRLCK, false) || (errno != EAGAIN && errno != EACCES);
}

void shareAgain(Handle file) { lockWriters(descriptor(file), F_RDLCK, true); }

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

bool adopt(Handle kept, Handle fresh) {
  // dup3 swaps the open file behind the descriptor number atomically: a
  // write in another thread lands whole in the old file or in the new one.
  // The old open file, and its lock, go with it.
  const bool adopted = ::dup3(descriptor(fresh), descriptor(kept), O_CLOEXEC) >= 0;
  ::close(descriptor(fresh));
  return adopted;
}

void close(Handle file) {
  if (file != kNoFile) ::close(descriptor(file));
}

void warn(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace eventlog::logfile
