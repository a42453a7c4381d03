// Writing Veltrane.ini where file modes matter: a replacement keeps the
// file's permissions, and places the user may not write fail silently. The
// unwritable places are tried in a child process, as the user nobody when the
// tests run as root (see unprivileged_child.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/temporary_folder.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "unprivileged_child.h"

namespace {

using namespace settings;

class ProfileReplacement : public ::testing::Test {
protected:
  std::string path() const { return folder.file("Veltrane.ini"); }

  TemporaryFolder folder;
};

TEST_F(ProfileReplacement, KeepsThePermissionsAndLeavesNoTemporaryFile) {
  folder.write("Veltrane.ini", "[ConnectionConfig]\nComPort=1\n");
  ASSERT_EQ(::chmod(path().c_str(), 0640), 0);
  EXPECT_TRUE(writeProfileInt(kConnectionConfig, kComPort, 4, path()));
  struct stat status {};
  ASSERT_EQ(::stat(path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

// Places that file modes make unwritable: tried in a child process, as the
// user nobody when the tests run as root.
struct UnwritablePlace {
  const char* name;
  std::string (*prepare)(const TemporaryFolder& folder);  // the settings path to use
};

const UnwritablePlace kUnwritablePlaces[] = {
    {"ReadOnlyFolder",
     [](const TemporaryFolder& folder) {
       const std::string readOnly = folder.file("read-only");
       std::filesystem::create_directory(readOnly);
       testsupport::handOver(readOnly);
       ::chmod(readOnly.c_str(), 0555);
       return readOnly + "/Veltrane.ini";
     }},
    {"FolderOfAReadOnlyFileSystem", [](const TemporaryFolder&) { return std::string("/proc/self/Veltrane.ini"); }},
};

void PrintTo(const UnwritablePlace& place, std::ostream* out) { *out << place.name; }

class UnwritableSettingsForTheUser : public ::testing::TestWithParam<UnwritablePlace> {};

TEST_P(UnwritableSettingsForTheUser, WriteFailsSilentlyAndReadsGiveDefaults) {
  TemporaryFolder folder;
  testsupport::handOver(folder.path());
  const std::string path = GetParam().prepare(folder);
  EXPECT_EQ(testsupport::runInChild([&] { return writeProfileInt(kConnectionConfig, kComPort, 7, path); }), false);
  EXPECT_FALSE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(getProfileInt(kConnectionConfig, kComPort, kComPortDefault, path), kComPortDefault);
}

INSTANTIATE_TEST_SUITE_P(Places, UnwritableSettingsForTheUser, ::testing::ValuesIn(kUnwritablePlaces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
