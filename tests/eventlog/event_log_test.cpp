// The log file: "./log.txt" in the current directory (or the file the program
// chose), started afresh at each open with the previous run kept as
// log.txt.1, written only between open and close, whole lines from concurrent
// threads, and a bounded size. Built for Linux and Windows; file modes, links,
// FIFOs and time zones are in event_log_posix_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "event_log_fixture.h"

namespace {

using eventlogtest::EventLog;
using eventlogtest::kPrefix;
using eventlogtest::splitLines;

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

TEST_F(EventLog, OpenKeepsThePreviousRunAsLogTxt1AndOnlyThatOne) {
  for (const char* run : {"first\r\n", "second\r\n", "third\r\n"}) {
    OpenEventLog();
    LogMessage("%s", run);
    CloseEventLog();
  }
  EXPECT_EQ(dir.read("log.txt").substr(20), "third\r\n");
  EXPECT_EQ(dir.read("log.txt.1").substr(20), "second\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("log.txt.2")));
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

// A log past its size limit goes on in a new file that starts with a line
// saying where the earlier lines are; the full one is kept as log.txt.1.
class BoundedLog : public EventLog {
protected:
  void TearDown() override {
    eventlog::setLogSizeLimit(0);
    EventLog::TearDown();
  }
};

TEST_F(BoundedLog, PastTheLimitTheLogMovesToLogTxt1AndANewFileStartsWithItsHeader) {
  constexpr uint64_t kLimit = 1000;
  eventlog::setLogSizeLimit(kLimit);
  OpenEventLog();
  constexpr int kLines = 30;  // 40 bytes each: past the limit at line 26, one move
  for (int i = 1; i <= kLines; ++i) LogMessage("line %02d of the run\r\n", i);

  std::vector<std::string> older = splitLines(dir.read("log.txt.1"));
  std::vector<std::string> newer = splitLines(dir.read("log.txt"));
  ASSERT_EQ(older.back(), "");
  ASSERT_EQ(newer.back(), "");
  older.pop_back();
  newer.pop_back();
  ASSERT_FALSE(newer.empty());
  EXPECT_TRUE(std::regex_match(newer.front().substr(0, 20), kPrefix));
  EXPECT_EQ(newer.front().substr(20), "Event log continued; the earlier lines are in log.txt.1");
  EXPECT_GT(dir.read("log.txt.1").size(), kLimit);
  EXPECT_LE(dir.read("log.txt.1").size(), kLimit + 40);
  // Every line once, in order, across the two files.
  std::vector<std::string> texts;
  for (const std::string& line : older) texts.push_back(line.substr(20));
  for (size_t i = 1; i < newer.size(); ++i) texts.push_back(newer[i].substr(20));
  ASSERT_EQ(texts.size(), size_t(kLines));
  for (int i = 1; i <= kLines; ++i) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "line %02d of the run", i);
    EXPECT_EQ(texts[i - 1], expected);
  }
}

TEST_F(BoundedLog, ThreadsLoggingAcrossManyMovesGiveWholeLinesInFilesNearTheLimit) {
  constexpr uint64_t kLimit = 4000;
  eventlog::setLogSizeLimit(kLimit);
  OpenEventLog();
  constexpr int kLinesPerThread = 400;
  const std::string padding(100, '.');
  auto writer = [&](char name) {
    for (int i = 0; i < kLinesPerThread; ++i) LogMessage("thread %c line %d %s\r\n", name, i, padding.c_str());
  };
  std::thread a(writer, 'A');
  std::thread b(writer, 'B');
  a.join();
  b.join();
  CloseEventLog();

  const std::regex wholeLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (thread [AB] line \d+ \.{100}|Event log continued; the earlier lines are in log\.txt\.1))");
  for (const char* name : {"log.txt", "log.txt.1"}) {
    const std::string text = dir.read(name);
    // The other thread may add its line before the move: two lines past it.
    EXPECT_LE(text.size(), kLimit + 2 * 150) << name;
    std::vector<std::string> lines = splitLines(text);
    ASSERT_EQ(lines.back(), "") << name;
    lines.pop_back();
    ASSERT_FALSE(lines.empty()) << name;
    EXPECT_NE(lines.front().find("Event log continued"), std::string::npos) << name << " starts with its header";
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, wholeLine)) << name << ": " << line;
  }
}

}  // namespace
