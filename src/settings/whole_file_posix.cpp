// Whole-file reading, and saving through a renamed new file or in place, on
// POSIX file descriptors, under flock(2) on the settings file itself.
#include "settings/whole_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace settings {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the process's umask
constexpr int kTemporaryNameAttempts = 16;
// As many symbolic links as the kernel follows in one path.
constexpr int kMaxLinkHops = 40;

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
    fd_ = -1;
    return ::close(fd) == 0;
  }

private:
  int fd_;
};

std::optional<std::string> readAll(int fd) {
  std::string contents;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return contents;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    contents.append(buffer, static_cast<size_t>(n));
  }
}

// Writes the bytes at the offset. `written` counts the bytes that reached
// the file, also when the write fails part-way.
bool writeAllAt(int fd, std::string_view bytes, off_t offset, size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + written, bytes.size() - written, offset + off_t(written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path of the file that the path finally names: symbolic links followed,
// a relative link from the folder it lies in. nullopt for a loop.
std::optional<std::string> finalTarget(std::string path) {
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::nullopt;
    const std::string link(buffer, static_cast<size_t>(n));
    path = link.front() == '/' ? link : folderOf(path) + "/" + link;
  }
  return std::nullopt;
}

// A fresh file beside the target: "<path>.<pid>.<n>.tmp", created exclusively.
int createTemporaryBeside(const std::string& path, std::string& temporaryPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporaryPath = path + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes the rename itself survive a power loss. Its failure does not undo
// the save: the new content is the file's either way.
void syncFolder(const std::string& folder) {
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
}

// Writes the content to a new file beside the target, with the existing
// file's owner, group and permissions, and renames it over the target.
// False when any step fails; the new file is then removed again.
bool replaceThroughNewFile(const std::string& target, const struct stat& existing, std::string_view contents) {
  std::string temporaryPath;
  FileDescriptor file(createTemporaryBeside(target, temporaryPath));
  if (file.get() < 0) return false;
  // Owner first: changing it may clear the set-ID bits that fchmod then sets.
  bool ok = ::fchown(file.get(), existing.st_uid, existing.st_gid) == 0 &&
            ::fchmod(file.get(), existing.st_mode & 07777) == 0;
  size_t written = 0;
  ok = ok && writeAllAt(file.get(), contents, 0, written) && ::fsync(file.get()) == 0;
  ok = file.closeChecked() && ok;
  ok = ok && ::rename(temporaryPath.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temporaryPath.c_str());
    return false;
  }
  syncFolder(folderOf(target));
  return true;
}

// Updates the target through its own descriptor, in the order that the
// header describes.
bool updateInPlace(const std::string& target, std::string_view contents) {
  FileDescriptor file(::open(target.c_str(), O_RDWR | O_CLOEXEC));
  const int fd = file.get();
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const std::optional<std::string> oldContents = readAll(fd);
  if (!oldContents) return false;
  const std::string_view old = *oldContents;
  // The new bytes that land on old ones; the rest lies beyond the old end.
  const size_t overlap = std::min(old.size(), contents.size());

  // The old bytes from the start up to `overwritten` again, and the old length.
  const auto putBack = [&](size_t overwritten) {
    size_t ignored = 0;
    writeAllAt(fd, old.substr(0, overwritten), 0, ignored);
    ::ftruncate(fd, off_t(old.size()));
    ::fsync(fd);
  };

  size_t written = 0;
  // First the part that needs new room, flushed so that a lack of room shows
  // here, while the old bytes are still untouched.
  if (contents.size() > old.size() &&
      (!writeAllAt(fd, contents.substr(overlap), off_t(overlap), written) || ::fsync(fd) != 0)) {
    putBack(0);
    return false;
  }
  // Then the old part, in room the file already owns.
  if (!writeAllAt(fd, contents.substr(0, overlap), 0, written)) {
    putBack(written);
    return false;
  }
  // The cut comes last, once the whole new content is written.
  if (::fsync(fd) != 0 || ::ftruncate(fd, off_t(contents.size())) != 0 || ::fsync(fd) != 0) {
    putBack(old.size());
    return false;
  }
  return true;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the file and takes the lock (LOCK_SH or LOCK_EX) on it. A writer
// that replaced the file meanwhile leaves the lock on a file that no longer
// has this name: the file now there is opened and locked instead. Where the
// file system takes no locks, the file is used unlocked. -1 when it cannot be
// opened, with errno of the open.
int openLocked(const std::string& target, int openFlags, int lockKind) {
  for (;;) {
    // O_NONBLOCK: a FIFO in the file's place must not hold the program up.
    const int fd = ::open(target.c_str(), openFlags | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
    if (fd < 0) return -1;
    int locked = 0;
    while ((locked = ::flock(fd, lockKind)) != 0 && errno == EINTR) {
    }
    struct stat lockedFile {}, named {};
    if (locked != 0 || (::fstat(fd, &lockedFile) == 0 && ::stat(target.c_str(), &named) == 0 &&
                        sameFile(lockedFile, named)))
      return fd;
    ::close(fd);
  }
}

// Saves the content over the target, whose lock the caller holds.
bool saveLocked(const std::string& target, std::string_view contents) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0) return false;
  if (!S_ISREG(existing.st_mode)) return false;
  // A file its user may not write is not replaced by a rename either.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
  // A rename would leave the file's other hard links with the old text.
  const bool renameKeepsEveryName = existing.st_nlink == 1;
  if (renameKeepsEveryName && replaceThroughNewFile(target, existing, contents)) return true;
  return updateInPlace(target, contents);
}

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path) {
  const std::optional<std::string> target = finalTarget(path);
  if (!target) return std::nullopt;
  FileDescriptor file(openLocked(*target, O_RDONLY, LOCK_SH));
  if (file.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::string();
    return std::nullopt;
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return readAll(file.get());
}

bool updateWholeFile(const std::string& path, const std::function<std::optional<std::string>(std::string_view)>& change) {
  const std::optional<std::string> target = finalTarget(path);
  if (!target) return false;
  // A file that is not there yet is made empty first, so that there is
  // something to lock; the save then gives it its content.
  FileDescriptor file(openLocked(*target, O_RDONLY | O_CREAT, LOCK_EX));
  if (file.get() < 0) return false;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const std::optional<std::string> oldContents = readAll(file.get());
  if (!oldContents) return false;
  const std::optional<std::string> newContents = change(*oldContents);
  return newContents && saveLocked(*target, *newContents);
}

bool saveWholeFile(const std::string& path, std::string_view contents) {
  return updateWholeFile(path, [&](std::string_view) { return std::string(contents); });
}

}  // namespace settings
