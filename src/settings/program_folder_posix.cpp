// The program's path from /proc/self/exe, which names the executable itself
// even when it was started through a symbolic link.
#include "settings/program_folder.h"

#include <limits.h>
#include <unistd.h>

namespace settings {

std::string executablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string programFolder(const std::string& executable) {
  const size_t slash = executable.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : executable.substr(0, slash);
}

}  // namespace settings
