// Saving Veltrane.ini whole on every platform: a new file is made, an old one
// is replaced by the new text (through a new file and a rename, or ReplaceFileW
// on Windows) with nothing left beside it, a change that gives nothing saves
// nothing, and a file another program holds open is saved all the same.
// Links, file modes and failing writes are in settings_save_posix_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "common/temporary_folder.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "settings/whole_file.h"

namespace {

using namespace settings;

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class WholeFile : public ::testing::Test {
protected:
  std::string path() const { return folder.file("Veltrane.ini"); }
  TemporaryFolder folder;
};

TEST_F(WholeFile, ASaveMakesAFileThatIsNotThereYet) {
  EXPECT_TRUE(saveWholeFile(path(), "[ConnectionConfig]\r\nComPort=2\r\n"));
  EXPECT_EQ(folder.read("Veltrane.ini"), "[ConnectionConfig]\r\nComPort=2\r\n");
  EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"Veltrane.ini"});
}

TEST_F(WholeFile, ASaveReplacesALongerTextWholeAndLeavesNoTemporaryFile) {
  folder.write("Veltrane.ini", std::string(5000, 'x'));
  EXPECT_TRUE(saveWholeFile(path(), "short"));
  EXPECT_EQ(folder.read("Veltrane.ini"), "short");
  EXPECT_TRUE(saveWholeFile(path(), std::string(3000, 'y')));
  EXPECT_EQ(folder.read("Veltrane.ini"), std::string(3000, 'y'));
  EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"Veltrane.ini"});
}

TEST_F(WholeFile, AnUpdateSeesTheOldTextAndAChangeThatGivesNothingSavesNothing) {
  folder.write("Veltrane.ini", "old");
  std::string seen;
  EXPECT_FALSE(updateWholeFile(path(), [&](std::string_view old) -> std::optional<std::string> {
    seen = old;
    return std::nullopt;
  }));
  EXPECT_EQ(seen, "old");
  EXPECT_EQ(folder.read("Veltrane.ini"), "old");
  EXPECT_TRUE(updateWholeFile(path(), [](std::string_view old) { return std::string(old) + " and new"; }));
  EXPECT_EQ(folder.read("Veltrane.ini"), "old and new");
}

TEST_F(WholeFile, ReadingGivesTheBytesNothingForNoFileAndNoTextForAFolder) {
  EXPECT_EQ(readWholeFile(path()), std::string());
  folder.write("Veltrane.ini", std::string("a\0b\r\n", 5));
  EXPECT_EQ(readWholeFile(path()), std::string("a\0b\r\n", 5));
  std::filesystem::create_directory(folder.file("folder.ini"));
  EXPECT_EQ(readWholeFile(folder.file("folder.ini")), std::nullopt);
}

// Another program reading the file (an editor, a second window) while a save
// comes: on Windows its handle keeps ReplaceFileW from putting a new file in
// its place, and the save goes into the file itself.
TEST_F(WholeFile, AFileAnotherProgramHoldsOpenIsSavedAllTheSame) {
  folder.write("Veltrane.ini", "[ConnectionConfig]\nComPort=1\nIPAddr=10.0.0.1\n");
  std::ifstream reader(path(), std::ios::binary);
  ASSERT_TRUE(reader.is_open());
  EXPECT_TRUE(writeProfileInt(kConnectionConfig, kComPort, 12, path()));
  EXPECT_EQ(folder.read("Veltrane.ini"), "[ConnectionConfig]\nComPort=12\nIPAddr=10.0.0.1\n");
  reader.close();
  EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"Veltrane.ini"});
}

}  // namespace
