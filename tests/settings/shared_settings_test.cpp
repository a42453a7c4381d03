// Veltrane.ini shared by programs that save at the same time (the window and
// a veltrane-cli run): no update is lost and the file stays whole. Also a
// file its user may not write or read, which a save must leave as it is. The
// permission cases run as the user nobody when the tests run as root (see
// unprivileged_child.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "common/temporary_folder.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "unprivileged_child.h"

namespace {

using namespace settings;
using testsupport::handOver;
using testsupport::runInChild;

constexpr const char* kShared = "Shared";
constexpr int kKeysPerProgram = 200;

std::string keyName(char program, int i) { return std::string(1, program) + std::to_string(i); }

// A second program: forks, waits until `start` is readable, writes its keys
// and ends with status 0 when every write succeeded.
pid_t startWriter(char program, const std::string& path, int start) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  char go = 0;
  if (::read(start, &go, 1) != 1) ::_exit(2);
  for (int i = 0; i < kKeysPerProgram; ++i)
    if (!writeProfileInt(kShared, keyName(program, i), i, path)) ::_exit(1);
  ::_exit(0);
}

int exitStatus(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(SharedSettings, TwoProgramsSavingAtOnceLoseNoKeyAndTheFileStaysWhole) {
  TemporaryFolder folder;
  const std::string path = folder.file("Veltrane.ini");
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  const pid_t a = startWriter('A', path, start[0]);
  const pid_t b = startWriter('B', path, start[0]);
  ASSERT_EQ(::write(start[1], "go", 2), 2);  // both at once
  ::close(start[0]);
  ::close(start[1]);
  EXPECT_EQ(exitStatus(a), 0);
  EXPECT_EQ(exitStatus(b), 0);

  // The file parses: one section, then 400 distinct keys, each once.
  std::istringstream lines(folder.read("Veltrane.ini"));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "[Shared]");
  std::set<std::string> keys;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    EXPECT_TRUE(keys.insert(line.substr(0, equals)).second) << "twice: " << line;
  }
  EXPECT_EQ(keys.size(), 2u * kKeysPerProgram);
  for (const char program : {'A', 'B'})
    for (int i = 0; i < kKeysPerProgram; ++i)
      EXPECT_EQ(getProfileInt(kShared, keyName(program, i), -1, path), i) << keyName(program, i);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"Veltrane.ini"}) << "no temporary file left";
}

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
