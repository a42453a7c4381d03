// The log file: "./log.txt" in the current directory (or the file the program
// chose), started afresh at each open with the previous run kept as
// log.txt.1, written only between open and close, whole lines from concurrent
// threads, local time stamps, a bounded size, and paths that are not ours to
// write (links, FIFOs, folders) left alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/temporary_folder.h"
#include "eventlog/event_log.h"
#include "settings/unprivileged_child.h"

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

TEST_F(EventLog, TheLogIsPrivateToItsUser) {
  const mode_t previousMask = ::umask(0);
  OpenEventLog();
  ::umask(previousMask);
  LogMessage("private\r\n");
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("log.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// An old log that cannot be moved aside is emptied: its old text never shows
// after the new lines.
struct OldLogCase {
  const char* name;
  void (*prepare)(const TemporaryFolder& dir);
};

const OldLogCase kOldLogCases[] = {
    // As the user nobody: a read-only folder keeps the file from being moved,
    // but the file itself is still writable.
    {"InAReadOnlyFolder",
     [](const TemporaryFolder& dir) { std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                                           std::filesystem::perms::owner_exec); }},
    // A folder in the way of log.txt.1 stops the move, for root too.
    {"WithAFolderAsLogTxt1",
     [](const TemporaryFolder& dir) {
       std::filesystem::create_directory(dir.file("log.txt.1"));
       dir.write("log.txt.1/kept", "kept");
       testsupport::handOver(dir.file("log.txt.1"));
     }},
};

void PrintTo(const OldLogCase& c, std::ostream* out) { *out << c.name; }

class OldLogThatCannotBeMoved : public EventLog, public ::testing::WithParamInterface<OldLogCase> {};

TEST_P(OldLogThatCannotBeMoved, IsEmptiedBeforeTheNewLines) {
  dir.write("log.txt", std::string(500, 'x'));
  ASSERT_TRUE(testsupport::handOver(dir.file("log.txt")));
  ASSERT_TRUE(testsupport::handOver(dir.path()));
  GetParam().prepare(dir);
  const std::optional<bool> logged = testsupport::runInChild([] {
    OpenEventLog();
    LogMessage("new\r\n");
    CloseEventLog();
    return true;
  });
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  ASSERT_EQ(logged, true);
  EXPECT_EQ(dir.read("log.txt").substr(20), "new\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, OldLogThatCannotBeMoved, ::testing::ValuesIn(kOldLogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Something at the log's path that is not a regular file of ours: the open
// refuses it with a warning, leaves it and what it leads to as they were,
// and the run goes on without a log.
struct NotOurFileCase {
  const char* name;
  void (*prepare)(const TemporaryFolder& dir);
  void (*check)(const TemporaryFolder& dir);
};

const NotOurFileCase kNotOurFiles[] = {
    {"LinkToSomeonesFile",
     [](const TemporaryFolder& dir) {
       dir.write("someones.txt", "precious");
       std::filesystem::create_symlink(dir.file("someones.txt"), dir.file("log.txt"));
     },
     [](const TemporaryFolder& dir) {
       EXPECT_TRUE(std::filesystem::is_symlink(dir.file("log.txt")));
       EXPECT_EQ(dir.read("someones.txt"), "precious");
     }},
    {"LinkToAFileNotThereYet",
     [](const TemporaryFolder& dir) { std::filesystem::create_symlink(dir.file("planted.txt"), dir.file("log.txt")); },
     [](const TemporaryFolder& dir) {
       EXPECT_TRUE(std::filesystem::is_symlink(dir.file("log.txt")));
       EXPECT_FALSE(std::filesystem::exists(dir.file("planted.txt")));
     }},
    {"Fifo", [](const TemporaryFolder& dir) { ASSERT_EQ(::mkfifo(dir.file("log.txt").c_str(), 0600), 0); },
     [](const TemporaryFolder& dir) { EXPECT_TRUE(std::filesystem::is_fifo(dir.file("log.txt"))); }},
    {"Folder",
     [](const TemporaryFolder& dir) {
       std::filesystem::create_directory(dir.file("log.txt"));
       dir.write("log.txt/inside", "inside");
     },
     [](const TemporaryFolder& dir) { EXPECT_EQ(dir.read("log.txt/inside"), "inside"); }},
};

void PrintTo(const NotOurFileCase& c, std::ostream* out) { *out << c.name; }

class NotOurFile : public EventLog, public ::testing::WithParamInterface<NotOurFileCase> {};

TEST_P(NotOurFile, IsRefusedWithAWarningAndLeftAlone) {
  GetParam().prepare(dir);
  ::testing::internal::CaptureStderr();
  OpenEventLog();
  LogMessage("must go nowhere\r\n");
  CloseEventLog();
  const std::string warning = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("log.txt is a symbolic link or not a regular file"), std::string::npos) << warning;
  GetParam().check(dir);
  EXPECT_FALSE(std::filesystem::exists(dir.file("log.txt.1"))) << "not moved aside either";
}

INSTANTIATE_TEST_SUITE_P(Cases, NotOurFile, ::testing::ValuesIn(kNotOurFiles),
                         [](const auto& info) { return std::string(info.param.name); });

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

// Sets TZ for one scope, so that local time is a zone far from UTC.
class TimeZone {
public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    old_ ? ::setenv("TZ", old_->c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

private:
  std::optional<std::string> old_;
};

std::string prefixOf(std::time_t time, bool local) {
  std::tm calendar{};
  local ? localtime_r(&time, &calendar) : gmtime_r(&time, &calendar);
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S ", &calendar);
  return text;
}

TEST_F(EventLog, TimeStampsAreLocalTimeNotUtc) {
  // 13 hours 45 minutes east of UTC: hour, minute and often the day differ.
  const TimeZone farEast("VLT-13:45");
  OpenEventLog();
  const std::time_t before = std::time(nullptr);
  LogMessage("when\r\n");
  const std::time_t after = std::time(nullptr);
  const std::string prefix = dir.read("log.txt").substr(0, 20);
  std::set<std::string> local, utc;
  for (std::time_t t = before; t <= after; ++t) {
    local.insert(prefixOf(t, true));
    utc.insert(prefixOf(t, false));
  }
  EXPECT_TRUE(local.count(prefix)) << prefix << " is not the local time " << *local.begin();
  EXPECT_FALSE(utc.count(prefix)) << prefix << " is UTC";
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
