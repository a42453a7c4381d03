// The program's folder from /proc/self/exe, which names the executable
// itself even when it was started through a symbolic link.
#include "settings/program_folder.h"

#include <limits.h>
#include <unistd.h>

namespace settings {

std::string programFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return ".";
  const std::string exe(buffer, static_cast<size_t>(n));
  return exe.substr(0, exe.find_last_of('/'));
}

}  // namespace settings
