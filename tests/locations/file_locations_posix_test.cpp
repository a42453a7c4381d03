// Where a Linux process keeps Veltrane.ini and log.txt: the private folders
// made for them and the paths handed to the engine, and what the process
// finds around itself (its executable's folder, the XDG variables).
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

// Each test starts with the engine's own defaults and leaves them so.
class FileLocationUse : public ::testing::Test {
protected:
  void TearDown() override {
    settings::setSettingsFilePath("");
    eventlog::setLogFilePath("");
  }
  TemporaryFolder folder;
};

TEST_F(FileLocationUse, CreatesPrivateFoldersAndHandsThePathsToTheEngine) {
  const FileLocations files{folder.file("config/veltrane/Veltrane.ini"), folder.file("state/veltrane/log.txt")};
  locations::useFileLocations(files);

  for (const char* created : {"config", "config/veltrane", "state", "state/veltrane"}) {
    struct stat status{};
    ASSERT_EQ(::stat(folder.file(created).c_str(), &status), 0) << created;
    EXPECT_EQ(status.st_mode & 0777, 0700u) << created;
  }
  EXPECT_EQ(settings::settingsFilePath(), files.settingsFile);
  ASSERT_TRUE(settings::writeProfileInt("ConnectionConfig", "ComPort", 3));
  EXPECT_EQ(folder.read("config/veltrane/Veltrane.ini"), "[ConnectionConfig]\nComPort=3\n");

  OpenEventLog();
  LogMessage("placed\r\n");
  CloseEventLog();
  EXPECT_EQ(folder.read("state/veltrane/log.txt").substr(20), "placed\r\n");
}

// Sets (or, with nullptr, unsets) an environment variable for one scope.
class EnvironmentVariable {
public:
  EnvironmentVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvironmentVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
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

// As when /proc/self/exe cannot be read: the per-user places, never the
// current folder (which is writable here).
TEST_F(FileLocationUse, AProgramThatCannotTellItsPathUsesThePerUserPlaces) {
  const EnvironmentVariable configHome("XDG_CONFIG_HOME", folder.file("config").c_str());
  const EnvironmentVariable stateHome("XDG_STATE_HOME", folder.file("state").c_str());
  const Surroundings surroundings = locations::currentSurroundings("");
  EXPECT_EQ(surroundings.executableFolder, "");
  EXPECT_FALSE(surroundings.executableFolderWritable);
  EXPECT_FALSE(surroundings.settingsFileBesideExecutableWritable);
  const FileLocations files = locations::chooseFileLocations(surroundings);
  EXPECT_EQ(files.settingsFile, folder.file("config/veltrane/Veltrane.ini"));
  EXPECT_EQ(files.logFile, folder.file("state/veltrane/log.txt"));
}

// No place for either file: the settings read as their defaults, a save
// fails, and the log writes nothing, in the current folder least of all.
TEST_F(FileLocationUse, FilesWithoutAPlaceAreNeitherReadNorWrittenAnywhere) {
  TemporaryFolder current;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(current.path());
  current.write("Veltrane.ini", "[ConnectionConfig]\nComPort=7\n");
  locations::useFileLocations(FileLocations{"", ""});
  EXPECT_EQ(settings::getProfileInt("ConnectionConfig", "ComPort", 1), 1);
  EXPECT_FALSE(settings::writeProfileInt("ConnectionConfig", "ComPort", 3));
  ::testing::internal::CaptureStderr();
  OpenEventLog();
  LogMessage("nowhere\r\n");
  CloseEventLog();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "event log: no folder for log.txt was found; nothing is logged\n");
  std::filesystem::current_path(previous);
  EXPECT_FALSE(std::filesystem::exists(current.file("log.txt")));
  EXPECT_EQ(current.read("Veltrane.ini"), "[ConnectionConfig]\nComPort=7\n");
}

}  // namespace
