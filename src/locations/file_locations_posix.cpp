// The file-location rule over the XDG base directories, and the glue that
// hands its choice to the settings file and the event log.
#include "locations/file_locations.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "eventlog/event_log.h"
#include "settings/profile.h"

namespace locations {
namespace {

constexpr std::string_view kSettingsFileName = "Veltrane.ini";
constexpr std::string_view kLogFileName = "log.txt";
constexpr std::string_view kApplicationFolder = "veltrane";
constexpr std::string_view kConfigUnderHome = "/.config";
constexpr std::string_view kStateUnderHome = "/.local/state";
constexpr mode_t kPrivateFolderMode = 0700;

// Folders that hold installed programs: writable for root only, and owned by
// the package manager, so a settings file never goes there even when root
// runs the program.
constexpr std::array<std::string_view, 8> kSystemProgramFolders = {
    "/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin", "/usr/games", "/usr/local/games"};

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

bool isSystemProgramFolder(const std::string& folder) {
  for (const std::string_view system : kSystemProgramFolders)
    if (folder == system) return true;
  return false;
}

// $variable when it holds an absolute path, else home + underHome; empty when
// neither gives an absolute path.
std::string baseFolder(const std::string& variable, const std::string& home, std::string_view underHome) {
  if (isAbsolute(variable)) return variable;
  if (isAbsolute(home)) return home + std::string(underHome);
  return {};
}

std::string inApplicationFolder(const std::string& base, std::string_view fileName) {
  return base + "/" + std::string(kApplicationFolder) + "/" + std::string(fileName);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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

// mkdir -p with private permissions for every folder it creates.
void createFolders(const std::string& folder) {
  if (folder.empty() || folder == "/" || folder == ".") return;
  struct stat status{};
  if (::stat(folder.c_str(), &status) == 0) return;
  createFolders(folderOf(folder));
  ::mkdir(folder.c_str(), kPrivateFolderMode);
}

}  // namespace

FileLocations chooseFileLocations(const Surroundings& surroundings) {
  FileLocations files;
  const std::string besideExecutable = surroundings.executableFolder + "/" + std::string(kSettingsFileName);
  const bool executableFolderKeepsSettings =
      !isSystemProgramFolder(surroundings.executableFolder) &&
      (surroundings.executableFolderWritable || surroundings.settingsFileBesideExecutableWritable);
  const std::string configBase = baseFolder(surroundings.xdgConfigHome, surroundings.home, kConfigUnderHome);
  // Without any home the file stays beside the executable, where reads give
  // the defaults and saves fail quietly, as in any unwritable place.
  files.settingsFile = executableFolderKeepsSettings || configBase.empty()
                           ? besideExecutable
                           : inApplicationFolder(configBase, kSettingsFileName);

  const std::string stateBase = baseFolder(surroundings.xdgStateHome, surroundings.home, kStateUnderHome);
  files.logFile = surroundings.currentFolderWritable || stateBase.empty()
                      ? std::string(eventlog::kDefaultLogFilePath)
                      : inApplicationFolder(stateBase, kLogFileName);
  return files;
}

Surroundings currentSurroundings() {
  Surroundings surroundings;
  const std::string besideExecutable = settings::settingsFileBesideExecutable();
  surroundings.executableFolder = folderOf(besideExecutable);
  surroundings.executableFolderWritable = mayWrite(surroundings.executableFolder, W_OK | X_OK);
  surroundings.settingsFileBesideExecutableWritable = mayWrite(besideExecutable, W_OK);
  surroundings.currentFolderWritable = mayWrite(".", W_OK | X_OK);
  surroundings.xdgConfigHome = environmentValue("XDG_CONFIG_HOME");
  surroundings.xdgStateHome = environmentValue("XDG_STATE_HOME");
  surroundings.home = homeFolder();
  return surroundings;
}

void useFileLocations(const FileLocations& files) {
  createFolders(folderOf(files.settingsFile));
  createFolders(folderOf(files.logFile));
  settings::setSettingsFilePath(files.settingsFile);
  eventlog::setLogFilePath(files.logFile);
}

FileLocations useFileLocationsOfThisProcess() {
  const FileLocations files = chooseFileLocations(currentSurroundings());
  useFileLocations(files);
  return files;
}

}  // namespace locations
