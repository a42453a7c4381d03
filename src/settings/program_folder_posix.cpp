// The executable's folder on Linux: the target of /proc/self/exe.
#include <limits.h>
#include <unistd.h>

#include "settings/program_folder.h"

namespace settings {

std::string executableFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return ".";
  const std::string exe(buffer, static_cast<size_t>(n));
  return exe.substr(0, exe.find_last_of('/'));
}

}  // namespace settings
