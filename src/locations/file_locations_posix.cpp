// What a process finds around it on POSIX (the program's folder, the
// environment, the user database, access for the effective user), and the
// creation of private folders.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "locations/file_locations.h"
#include "locations/private_folders.h"
#include "settings/profile.h"

namespace locations {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;

// Writable by the effective user: a folder needs search permission too.
bool mayWrite(const std::string& path, int mode) { return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0; }

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// $HOME, or the user's home folder from the user database when it is unset.
std::string homeFolder() {
  std::string home = environmentValue("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

}  // namespace

Surroundings currentSurroundings(const std::string& executable) {
  Surroundings surroundings;
  surroundings.executableFolder = settings::programFolder(executable);
  if (!surroundings.executableFolder.empty()) {
    surroundings.executableFolderWritable = mayWrite(surroundings.executableFolder, W_OK | X_OK);
    surroundings.settingsFileBesideExecutableWritable = mayWrite(settings::settingsFileIn(surroundings.executableFolder), W_OK);
  }
  surroundings.xdgConfigHome = environmentValue("XDG_CONFIG_HOME");
  surroundings.xdgStateHome = environmentValue("XDG_STATE_HOME");
  surroundings.home = homeFolder();
  return surroundings;
}

void createPrivateFolders(const std::string& folder) {
  if (folder.empty() || folder == "/" || folder == ".") return;
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) return;
  createPrivateFolders(folderOf(folder));
  ::mkdir(folder.c_str(), kPrivateFolderMode);
}

}  // namespace locations
