// Where the application and veltrane-cli keep Veltrane.ini and log.txt: the
// rule as a table over what a process finds around it, and the hand-over of
// the choice to the settings file and the event log.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "common/temporary_folder.h"
#include "eventlog/event_log.h"
#include "locations/file_locations.h"
#include "settings/profile.h"

namespace {

using locations::FileLocations;
using locations::Surroundings;

// The table cases feed a made-up Surroundings value to chooseFileLocations and compare both
// returned paths with literal strings. The fixture tests work on the running process instead: one
// hands paths inside a temporary folder to the settings and event log modules and writes through
// both, the other compares currentSurroundings with the real executable and environment. Module
// paths and environment variables outlive a single test, so TearDown and the EnvironmentVariable
// destructor put them back.
constexpr const char* kBuildTree = "/home/op/veltrane/build/src/app";
constexpr const char* kHome = "/home/op";

// A build tree in a writable folder, no XDG variables.
Surroundings buildTree() {
  Surroundings s;
  s.executableFolder = kBuildTree;
  s.executableFolderWritable = true;
  s.home = kHome;
  return s;
}

// An installed copy: a read-only program folder.
Surroundings installed(const char* folder = "/opt/veltrane/bin") {
  // Starting from buildTree keeps home at kHome, so an installed case differs from the build tree
  // in the folder and its writability alone.
  Surroundings s = buildTree();
  s.executableFolder = folder;
  s.executableFolderWritable = false;
  return s;
}

struct LocationCase {
  const char* name;
  Surroundings surroundings;
  const char* settingsFile;
  const char* logFile;
};

void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.name; }

// The parameter is a copy, so the caller's value stays unchanged. The change is a plain function
// pointer, which means a lambda passed here cannot capture anything.
Surroundings with(Surroundings s, void (*change)(Surroundings&)) {
  change(s);
  return s;
}

// Expected wherever a case has a home but no absolute XDG state folder. It repeats the value of
// kHome, so the two must change together.
constexpr const char* kStateLog = "/home/op/.local/state/veltrane/log.txt";

// A relative XDG value counts as not set: "config" has no leading slash, so the expected settings
// file falls back to /home/op/.config/veltrane/Veltrane.ini. The last row clears home while both
// XDG values are unset, which leaves the program's folder as the answer even though it is
// read-only.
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
};

class FileLocationRule : public ::testing::TestWithParam<LocationCase> {};

TEST_P(FileLocationRule, ChoosesTheSettingsFileAndTheLog) {
  const FileLocations files = locations::chooseFileLocations(GetParam().surroundings);
  EXPECT_EQ(files.settingsFile, GetParam().settingsFile);
  EXPECT_EQ(files.logFile, GetParam().logFile);
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, FileLocationRule, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each test starts with the engine's own defaults and leaves them so.
class FileLocationUse : public ::testing::Test {
protected:
  void TearDown() override {
    // TearDown runs before the folder member is destroyed, so both modules drop their paths into
    // it while it still exists.
    settings::setSettingsFilePath("");
    eventlog::setLogFilePath("");
  }
  TemporaryFolder folder;
};

TEST_F(FileLocationUse, CreatesPrivateFoldersAndHandsThePathsToTheEngine) {
  const FileLocations files{folder.file("config/veltrane/Veltrane.ini"), folder.file("state/veltrane/log.txt")};
  locations::useFileLocations(files);

  // The parents are listed as well as the last folders, because a folder made on the way must be
  // just as private. The mask strips the file type bits: 040700 & 0777 gives 0700.
  for (const char* created : {"config", "config/veltrane", "state", "state/veltrane"}) {
    struct stat status{};
    ASSERT_EQ(::stat(folder.file(created).c_str(), &status), 0) << created;
    EXPECT_EQ(status.st_mode & 0777, 0700u) << created;
  }
  EXPECT_EQ(settings::settingsFilePath(), files.settingsFile);
  // No path is passed here, so the text found in the temporary folder shows that the module really
  // took over the path.
  ASSERT_TRUE(settings::writeProfileInt("ConnectionConfig", "ComPort", 3));
  EXPECT_EQ(folder.read("config/veltrane/Veltrane.ini"), "[ConnectionConfig]\nComPort=3\n");

  OpenEventLog();
  LogMessage("placed\r\n");
  CloseEventLog();
  // Skips the 20 characters in front of the message, whose content is not compared. A shorter log
  // makes substr throw, which also fails the test.
  EXPECT_EQ(folder.read("state/veltrane/log.txt").substr(20), "placed\r\n");
}

// Sets (or, with nullptr, unsets) an environment variable for one scope.
class EnvironmentVariable {
public:
  EnvironmentVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv or unsetenv runs, since either may invalidate the
    // pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // An empty optional means the variable did not exist, so it is removed again; a variable that
  // was set to an empty string is restored as such.
  ~EnvironmentVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
  // Kept as a pointer and used again in the destructor, so the name must outlive the object, as a
  // string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(FileLocationUse, TheProcessSurroundingsComeFromTheExecutableAndTheEnvironment) {
  const EnvironmentVariable configHome("XDG_CONFIG_HOME", "/srv/op/config");
  const EnvironmentVariable stateHome("XDG_STATE_HOME", nullptr);
  const Surroundings surroundings = locations::currentSurroundings();

  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(surroundings.executableFolder, exe.substr(0, exe.find_last_of('/')));
  EXPECT_TRUE(surroundings.executableFolderWritable);  // the build tree
  EXPECT_EQ(surroundings.xdgConfigHome, "/srv/op/config");
  EXPECT_EQ(surroundings.xdgStateHome, "");
  EXPECT_FALSE(surroundings.home.empty());
}

}  // namespace
