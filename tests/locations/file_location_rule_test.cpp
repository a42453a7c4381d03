// Where the application and veltrane-cli keep Veltrane.ini and log.txt: the
// rule as a table over what a process finds around it, on Linux and on
// Windows. What a process finds and the hand-over of the choice to the
// settings file and the event log are in file_locations_posix_test.cpp and
// file_locations_windows_test.cpp.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "locations/file_locations.h"

namespace {

using locations::FileLocations;
using locations::Surroundings;

// Hands hand-built Surroundings values to chooseFileLocations and compares the two returned paths
// with literal text. A builder gives a base, and with() or inWindowsProgramFolders() changes a
// copy of it, so a row spells out just what sets it apart. Linux and Windows rows go through the
// same call; the builders set no platform marker, and only the contents of the fields tell them
// apart. ValuesIn turns each row of kCases into its own run of the one TEST_P body.
constexpr const char* kBuildTree = "/home/op/veltrane/build/src/app";
constexpr const char* kHome = "/home/op";

// A build tree in a writable folder, no XDG variables.
Surroundings buildTree() {
  // Fields not assigned here keep the defaults of Surroundings. Rows built on this rely on both
  // XDG folders and the flag for a writable settings file being unset, so a changed default there
  // changes what they test.
  Surroundings s;
  s.executableFolder = kBuildTree;
  s.executableFolderWritable = true;
  s.home = kHome;
  return s;
}

// An installed copy: a read-only program folder.
Surroundings installed(const char* folder = "/opt/veltrane/bin") {
  // Keeps the home of buildTree(), so the per-user places under /home/op stay available as the
  // fallback.
  Surroundings s = buildTree();
  s.executableFolder = folder;
  s.executableFolderWritable = false;
  return s;
}

// A Windows program in `folder`, with %APPDATA%, %LOCALAPPDATA% and
// %USERPROFILE% as Windows sets them.
Surroundings windows(const char* folder, bool writable) {
  // systemProgramFolders stays unset here. A row using windows() alone therefore treats C:\Program
  // Files as an ordinary folder, judged by its writable flag; rows about the known program folders
  // must add inWindowsProgramFolders().
  Surroundings s;
  s.executableFolder = folder;
  s.executableFolderWritable = writable;
  s.xdgConfigHome = R"(C:\Users\op\AppData\Roaming)";
  s.xdgStateHome = R"(C:\Users\op\AppData\Local)";
  s.home = R"(C:\Users\op)";
  return s;
}

// The known program folders a Windows process finds.
Surroundings inWindowsProgramFolders(Surroundings s) {
  // The entries end without a separator, so matching has to stop at a whole folder name:
  // C:\Program Files Tools\Veltrane begins with the text of the first entry, yet its row expects
  // both files beside the program.
  s.systemProgramFolders = {R"(C:\Program Files)", R"(C:\Program Files (x86))", R"(C:\Windows)"};
  return s;
}

// The expected paths are compared as exact text, separators included. Two empty strings stand for
// files that have no place at all.
struct LocationCase {
  const char* name;
  Surroundings surroundings;
  const char* settingsFile;
  const char* logFile;
};

// Without this overload googletest would print a parameter as raw bytes. It has to stay in the
// namespace of LocationCase to be found by argument-dependent lookup.
void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.name; }

// Works on its own copy, so a base can be reused freely. The plain function pointer accepts only
// lambdas that capture nothing; a row needing outside values must write them as literals.
Surroundings with(Surroundings s, void (*change)(Surroundings&)) {
  change(s);
  return s;
}

// The log's place when home is /home/op and no usable XDG state folder is given. It is spelled out
// rather than built from kHome, so the two must be changed together.
constexpr const char* kStateLog = "/home/op/.local/state/veltrane/log.txt";

// The settings file and the log are decided separately: a writable settings file beside a
// read-only program stays in use while the log moves to the state folder. Results join with a
// forward slash even after a Windows folder, so D:\Tools\Veltrane gives D:\Tools\Veltrane/log.txt.
const LocationCase kCases[] = {
    {"WritableExecutableFolderKeepsBothFilesBesideTheProgram", buildTree(),
     "/home/op/veltrane/build/src/app/Veltrane.ini", "/home/op/veltrane/build/src/app/log.txt"},
    {"ReadOnlyExecutableFolderWithXdgConfigHome",
     with(installed(), [](Surroundings& s) { s.xdgConfigHome = "/srv/op/config"; }),
     "/srv/op/config/veltrane/Veltrane.ini", kStateLog},
    {"ReadOnlyExecutableFolderWithoutXdgConfigHome", installed(), "/home/op/.config/veltrane/Veltrane.ini",
     kStateLog},
    {"RelativeXdgConfigHomeIsIgnored", with(installed(), [](Surroundings& s) { s.xdgConfigHome = "config"; }),
     "/home/op/.config/veltrane/Veltrane.ini", kStateLog},
    {"ReadOnlyExecutableFolderWithAWritableVeltraneIniKeepsUsingItButLogsInTheStateFolder",
     with(installed(), [](Surroundings& s) { s.settingsFileBesideExecutableWritable = true; }),
     "/opt/veltrane/bin/Veltrane.ini", kStateLog},
    {"SystemProgramFolderIsNeverUsedEvenWhenRootMayWriteIt",
     with(installed("/usr/bin"), [](Surroundings& s) { s.executableFolderWritable = true; }),
     "/home/op/.config/veltrane/Veltrane.ini", kStateLog},
    {"InstalledWithXdgStateHome", with(installed(), [](Surroundings& s) { s.xdgStateHome = "/srv/op/state"; }),
     "/home/op/.config/veltrane/Veltrane.ini", "/srv/op/state/veltrane/log.txt"},
    {"XdgStateHomeDoesNotMoveTheLogOfAPortableCopy",
     with(buildTree(), [](Surroundings& s) { s.xdgStateHome = "/srv/op/state"; }),
     "/home/op/veltrane/build/src/app/Veltrane.ini", "/home/op/veltrane/build/src/app/log.txt"},
    {"RelativeXdgStateHomeIsIgnored", with(installed(), [](Surroundings& s) { s.xdgStateHome = "state"; }),
     "/home/op/.config/veltrane/Veltrane.ini", kStateLog},
    {"WithoutAnyHomeTheFilesStayBesideTheProgram",
     with(installed(), [](Surroundings& s) { s.home.clear(); }),
     "/opt/veltrane/bin/Veltrane.ini", "/opt/veltrane/bin/log.txt"},
    // A program that cannot tell its own folder never takes the current one.
    {"UnknownProgramFolderUsesThePerUserPlaces",
     with(buildTree(), [](Surroundings& s) { s.executableFolder.clear(); }),
     "/home/op/.config/veltrane/Veltrane.ini", kStateLog},
    {"UnknownProgramFolderAndNoHomeLeaveTheFilesWithoutAPlace",
     with(buildTree(), [](Surroundings& s) {
       // The writable flag is still true from buildTree(), so this row also shows that the flag
       // without a folder yields no path such as /log.txt.
       s.executableFolder.clear();
       s.home.clear();
     }),
     "", ""},
    {"WindowsUnknownExeFolderUsesAppDataAndLocalAppData",
     with(windows(R"(D:\Tools\Veltrane)", true), [](Surroundings& s) { s.executableFolder.clear(); }),
     R"(C:\Users\op\AppData\Roaming/veltrane/Veltrane.ini)", R"(C:\Users\op\AppData\Local/veltrane/log.txt)"},
    // On Windows %APPDATA% and %LOCALAPPDATA% are in the two variables' places.
    {"WindowsPortableCopyKeepsBothFilesBesideTheExe", windows(R"(D:\Tools\Veltrane)", true),
     R"(D:\Tools\Veltrane/Veltrane.ini)", R"(D:\Tools\Veltrane/log.txt)"},
    {"WindowsProgramInAFolderTheUserMayNotWriteUsesAppDataAndLocalAppData",
     windows(R"(C:\Program Files\Veltrane)", false), R"(C:\Users\op\AppData\Roaming/veltrane/Veltrane.ini)",
     R"(C:\Users\op\AppData\Local/veltrane/log.txt)"},
    {"WindowsWritableVeltraneIniBesideAReadOnlyExeIsKeptButTheLogGoesToLocalAppData",
     with(windows(R"(D:\Apps\Veltrane)", false),
          [](Surroundings& s) { s.settingsFileBesideExecutableWritable = true; }),
     R"(D:\Apps\Veltrane/Veltrane.ini)", R"(C:\Users\op\AppData\Local/veltrane/log.txt)"},
    // Program Files, both of them, and the Windows folder keep no files,
    // also where an elevated run may write them.
    {"WindowsProgramFilesKeepsNoFilesEvenWhereAnElevatedRunMayWrite",
     inWindowsProgramFolders(windows(R"(C:\Program Files\Veltrane)", true)),
     R"(C:\Users\op\AppData\Roaming/veltrane/Veltrane.ini)", R"(C:\Users\op\AppData\Local/veltrane/log.txt)"},
    {"WindowsVeltraneIniInProgramFilesIsNotKept",
     with(inWindowsProgramFolders(windows(R"(C:\Program Files\Veltrane)", false)),
          [](Surroundings& s) { s.settingsFileBesideExecutableWritable = true; }),
     R"(C:\Users\op\AppData\Roaming/veltrane/Veltrane.ini)", R"(C:\Users\op\AppData\Local/veltrane/log.txt)"},
    {"WindowsProgramFoldersCountBelowThemInAnyCaseAndEitherSeparator",
     inWindowsProgramFolders(windows("c:/program files (x86)/Veltrane/bin", true)),
     R"(C:\Users\op\AppData\Roaming/veltrane/Veltrane.ini)", R"(C:\Users\op\AppData\Local/veltrane/log.txt)"},
    {"WindowsFolderItselfKeepsNoFiles", inWindowsProgramFolders(windows(R"(C:\Windows)", true)),
     R"(C:\Users\op\AppData\Roaming/veltrane/Veltrane.ini)", R"(C:\Users\op\AppData\Local/veltrane/log.txt)"},
    {"WindowsFolderNamedLikeAProgramFolderIsNotOne",
     inWindowsProgramFolders(windows(R"(C:\Program Files Tools\Veltrane)", true)),
     R"(C:\Program Files Tools\Veltrane/Veltrane.ini)", R"(C:\Program Files Tools\Veltrane/log.txt)"},
    {"WindowsForwardSlashDrivePathsCount",
     with(windows(R"(C:\Program Files\Veltrane)", false),
          [](Surroundings& s) { s.xdgConfigHome = "E:/roaming"; }),
     "E:/roaming/veltrane/Veltrane.ini", R"(C:\Users\op\AppData\Local/veltrane/log.txt)"},
};

class FileLocationRule : public ::testing::TestWithParam<LocationCase> {};

TEST_P(FileLocationRule, ChoosesTheSettingsFileAndTheLog) {
  const FileLocations files = locations::chooseFileLocations(GetParam().surroundings);
  // Both checks are EXPECT, so a row that gets the settings file wrong still reports what happened
  // to the log.
  EXPECT_EQ(files.settingsFile, GetParam().settingsFile);
  EXPECT_EQ(files.logFile, GetParam().logFile);
}

// The row's name becomes the last part of the test name. Googletest requires these names to be
// unique and made of letters, digits and underscores, so a new row must follow that too.
INSTANTIATE_TEST_SUITE_P(Cases, FileLocationRule, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
