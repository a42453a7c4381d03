// The file-location rule over the per-user base folders, and the glue that
// hands its choice to the settings file and the event log.
#include "locations/file_locations.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "eventlog/event_log.h"
#include "locations/private_folders.h"
#include "settings/profile.h"

namespace locations {
namespace {

constexpr std::string_view kSettingsFileName = "Veltrane.ini";
constexpr std::string_view kLogFileName = "log.txt";
constexpr std::string_view kApplicationFolder = "veltrane";
constexpr std::string_view kConfigUnderHome = "/.config";
constexpr std::string_view kStateUnderHome = "/.local/state";

// Folders that hold installed programs: writable for root only, and owned by
// the package manager, so a settings file never goes there even when root
// runs the program.
constexpr std::array<std::string_view, 8> kSystemProgramFolders = {
    "/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin", "/usr/games", "/usr/local/games"};

// "/..." here; "C:\..." or "C:/..." on Windows, and there "\\server\share\..."
// (a redirected profile folder on a company network).
bool isAbsolute(const std::string& path) {
  const bool driveRoot = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
#ifdef _WIN32
  if (path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\') return true;
#endif
  return (!path.empty() && path.front() == '/') || driveRoot;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Windows names: letters in either case, either separator.
bool sameOnWindows(char a, char b) {
  if (isSeparator(a) && isSeparator(b)) return true;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

bool isInOrBelow(const std::string& folder, std::string root) {
  while (!root.empty() && isSeparator(root.back())) root.pop_back();
  if (root.empty() || folder.size() < root.size()) return false;
  if (!std::equal(root.begin(), root.end(), folder.begin(), sameOnWindows)) return false;
  return folder.size() == root.size() || isSeparator(folder[root.size()]);
}

bool isSystemProgramFolder(const Surroundings& surroundings) {
  const std::string& folder = surroundings.executableFolder;
  for (const std::string_view system : kSystemProgramFolders)
    if (folder == system) return true;
  for (const std::string& root : surroundings.systemProgramFolders)
    if (isInOrBelow(folder, root)) return true;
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

// Empty for an unknown folder: the file has no place.
std::string inFolder(const std::string& folder, std::string_view fileName) {
  return folder.empty() ? std::string() : folder + "/" + std::string(fileName);
}

}  // namespace

FileLocations chooseFileLocations(const Surroundings& surroundings) {
  FileLocations files;
  const bool executableFolderKeepsSettings =
      !surroundings.executableFolder.empty() && !isSystemProgramFolder(surroundings) &&
      (surroundings.executableFolderWritable || surroundings.settingsFileBesideExecutableWritable);
  const std::string configBase = baseFolder(surroundings.xdgConfigHome, surroundings.home, kConfigUnderHome);
  // Without any home the files stay beside the executable, where reads give
  // the defaults and writes fail quietly, as in any unwritable place; with
  // no executable's folder either, they have no place at all.
  files.settingsFile = executableFolderKeepsSettings || configBase.empty()
                           ? inFolder(surroundings.executableFolder, kSettingsFileName)
                           : inApplicationFolder(configBase, kSettingsFileName);

  // The log goes beside the settings, but into the program's folder only
  // where a new file can be made there; never into the current folder.
  const bool executableFolderKeepsLog = executableFolderKeepsSettings && surroundings.executableFolderWritable;
  const std::string stateBase = baseFolder(surroundings.xdgStateHome, surroundings.home, kStateUnderHome);
  files.logFile = executableFolderKeepsLog || stateBase.empty() ? inFolder(surroundings.executableFolder, kLogFileName)
                                                                : inApplicationFolder(stateBase, kLogFileName);
  return files;
}

void useFileLocations(const FileLocations& files) {
  if (!files.settingsFile.empty()) createPrivateFolders(folderOf(files.settingsFile));
  if (!files.logFile.empty()) createPrivateFolders(folderOf(files.logFile));
  // An empty path is a file without a place, not a call back to the default.
  if (files.settingsFile.empty())
    settings::setNoSettingsFile();
  else
    settings::setSettingsFilePath(files.settingsFile);
  if (files.logFile.empty())
    eventlog::setNoLogFile();
  else
    eventlog::setLogFilePath(files.logFile);
}

FileLocations useFileLocationsOfThisProcess() {
  const FileLocations files = chooseFileLocations(currentSurroundings());
  useFileLocations(files);
  return files;
}

}  // namespace locations
