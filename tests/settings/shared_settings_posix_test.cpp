// Veltrane.ini that its user may not write or read, which a save must leave
// as it is. The cases run as the user nobody when the tests run as root (see
// unprivileged_child.h).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/temporary_folder.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "unprivileged_child.h"

namespace {

using namespace settings;
using testsupport::handOver;
using testsupport::runInChild;

// Veltrane.ini in a folder of its user, with the permission bits of the case.
struct GuardedFileCase {
  const char* name;
  mode_t mode;
  bool readable;
};

const GuardedFileCase kGuardedFiles[] = {
    {"ReadOnlyFile", 0444, true},
    {"UnreadableFile", 0200, false},
    {"NoPermissionAtAll", 0000, false},
};

void PrintTo(const GuardedFileCase& c, std::ostream* out) { *out << c.name; }

class GuardedFile : public ::testing::TestWithParam<GuardedFileCase> {};

TEST_P(GuardedFile, ASaveFailsAsAWriteWouldAndLeavesTheFileAsItWas) {
  constexpr const char* kOld = "[ConnectionConfig]\nComPort=5\n";
  TemporaryFolder folder;
  const std::string path = folder.file("Veltrane.ini");
  folder.write("Veltrane.ini", kOld);
  ASSERT_TRUE(handOver(path));
  ASSERT_TRUE(handOver(folder.path()));
  ASSERT_EQ(::chmod(path.c_str(), GetParam().mode), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  const int expectedRead = GetParam().readable ? 5 : kComPortDefault;
  EXPECT_EQ(runInChild([&] { return getProfileInt(kConnectionConfig, kComPort, kComPortDefault, path) == expectedRead; }),
            true);
  EXPECT_EQ(runInChild([&] { return writeProfileInt(kConnectionConfig, kComPort, 9, path); }), false);
  EXPECT_EQ(runInChild([&] { return writeProfileString("NewSection", "Key", "value", path); }), false);

  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a replacement";
  EXPECT_EQ(after.st_mode & 0777, GetParam().mode);
  EXPECT_EQ(folder.read("Veltrane.ini"), kOld);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"Veltrane.ini"});
}

INSTANTIATE_TEST_SUITE_P(Modes, GuardedFile, ::testing::ValuesIn(kGuardedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
