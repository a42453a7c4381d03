// Saving Veltrane.ini on Windows: paths are UTF-8 and reach the system
// through the wide-character API, long ones too; a file another program holds
// open without sharing fails the save, as a write to it would, and is left
// whole; a ReplaceFileW that fails as it does on a real desk (made to fail
// through the save's calls) never loses the file; new files an ended save
// left go; a turn that cannot be had fails the save with its reason.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/temporary_folder.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "settings/whole_file.h"
#include "settings/whole_file_windows.h"
#include "settings/windows_text.h"

namespace {

using namespace settings;

// The folder is made and the file looked up through the wide-character calls directly, not through
// the save's own code. A save that handed the UTF-8 bytes to a narrow call would put the file
// under another name, and the attribute check would miss it.
TEST(WindowsSave, AUtf8PathNamesTheFileItSaysInTheWideCharacterApi) {
  TemporaryFolder folder;
  const std::string place = folder.path() + "\\Настройки 設定";
  ASSERT_TRUE(::CreateDirectoryW(windows::toWide(place).c_str(), nullptr));
  const std::string path = place + "\\Veltrane.ini";
  EXPECT_TRUE(writeProfileString(kStoreManagement, productNameKey(1), "箱", path));
  EXPECT_NE(::GetFileAttributesW((windows::toWide(place) + L"\\Veltrane.ini").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(readWholeFile(path), "[StoreManagement]\nProductName1=箱\n");
  EXPECT_EQ(getProfileString(kStoreManagement, productNameKey(1), "", kProductNameMaxChars, path), "箱");
}

// The handle asks only to read, but its share mode 0 refuses all other opens of the file until it
// is closed. That is why reading fails here as well as saving.
TEST(WindowsSave, AFileAnotherProgramHoldsWithoutSharingFailsTheSaveAndStaysWhole) {
  TemporaryFolder folder;
  const std::string path = folder.file("Veltrane.ini");
  folder.write("Veltrane.ini", "[ConnectionConfig]\r\nComPort=5\r\n");
  const HANDLE holder = ::CreateFileW(windows::toWide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(writeProfileInt(kConnectionConfig, kComPort, 9, path));
  // No value, rather than an empty text: a caller can tell a file it may not read from one that is
  // not there, which reads as "".
  EXPECT_EQ(readWholeFile(path), std::nullopt) << "not readable either while it is held";
  ::CloseHandle(holder);
  EXPECT_EQ(folder.read("Veltrane.ini"), "[ConnectionConfig]\r\nComPort=5\r\n");
  EXPECT_EQ(getProfileInt(kConnectionConfig, kComPort, kComPortDefault, path), 5);
}

}  // namespace

namespace {

using settings::WindowsSaveCalls;

// Ignores the old text, so the port alone tells what happened: 9 after a save that went through, 5
// when the old file stayed.
std::optional<std::string> newText(std::string_view) { return std::string("[ConnectionConfig]\r\nComPort=9\r\n"); }
const std::string kOldText = "[ConnectionConfig]\r\nComPort=5\r\n";

// Sorted, because a directory iterator gives names in no fixed order and the tests compare whole
// lists.
std::vector<std::string> filesIn(const TemporaryFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ReplaceFileW as it fails on a real desk: what it did to the two files
// before it failed, and the error it gave.
struct FailedReplace {
  const char* what;
  bool removesTheOldFile;
  bool newFileHeldOpen;  // a scanner keeps it from moving, for longer than the save tries
  DWORD error;
  // What updateWholeFile must return, which can be true although the replace failed: the save may
  // still finish by another way.
  bool saved;
  // Compared only when the new file is not held open; the held case checks the leftover file
  // instead and leaves textAfter and filesAfter unread.
  std::string textAfter;
  std::vector<std::string> filesAfter;  // beside the one test file
};

TEST(WindowsSave, AReplaceThatFailsLeavesTheFileWholeAndDeletesTheNewOneOnlyThen) {
  const std::string newContents = *newText("");
  const FailedReplace cases[] = {
      {"1176: the old file gone, the new one movable", true, false, ERROR_UNABLE_TO_MOVE_REPLACEMENT, true,
       newContents, {"Veltrane.ini"}},
      {"1177: the same", true, false, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, newContents, {"Veltrane.ini"}},
      {"1175: the old file still there, updated in place", false, false, ERROR_UNABLE_TO_REMOVE_REPLACED, true,
       newContents, {"Veltrane.ini"}},
      {"1176 and the new file held: it stays, the one copy of the text", true, true,
       ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, "", {}},
  };
  for (const FailedReplace& failure : cases) {
    SCOPED_TRACE(failure.what);
    TemporaryFolder folder;
    folder.write("Veltrane.ini", kOldText);
    // Lives outside the lambda so that the handle outlasts the save and is still open when the
    // result is checked.
    HANDLE holder = INVALID_HANDLE_VALUE;
    WindowsSaveCalls calls;
    // Does its work on the real files first and sets the error last, as DeleteFileW and
    // CreateFileW may change the last error themselves.
    calls.replaceFile = [&](const wchar_t* replaced, const wchar_t* replacement) {
      if (failure.removesTheOldFile) ::DeleteFileW(replaced);
      // Sharing for reading but not for deletion: a rename or delete of the new file then fails
      // with ERROR_SHARING_VIOLATION until the handle is closed.
      if (failure.newFileHeldOpen)
        holder = ::CreateFileW(replacement, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
      ::SetLastError(failure.error);
      return false;
    };
    EXPECT_EQ(updateWholeFile(folder.file("Veltrane.ini"), newText, calls), failure.saved);
    if (holder != INVALID_HANDLE_VALUE) {
      // Read before CloseHandle, which could change the last error. The save must report why the
      // move failed, not the 1176 that the replace gave first.
      EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      ::CloseHandle(holder);
      const std::vector<std::string> left = filesIn(folder);
      ASSERT_EQ(left.size(), 1u);
      // rfind from position 0 is a test for a prefix: the one file left has the settings file's
      // name, a dot and some ending, and it holds the complete new text.
      EXPECT_EQ(left[0].rfind("Veltrane.ini.", 0), 0u) << left[0];
      EXPECT_EQ(folder.read(left[0]), newContents);
      continue;
    }
    EXPECT_EQ(folder.read("Veltrane.ini"), failure.textAfter);
    EXPECT_EQ(filesIn(folder), failure.filesAfter);
  }
}

// Two numbers between the name and .tmp mark a leftover, as in 4242.7 and 17.0, and the lower-case
// name shows that case does not matter. A word in place of the numbers, or anything after .tmp,
// keeps a file.
TEST(WindowsSave, NewFilesThatAnEndedSaveLeftGoAtTheNextSave) {
  TemporaryFolder folder;
  folder.write("Veltrane.ini", kOldText);
  folder.write("Veltrane.ini.4242.7.tmp", "[Connection");
  folder.write("veltrane.ini.17.0.tmp", "");
  folder.write("Veltrane.ini.notes.tmp", "kept");
  folder.write("Veltrane.ini.1.2.tmp.txt", "kept");
  ASSERT_TRUE(saveWholeFile(folder.file("Veltrane.ini"), kOldText));
  EXPECT_EQ(filesIn(folder),
            (std::vector<std::string>{"Veltrane.ini", "Veltrane.ini.1.2.tmp.txt", "Veltrane.ini.notes.tmp"}));
}

TEST(WindowsSave, ATurnThatCannotBeHadFailsTheSaveWithItsReason) {
  TemporaryFolder folder;
  const std::string path = folder.file("Veltrane.ini");
  folder.write("Veltrane.ini", kOldText);
  WindowsSaveCalls calls;
  // A short wait, so that the case where the turn stays taken ends after about 200 ms. The same
  // calls serve all three updates below.
  calls.turnWaitMs = 200;

  // Another object under the turn's name: the system refuses the mutex.
  const HANDLE squatter = ::CreateEventW(nullptr, TRUE, FALSE, settings::settingsTurnName(path).c_str());
  // Events and mutexes share one namespace in Windows, so creating a mutex under a name that an
  // event holds fails with ERROR_INVALID_HANDLE.
  ASSERT_NE(squatter, nullptr);
  EXPECT_FALSE(updateWholeFile(path, newText, calls));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ::CloseHandle(squatter);
  EXPECT_EQ(folder.read("Veltrane.ini"), kOldText);

  // Another program in the middle of its own update, for longer than the wait.
  const HANDLE turn = ::CreateMutexW(nullptr, FALSE, settings::settingsTurnName(path).c_str());
  ASSERT_NE(turn, nullptr);
  const HANDLE taken = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The mutex has to be held by another thread: a thread that already owns a mutex gets it again
  // at once, so holding it here would not make a save on this thread wait.
  std::thread other([&] {
    ::WaitForSingleObject(turn, INFINITE);
    ::SetEvent(taken);
    ::WaitForSingleObject(done, INFINITE);
    ::ReleaseMutex(turn);
  });
  // Without this wait the update could run before the other thread owns the mutex, and would then
  // succeed.
  ASSERT_EQ(::WaitForSingleObject(taken, 30000), WAIT_OBJECT_0);
  EXPECT_FALSE(updateWholeFile(path, newText, calls));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  ::SetEvent(done);
  // After the join the mutex has been released, so the next update finds it free, and no thread
  // uses the three handles when they are closed.
  other.join();
  EXPECT_EQ(folder.read("Veltrane.ini"), kOldText);
  EXPECT_TRUE(updateWholeFile(path, newText, calls)) << "the turn comes once the other lets go";
  for (const HANDLE handle : {turn, taken, done}) ::CloseHandle(handle);
}

// Wine takes long paths without the prefix; Windows needs it.
TEST(WindowsSave, PathsPastTheClassicLengthLimitGoToTheSystemWithTheLongPathPrefix) {
  const std::string longName(300, 'n');
  // The short path passes unchanged. A long one gets the prefix, and its forward slashes become
  // backslashes, as Windows does not convert them behind it. A share takes the UNC form, and a
  // path that has the prefix does not get a second one.
  const struct {
    std::string path;
    std::wstring system;
  } cases[] = {
      {R"(C:\Users\op\Veltrane.ini)", LR"(C:\Users\op\Veltrane.ini)"},
      {"C:/Users/" + longName + "/Veltrane.ini",
       LR"(\\?\C:\Users\)" + std::wstring(300, L'n') + LR"(\Veltrane.ini)"},
      {R"(\\server\share\)" + longName, LR"(\\?\UNC\server\share\)" + std::wstring(300, L'n')},
      {R"(\\?\C:\)" + longName, LR"(\\?\C:\)" + std::wstring(300, L'n')},
  };
  for (const auto& c : cases) EXPECT_EQ(settings::windows::toSystemPath(c.path), c.system) << c.path;
}

TEST(WindowsSave, APathPastTheClassicLengthLimitIsSavedAndRead) {
  TemporaryFolder folder;
  std::string place = folder.path();
  // MAX_PATH is 260, so folders of 61 characters each, separator included, are added until the
  // path has at least 520. They are made one by one because CreateDirectoryW does not create
  // missing parents.
  while (place.size() < 2 * MAX_PATH) {
    place += "\\" + std::string(60, 'f');
    ASSERT_TRUE(::CreateDirectoryW(settings::windows::toSystemPath(place).c_str(), nullptr)) << ::GetLastError();
  }
  const std::string path = place + "\\Veltrane.ini";
  // The name of a mutex is itself limited to MAX_PATH characters, so the turn's name cannot simply
  // contain a path of this length.
  EXPECT_LT(settings::settingsTurnName(path).size(), static_cast<size_t>(MAX_PATH));
  // The first write makes the file and the second replaces it, so both ways of saving meet the
  // long path.
  ASSERT_TRUE(writeProfileInt(kConnectionConfig, kComPort, 7, path)) << ::GetLastError();
  ASSERT_TRUE(writeProfileInt(kConnectionConfig, kComPort, 8, path)) << ::GetLastError();
  EXPECT_EQ(getProfileInt(kConnectionConfig, kComPort, kComPortDefault, path), 8);
  EXPECT_EQ(readWholeFile(path), "[ConnectionConfig]\nComPort=8\n");
}

}  // namespace
