// Saving Veltrane.ini on Windows: paths are UTF-8 and reach the system
// through the wide-character API, and a file another program holds open
// without sharing fails the save, as a write to it would, and is left whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/temporary_folder.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "settings/whole_file.h"
#include "settings/windows_text.h"

namespace {

using namespace settings;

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

TEST(WindowsSave, AFileAnotherProgramHoldsWithoutSharingFailsTheSaveAndStaysWhole) {
  TemporaryFolder folder;
  const std::string path = folder.file("Veltrane.ini");
  folder.write("Veltrane.ini", "[ConnectionConfig]\r\nComPort=5\r\n");
  const HANDLE holder = ::CreateFileW(windows::toWide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(writeProfileInt(kConnectionConfig, kComPort, 9, path));
  EXPECT_EQ(readWholeFile(path), std::nullopt) << "not readable either while it is held";
  ::CloseHandle(holder);
  EXPECT_EQ(folder.read("Veltrane.ini"), "[ConnectionConfig]\r\nComPort=5\r\n");
  EXPECT_EQ(getProfileInt(kConnectionConfig, kComPort, kComPortDefault, path), 5);
}

}  // namespace
