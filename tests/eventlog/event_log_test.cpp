// The log file: "./log.txt" in the current directory (or the file the program
// chose), replaced at each open, written only between open and close, whole
// lines from concurrent threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/temporary_folder.h"
#include "eventlog/event_log.h"

namespace {

const std::regex kPrefix(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");

// The lines of the log, split at "\r\n"; the last element is what follows the
// last line ending (empty for a well-formed log).
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// Each test runs in a temporary folder of its own as the current directory.
class EventLog : public ::testing::Test {
protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override {
    CloseEventLog();
    std::filesystem::current_path(previous);
  }
  TemporaryFolder dir;
  std::filesystem::path previous;
};

TEST_F(EventLog, WritesTimestampedLinesToLogTxtInTheCurrentDirectory) {
  OpenEventLog();
  LogMessage("enableROSpec error\r\n");
  LogMessage("value = %d\r\n", 42);
  const std::vector<std::string> lines = splitLines(dir.read("log.txt"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines[0].substr(0, 20), kPrefix));
  EXPECT_EQ(lines[0].substr(20), "enableROSpec error");
  EXPECT_EQ(lines[1].substr(20), "value = 42");
  EXPECT_EQ(lines[2], "");
}

TEST_F(EventLog, WritesNothingBeforeOpenOrAfterClose) {
  LogMessage("before open\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("log.txt")));
  OpenEventLog();
  LogMessage("while open\r\n");
  CloseEventLog();
  LogMessage("after close\r\n");
  const std::string text = dir.read("log.txt");
  EXPECT_EQ(text.find("before open"), std::string::npos);
  EXPECT_NE(text.find("while open"), std::string::npos);
  EXPECT_EQ(text.find("after close"), std::string::npos);
}

TEST_F(EventLog, NewOpenReplacesThePreviousLog) {
  OpenEventLog();
  LogMessage("first run with a long line that the second run must not leave behind\r\n");
  CloseEventLog();
  OpenEventLog();
  LogMessage("second\r\n");
  const std::string text = dir.read("log.txt");
  EXPECT_EQ(text.size(), 20u + 8u);
  EXPECT_EQ(text.substr(20), "second\r\n");
}

TEST_F(EventLog, OpenEmptiesAnOldLogThatCannotBeDeleted) {
  // A read-only directory keeps the old file from being deleted, but the file
  // itself is still writable.
  dir.write("log.txt", std::string(500, 'x'));
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root, and Windows, where a folder's read-only mark keeps nothing out,
  // may still change the folder.
  dir.write("probe", "");
  if (std::filesystem::exists(dir.file("probe"))) {
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    GTEST_SKIP() << "this user may change a read-only folder";
  }
  OpenEventLog();
  LogMessage("new\r\n");
  CloseEventLog();
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(dir.read("log.txt").substr(20), "new\r\n");
}

TEST_F(EventLog, AChosenFileTakesThePlaceOfLogTxtUntilTheChoiceIsCleared) {
  TemporaryFolder elsewhere;
  eventlog::setLogFilePath(elsewhere.file("chosen.txt"));
  OpenEventLog();
  LogMessage("chosen\r\n");
  CloseEventLog();
  eventlog::setLogFilePath("");
  EXPECT_EQ(elsewhere.read("chosen.txt").substr(20), "chosen\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("log.txt")));

  OpenEventLog();
  LogMessage("default\r\n");
  EXPECT_EQ(dir.read("log.txt").substr(20), "default\r\n");
}

TEST_F(EventLog, LongTextGivesOneLineCutAt1023Bytes) {
  OpenEventLog();
  const std::string description(4000, 'd');
  LogMessage("%s\r\n", description.c_str());
  LogMessage("next\r\n");
  const std::string text = dir.read("log.txt");
  ASSERT_EQ(text.size(), 1023u + 20u + 6u);
  EXPECT_EQ(text.substr(20, 1003), description.substr(0, 1003));
  EXPECT_EQ(text.substr(1023 + 20), "next\r\n");
}

TEST_F(EventLog, TwoThreadsLoggingAtOnceGiveOnlyWholeLines) {
  OpenEventLog();
  constexpr int kLinesPerThread = 300;
  const std::string padding(200, '.');
  auto writer = [&](char name) {
    for (int i = 0; i < kLinesPerThread; ++i) LogMessage("thread %c line %d %s\r\n", name, i, padding.c_str());
  };
  std::thread a(writer, 'A');
  std::thread b(writer, 'B');
  a.join();
  b.join();

  const std::regex wholeLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} thread ([AB]) line (\d+) \.{200})");
  std::vector<std::string> lines = splitLines(dir.read("log.txt"));
  ASSERT_EQ(lines.back(), "");
  lines.pop_back();
  ASSERT_EQ(lines.size(), 2u * kLinesPerThread);
  std::set<std::string> seen;
  for (const std::string& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, wholeLine)) << line;
    seen.insert(match[1].str() + match[2].str());
  }
  EXPECT_EQ(seen.size(), 2u * kLinesPerThread);
}

}  // namespace
