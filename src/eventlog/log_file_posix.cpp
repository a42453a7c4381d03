// The event log's file on POSIX: a descriptor opened with O_APPEND, so that
// lines of different threads never mix, and fdatasync after each line.
#include <fcntl.h>
#include <unistd.h>

#include "eventlog/log_file.h"

namespace eventlog::logfile {

Handle openNew(const std::string& path) {
  ::unlink(path.c_str());
  // O_TRUNC: an old log that could not be deleted is emptied rather than
  // partly overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  return fd < 0 ? kNoFile : fd;
}

void close(Handle file) {
  if (file != kNoFile) ::close(static_cast<int>(file));
}

void appendFlushed(Handle file, const char* bytes, size_t length) {
  const int fd = static_cast<int>(file);
  if (::write(fd, bytes, length) == static_cast<ssize_t>(length)) ::fdatasync(fd);
}

std::tm localTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

}  // namespace eventlog::logfile
