// Where a Windows process keeps Veltrane.ini and log.txt: what it finds
// around itself (the .exe's folder, %APPDATA%, %LOCALAPPDATA%), the folders
// made for the two files and the paths handed to the engine, and the whole
// choice for a test program in a folder its user may write.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "common/temporary_folder.h"
#include "common/test_program.h"
#include "locations/file_locations.h"
#include "settings/profile.h"
#include "settings/windows_text.h"

// <windows.h> makes OpenEventLog the system's OpenEventLogW; the engine's is
// meant here.
#undef OpenEventLog
#include "eventlog/event_log.h"

namespace {

using locations::FileLocations;
using locations::Surroundings;
using settings::windows::toUtf8;
using settings::windows::toWide;

// Sets (or, with nullptr, unsets) an environment variable for one scope.
class EnvironmentVariable {
public:
  EnvironmentVariable(const wchar_t* name, const char* value) : name_(name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size > 0) {
      std::wstring old(size, L'\0');
      old.resize(::GetEnvironmentVariableW(name, old.data(), size));
      old_ = old;
    }
    ::SetEnvironmentVariableW(name, value ? toWide(value).c_str() : nullptr);
  }
  ~EnvironmentVariable() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

// Each test starts with the engine's own defaults and leaves them so.
class WindowsFileLocations : public ::testing::Test {
protected:
  void TearDown() override {
    settings::setSettingsFilePath("");
    eventlog::setLogFilePath("");
  }
  TemporaryFolder folder;
};

TEST_F(WindowsFileLocations, TheSurroundingsComeFromTheExeAndTheUsersFolders) {
  const EnvironmentVariable appData(L"APPDATA", R"(C:\Users\op\AppData\Roaming)");
  const EnvironmentVariable localAppData(L"LOCALAPPDATA", nullptr);
  const Surroundings surroundings = locations::currentSurroundings();

  const std::string exe = testsupport::testProgramPath();
  EXPECT_EQ(surroundings.executableFolder, exe.substr(0, exe.find_last_of("\\/")));
  EXPECT_TRUE(surroundings.executableFolderWritable);  // the build tree
  EXPECT_EQ(surroundings.xdgConfigHome, R"(C:\Users\op\AppData\Roaming)");
  EXPECT_EQ(surroundings.xdgStateHome, "");
  EXPECT_FALSE(surroundings.home.empty());
}

// As when GetModuleFileNameW fails: the per-user places, never the current
// folder.
TEST_F(WindowsFileLocations, AProgramThatCannotTellItsPathUsesAppDataAndLocalAppData) {
  const EnvironmentVariable appData(L"APPDATA", folder.file("Roaming").c_str());
  const EnvironmentVariable localAppData(L"LOCALAPPDATA", folder.file("Local").c_str());
  const Surroundings surroundings = locations::currentSurroundings("");
  EXPECT_EQ(surroundings.executableFolder, "");
  const FileLocations files = locations::chooseFileLocations(surroundings);
  EXPECT_EQ(files.settingsFile, folder.file("Roaming") + "/veltrane/Veltrane.ini");
  EXPECT_EQ(files.logFile, folder.file("Local") + "/veltrane/log.txt");
}

TEST_F(WindowsFileLocations, AProgramInAWritableFolderKeepsBothFilesBesideItself) {
  const EnvironmentVariable appData(L"APPDATA", folder.file("Roaming").c_str());
  const EnvironmentVariable localAppData(L"LOCALAPPDATA", folder.file("Local").c_str());
  const FileLocations files = locations::chooseFileLocations(locations::currentSurroundings());
  EXPECT_EQ(files.settingsFile, settings::settingsFileBesideExecutable());
  const std::string exe = testsupport::testProgramPath();
  EXPECT_EQ(files.logFile, exe.substr(0, exe.find_last_of("\\/")) + "/log.txt");
}

TEST_F(WindowsFileLocations, CreatesTheFoldersAndHandsThePathsToTheEngine) {
  const FileLocations files{folder.file("Roaming/veltrane/Veltrane.ini"), folder.file("Local/veltrane/log.txt")};
  locations::useFileLocations(files);

  for (const char* created : {"Roaming", "Roaming/veltrane", "Local", "Local/veltrane"}) {
    const DWORD attributes = ::GetFileAttributesW(toWide(folder.file(created)).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << created;
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << created;
  }
  EXPECT_EQ(settings::settingsFilePath(), files.settingsFile);
  ASSERT_TRUE(settings::writeProfileInt("ConnectionConfig", "ComPort", 3));
  EXPECT_EQ(folder.read("Roaming/veltrane/Veltrane.ini"), "[ConnectionConfig]\nComPort=3\n");

  OpenEventLog();
  LogMessage("placed\r\n");
  CloseEventLog();
  EXPECT_EQ(folder.read("Local/veltrane/log.txt").substr(20), "placed\r\n");
}

}  // namespace
