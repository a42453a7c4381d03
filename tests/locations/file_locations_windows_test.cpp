// Where a Windows process keeps Veltrane.ini and log.txt: what it finds
// around itself (the .exe's folder, %APPDATA%, %LOCALAPPDATA%, the known
// program folders), the folders made for the two files and the paths handed
// to the engine (a redirected %APPDATA% on a server share, folders past the
// classic path length), and the whole choice for a test program in a folder
// its user may write.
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

// Checks the location code against the running Windows process: currentSurroundings reads the
// environment and the program's folder, chooseFileLocations picks the paths, and useFileLocations
// hands them to the engine, whose writes are then read back. The engine's paths outlast a single
// call, so they must be set before a setting is written or the log opened, and TearDown resets
// them. EnvironmentVariable guards must be alive when currentSurroundings runs. Text is UTF-8 in
// the tests and UTF-16 at the system calls; environmentValue shrinks its buffer to the returned
// length, so an unset variable gives an empty string.
std::string environmentValue(const wchar_t* name) {
  std::wstring value(32767, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  return toUtf8(value);
}

// Sets (or, with nullptr, unsets) an environment variable for one scope.
class EnvironmentVariable {
public:
  EnvironmentVariable(const wchar_t* name, const char* value) : name_(name) {
    // With no buffer the call returns the size including the terminator, and 0 for an unset
    // variable. The second call returns the length without it, so a value of abc gives 4 and then
    // 3, and the resize drops the extra character.
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size > 0) {
      std::wstring old(size, L'\0');
      old.resize(::GetEnvironmentVariableW(name, old.data(), size));
      old_ = old;
    }
    ::SetEnvironmentVariableW(name, value ? toWide(value).c_str() : nullptr);
  }
  // A null value removes the variable, which is how one that was unset before becomes unset again.
  ~EnvironmentVariable() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
  // A copy would restore the old value a second time, possibly while another guard is still in
  // force.
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
  // Only the pointer is kept, so the name must outlive the guard; the tests pass string literals.
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

// Each test starts with the engine's own defaults and leaves them so.
class WindowsFileLocations : public ::testing::Test {
protected:
  // Googletest calls this after a failed ASSERT as well, so one test's temporary paths do not
  // reach the next.
  void TearDown() override {
    settings::setSettingsFilePath("");
    eventlog::setLogFilePath("");
  }
  TemporaryFolder folder;
};

TEST_F(WindowsFileLocations, TheSurroundingsComeFromTheExeAndTheUsersFolders) {
  const EnvironmentVariable appData(L"APPDATA", R"(C:\Users\op\AppData\Roaming)");
  // Unset on purpose: the state folder must then come back empty rather than be filled from
  // elsewhere.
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
  // The temporary string behind c_str() dies at the end of this statement. That suffices because
  // the constructor uses the value at once and does not store it.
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
  // Both per-user folders are on offer here, yet the program's own folder must win. This needs the
  // test program to lie in a writable folder outside the known program folders.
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
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory check below would pass for a
    // missing folder if this did not stop the test first.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << created;
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << created;
  }
  EXPECT_EQ(settings::settingsFilePath(), files.settingsFile);
  ASSERT_TRUE(settings::writeProfileInt("ConnectionConfig", "ComPort", 3));
  EXPECT_EQ(folder.read("Roaming/veltrane/Veltrane.ini"), "[ConnectionConfig]\nComPort=3\n");

  OpenEventLog();
  LogMessage("placed\r\n");
  CloseEventLog();
  // Skips the 20 characters that precede the message. On a shorter file substr throws, so an empty
  // log fails the test too.
  EXPECT_EQ(folder.read("Local/veltrane/log.txt").substr(20), "placed\r\n");
}

TEST_F(WindowsFileLocations, TheKnownProgramFoldersAreSystemFolders) {
  const Surroundings surroundings = locations::currentSurroundings();
  const auto listed = [&](const wchar_t* variable) {
    const std::wstring value = toWide(environmentValue(variable));
    for (const std::string& folder : surroundings.systemProgramFolders) {
      const std::wstring wide = toWide(folder);
      // Ordinal comparison with case ignored, so C:\WINDOWS and C:\Windows count as the same
      // folder.
      if (::CompareStringOrdinal(wide.data(), static_cast<int>(wide.size()), value.data(),
                                 static_cast<int>(value.size()), TRUE) == CSTR_EQUAL)
        return true;
    }
    return false;
  };
  for (const wchar_t* variable : {L"ProgramFiles", L"ProgramFiles(x86)", L"SystemRoot"})
    EXPECT_TRUE(listed(variable)) << toUtf8(variable);

  // An elevated run of a program installed there, which may write its folder.
  Surroundings installed = surroundings;
  installed.executableFolder = environmentValue(L"ProgramFiles") + "\\Veltrane";
  // With the folder writable, only its place below a known program folder can send the settings to
  // the per-user folder.
  installed.executableFolderWritable = true;
  installed.xdgConfigHome = R"(C:\Users\op\AppData\Roaming)";
  EXPECT_EQ(locations::chooseFileLocations(installed).settingsFile,
            R"(C:\Users\op\AppData\Roaming/veltrane/Veltrane.ini)");
}

TEST_F(WindowsFileLocations, ARedirectedAppDataOnAServerShareKeepsTheSettings) {
  const EnvironmentVariable appData(L"APPDATA", R"(\\fileserver\profiles$\op\AppData\Roaming)");
  Surroundings surroundings = locations::currentSurroundings();
  // The test program's own folder is writable and would be chosen before the share, so the flag is
  // forced off.
  surroundings.executableFolderWritable = false;
  EXPECT_EQ(locations::chooseFileLocations(surroundings).settingsFile,
            R"(\\fileserver\profiles$\op\AppData\Roaming/veltrane/Veltrane.ini)");
}

TEST_F(WindowsFileLocations, FoldersPastTheClassicPathLengthAreMadeAndUsed) {
  // Each round adds 51 characters until the path has at least 520: from 40, ten rounds give 550.
  // The single names stay at 50, so only the total length is out of the ordinary.
  std::string deep = folder.path();
  while (deep.size() < 2 * MAX_PATH) deep += "/" + std::string(50, 'd');
  const FileLocations files{deep + "/Roaming/veltrane/Veltrane.ini", deep + "/Local/veltrane/log.txt"};
  locations::useFileLocations(files);
  ASSERT_TRUE(settings::writeProfileInt("ConnectionConfig", "ComPort", 4)) << ::GetLastError();
  EXPECT_EQ(settings::getProfileInt("ConnectionConfig", "ComPort", 1), 4);
  OpenEventLog();
  LogMessage("deep\r\n");
  CloseEventLog();
  // Opened through toSystemPath because CreateFileW by default refuses plain paths of this length.
  const HANDLE log = ::CreateFileW(settings::windows::toSystemPath(files.logFile).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(log, INVALID_HANDLE_VALUE) << ::GetLastError();
  char text[64] = {};
  DWORD read = 0;
  ::ReadFile(log, text, sizeof text - 1, &read, nullptr);
  ::CloseHandle(log);
  // Uses the count that was read, not the terminator, to set the length of the text.
  EXPECT_EQ(std::string(text, read).substr(20), "deep\r\n");
}

}  // namespace
