// The log file: "./log.txt" in the current directory (or the file the program
// chose), started afresh at each open with the previous run kept as
// log.txt.1, written only between open and close, whole lines from concurrent
// threads, a bounded size, and one log shared by several programs (the
// application and veltrane-cli runs) without a line lost. Built for Linux and
// Windows; file modes, links, FIFOs and time zones are in
// event_log_posix_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/test_program.h"

// On Windows <windows.h> (through test_program.h) makes OpenEventLog the
// system's OpenEventLogW; the engine's is meant here.
#undef OpenEventLog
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

TEST_F(BoundedLog, AFullLogThatCannotBeMovedAsideKeepsItsLinesSaysSoOnceAndStopsGrowing) {
  // A folder in the way of log.txt.1 stops the move on every system, for root too.
  std::filesystem::create_directory(dir.file("log.txt.1"));
  dir.write("log.txt.1/kept", "kept");
  constexpr uint64_t kLimit = 1000;
  eventlog::setLogSizeLimit(kLimit);
  OpenEventLog();
  constexpr int kLines = 100;  // 40 bytes each: past the limit at line 26
  ::testing::internal::CaptureStderr();
  for (int i = 1; i <= kLines; ++i) LogMessage("line %03d of my run\r\n", i);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "event log: ./log.txt is full and cannot be moved to ./log.txt.1; further lines are dropped until it can\n");

  const std::string text = dir.read("log.txt");
  EXPECT_LE(text.size(), kLimit + 40 + 120) << "a log that cannot be moved must not grow on";
  std::vector<std::string> lines = splitLines(text);
  ASSERT_EQ(lines.back(), "");
  lines.pop_back();
  ASSERT_EQ(lines.size(), 27u);
  for (int i = 1; i <= 26; ++i) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "line %03d of my run", i);
    EXPECT_EQ(lines[i - 1].substr(20), expected) << "the lines already written are kept";
  }
  EXPECT_EQ(lines.back().substr(20),
            "Event log full: it cannot be moved to log.txt.1; further lines are dropped until it can");
  EXPECT_EQ(dir.read("log.txt.1/kept"), "kept");

  // Once the way is free, the next line moves the full log aside and starts anew.
  std::filesystem::remove_all(dir.file("log.txt.1"));
  LogMessage("after the folder went\r\n");
  EXPECT_EQ(dir.read("log.txt.1"), text);
  const std::vector<std::string> fresh = splitLines(dir.read("log.txt"));
  ASSERT_EQ(fresh.size(), 3u);
  EXPECT_EQ(fresh[0].substr(20), "Event log continued; the earlier lines are in log.txt.1");
  EXPECT_EQ(fresh[1].substr(20), "after the folder went");
}

// Programs sharing one log: this test program stands in for the application,
// and copies of it, each running the writer case below, for veltrane-cli runs.
constexpr const char* kWriterVariable = "VELTRANE_TEST_LOG_WRITER";
const std::string kPadding(60, '.');

// "<name>|<lines before the hold>|<lines after it>|<size limit>|<log>|<hold file>":
// the writer opens the log, writes its first lines, waits until the hold
// file exists (when there is one), writes the rest and closes the log.
struct WriterPart {
  std::string name;
  int linesBefore = 0, linesAfter = 0;
  uint64_t sizeLimit = 0;
  std::string log, hold;

  std::string text() const {
    return name + "|" + std::to_string(linesBefore) + "|" + std::to_string(linesAfter) + "|" +
           std::to_string(sizeLimit) + "|" + log + "|" + hold;
  }
  static WriterPart parse(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
      fields.push_back(text.substr(start, bar - start));
    fields.push_back(text.substr(start));
    WriterPart part;
    if (fields.size() != 6) return part;
    part.name = fields[0];
    part.linesBefore = std::atoi(fields[1].c_str());
    part.linesAfter = std::atoi(fields[2].c_str());
    part.sizeLimit = std::strtoull(fields[3].c_str(), nullptr, 10);
    part.log = fields[4];
    part.hold = fields[5];
    return part;
  }
};

void writeLines(const std::string& name, int from, int to) {
  for (int i = from; i < to; ++i) LogMessage("%s line %d %s\r\n", name.c_str(), i, kPadding.c_str());
}

// Waits for the path to exist, a minute at most.
bool waitForFile(const std::string& path) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(SharedLogWriter, DISABLED_OfAnotherProgram) {
  const char* text = std::getenv(kWriterVariable);
  ASSERT_NE(text, nullptr) << "runs only as a child of the tests below";
  const WriterPart part = WriterPart::parse(text);
  ASSERT_FALSE(part.name.empty()) << text;
  eventlog::setLogFilePath(part.log);
  eventlog::setLogSizeLimit(part.sizeLimit);
  OpenEventLog();
  writeLines(part.name, 0, part.linesBefore);
  if (!part.hold.empty()) {
    ASSERT_TRUE(waitForFile(part.hold)) << "no release";
  }
  writeLines(part.name, part.linesBefore, part.linesBefore + part.linesAfter);
  CloseEventLog();
}

class SharedLog : public BoundedLog {
protected:
  void TearDown() override {
    BoundedLog::TearDown();
    eventlog::setLogFilePath("");
  }
  std::string log() const { return dir.file("log.txt"); }

  // The lines of each program found in log.txt and log.txt.1, each checked whole.
  std::map<std::string, std::set<int>> linesOfEachProgram() const {
    const std::regex wholeLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (?:(\w+) line (\d+) \.{60}|Event log continued; the earlier lines are in log\.txt\.1))");
    std::map<std::string, std::set<int>> found;
    for (const char* name : {"log.txt", "log.txt.1"}) {
      if (!std::filesystem::exists(dir.file(name))) continue;
      std::vector<std::string> lines = splitLines(dir.read(name));
      EXPECT_EQ(lines.back(), "") << name;
      lines.pop_back();
      for (const std::string& line : lines) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, wholeLine)) << name << ": " << line;
        if (match[1].matched) {
          EXPECT_TRUE(found[match[1].str()].insert(std::stoi(match[2].str())).second) << "twice: " << line;
        }
      }
    }
    return found;
  }
};

std::set<int> numbers(int count) {
  std::set<int> all;
  for (int i = 0; i < count; ++i) all.insert(i);
  return all;
}

TEST_F(SharedLog, TwoCliRunsWhileTheApplicationWritesLoseNoLineOfEither) {
  eventlog::setLogFilePath(log());
  OpenEventLog();
  int appLines = 0;
  writeLines("app", appLines, appLines + 10);
  appLines += 10;
  for (const char* run : {"cliA", "cliB"}) {
    const WriterPart part{run, 20, 0, 0, log(), ""};
    testsupport::TestProgramChild cli("SharedLogWriter.DISABLED_OfAnotherProgram", kWriterVariable, part.text());
    ASSERT_TRUE(cli.started());
    writeLines("app", appLines, appLines + 20);
    appLines += 20;
    EXPECT_EQ(cli.exitStatus(), 0) << run;
  }
  writeLines("app", appLines, appLines + 10);
  appLines += 10;
  CloseEventLog();

  const std::map<std::string, std::set<int>> found = linesOfEachProgram();
  EXPECT_EQ(found, (std::map<std::string, std::set<int>>{{"app", numbers(appLines)}, {"cliA", numbers(20)},
                                                         {"cliB", numbers(20)}}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("log.txt.2")));
}

TEST_F(SharedLog, ABoundCrossedByTwoWritersLosesNoLineAndHoldsAgainOnceOneIsGone) {
  constexpr uint64_t kLimit = 2000;  // a line is 100 bytes
  eventlog::setLogFilePath(log());
  eventlog::setLogSizeLimit(kLimit);
  OpenEventLog();
  const WriterPart part{"cli", 30, 30, kLimit, log(), dir.file("release")};
  testsupport::TestProgramChild cli("SharedLogWriter.DISABLED_OfAnotherProgram", kWriterVariable, part.text());
  ASSERT_TRUE(cli.started());
  // While the other program has written its first lines and holds the log
  // open, this one crosses the bound many times.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (dir.read("log.txt").find("cli line 29 ") == std::string::npos && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  writeLines("app", 0, 100);
  // Then both write; once the other program is gone, the next line past the
  // bound moves the shared file aside. Fewer lines follow than a file holds,
  // so every line stays in one of the two files.
  dir.write("release", "");
  writeLines("app", 100, 110);
  EXPECT_EQ(cli.exitStatus(), 0);
  writeLines("app", 110, 115);
  CloseEventLog();

  const std::map<std::string, std::set<int>> found = linesOfEachProgram();
  EXPECT_EQ(found, (std::map<std::string, std::set<int>>{{"app", numbers(115)}, {"cli", numbers(60)}}));
  EXPECT_LE(dir.read("log.txt").size(), kLimit + 2 * 100) << "the bound holds once the log is this program's alone";
}

}  // namespace
