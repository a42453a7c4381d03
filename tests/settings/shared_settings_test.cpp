// Veltrane.ini shared by programs that save at the same time (the window and
// a veltrane-cli run): no update is lost and the file stays whole. The two
// programs are copies of this test program, each running the writer case
// below; they take turns through the lock on Linux and the named mutex on
// Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "common/temporary_folder.h"
#include "common/test_program.h"
#include "settings/profile.h"

namespace {

using namespace settings;

constexpr const char* kShared = "Shared";
constexpr int kKeysPerProgram = 200;
// The writer's part, "<letter>|<settings file>|<start file>".
constexpr const char* kWriterVariable = "VELTRANE_TEST_SETTINGS_WRITER";

std::string keyName(char program, int i) { return std::string(1, program) + std::to_string(i); }

// One of the two programs: waits until the start file exists, so that both
// begin at once, then writes its keys; it passes when every write succeeded.
TEST(SharedSettings, DISABLED_WriterOfOneProgram) {
  const char* part = std::getenv(kWriterVariable);
  ASSERT_NE(part, nullptr) << "runs only as a child of the test below";
  const std::string text = part;
  const size_t first = text.find('|'), second = text.find('|', first + 1);
  ASSERT_EQ(first, 1u);
  ASSERT_NE(second, std::string::npos);
  const char program = text[0];
  const std::string path = text.substr(first + 1, second - first - 1), start = text.substr(second + 1);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(start)) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "no start";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < kKeysPerProgram; ++i)
    ASSERT_TRUE(writeProfileInt(kShared, keyName(program, i), i, path)) << keyName(program, i);
}

TEST(SharedSettings, TwoProgramsSavingAtOnceLoseNoKeyAndTheFileStaysWhole) {
  TemporaryFolder folder;
  const std::string path = folder.file("Veltrane.ini"), start = folder.file("start");
  testsupport::TestProgramChild a("SharedSettings.DISABLED_WriterOfOneProgram", kWriterVariable,
                                  "A|" + path + "|" + start);
  testsupport::TestProgramChild b("SharedSettings.DISABLED_WriterOfOneProgram", kWriterVariable,
                                  "B|" + path + "|" + start);
  ASSERT_TRUE(a.started());
  ASSERT_TRUE(b.started());
  folder.write("start", "");  // both at once
  EXPECT_EQ(a.exitStatus(), 0);
  EXPECT_EQ(b.exitStatus(), 0);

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
  EXPECT_EQ(names, (std::set<std::string>{"Veltrane.ini", "start"})) << "no temporary file left";
}

}  // namespace
