// Where a program keeps its settings file and its event log. The desktop's
// file locations (the XDG base directories; on Windows %APPDATA% and
// %LOCALAPPDATA%) meet the engine here and nowhere else: the engine only ever
// receives the two paths. Shared by the desktop application and
// veltrane-cli, so both follow one rule. One unit per platform
// (file_locations_posix.cpp, file_locations_windows.cpp).
#pragma once

#include <string>
#include <vector>

#include "settings/program_folder.h"

namespace locations {

// What the choice looks at, gathered from the process by currentSurroundings().
struct Surroundings {
  std::string executableFolder;  // empty when the program cannot tell where it lies
  bool executableFolderWritable = false;
  bool settingsFileBesideExecutableWritable = false;  // an existing Veltrane.ini there
  std::string xdgConfigHome;  // the variables as set; empty when unset
  std::string xdgStateHome;   // (on Windows: %APPDATA% and %LOCALAPPDATA%)
  std::string home;
  // Folders of installed programs beyond the fixed POSIX ones: on Windows
  // %ProgramFiles%, %ProgramFiles(x86)% and %SystemRoot%, which an elevated
  // program may write. A program in one of them, or below, keeps no files
  // there.
  std::vector<std::string> systemProgramFolders;
};

struct FileLocations {
  std::string settingsFile;
  std::string logFile;
};

// The settings file is Veltrane.ini beside the executable when that folder is
// writable (a build tree, a portable copy), or when a writable Veltrane.ini
// already sits there; never in a system folder for programs (/usr/bin and the
// like), which only root could write, nor in or below one of the Windows
// program folders, which an elevated run may write. Otherwise it is
// $XDG_CONFIG_HOME/veltrane/Veltrane.ini, ~/.config/veltrane/ without it.
// The log is log.txt beside the executable when that folder is writable (and
// not a system one), otherwise $XDG_STATE_HOME/veltrane/log.txt,
// ~/.local/state/veltrane/ without it; never the current folder. A program
// that cannot tell its own folder uses the per-user places; with no home
// either, the files stay beside the executable, and where that is unknown
// too a file has no place (an empty path): the settings read as their
// defaults and nothing is logged.
// XDG variables that hold a relative path are ignored, as the XDG rules ask
// (on Windows a drive path and a \\server\share path are absolute).
// On Windows %APPDATA% and %LOCALAPPDATA% stand for the two XDG variables:
// %APPDATA%\veltrane\Veltrane.ini and %LOCALAPPDATA%\veltrane\log.txt.
FileLocations chooseFileLocations(const Surroundings& surroundings);

// The surroundings of this process, as the program at `executable` (by
// default this one; empty when it cannot tell) finds them: the program's
// folder, the environment, and what the effective user may write.
Surroundings currentSurroundings(const std::string& executable = settings::executablePath());

// Creates the folders the two files need (0700, as the XDG rules ask), then
// hands the paths to the settings file and the event log. A folder that cannot
// be created leaves its file unwritable, as any unwritable place does.
void useFileLocations(const FileLocations& files);

// Both steps for this process; returns what it chose.
FileLocations useFileLocationsOfThisProcess();

}  // namespace locations
