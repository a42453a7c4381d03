// The log file where POSIX file kinds and modes matter: a log private to its
// user, an old log that cannot be moved aside, paths that are not ours to
// write (links, FIFOs, folders) left alone, and local time stamps.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "event_log_fixture.h"
#include "settings/unprivileged_child.h"

namespace {

using eventlogtest::EventLog;

TEST_F(EventLog, TheLogIsPrivateToItsUser) {
  const mode_t previousMask = ::umask(0);
  OpenEventLog();
  ::umask(previousMask);
  LogMessage("private\r\n");
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("log.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// An old log that cannot be moved aside keeps its lines: the new ones follow
// them, and nothing in the way of the move is touched.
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

TEST_P(OldLogThatCannotBeMoved, KeepsItsLinesWithTheNewOnesAfterThem) {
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
  const std::string text = dir.read("log.txt");
  ASSERT_EQ(text.size(), 500u + 20u + 5u) << text;
  EXPECT_EQ(text.substr(0, 500), std::string(500, 'x'));
  EXPECT_EQ(text.substr(520), "new\r\n");
  if (std::filesystem::is_directory(dir.file("log.txt.1"))) {
    EXPECT_EQ(dir.read("log.txt.1/kept"), "kept");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OldLogThatCannotBeMoved, ::testing::ValuesIn(kOldLogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// At the size bound the full log is moved to log.txt.1, but no new file can
// be opened (the process has no descriptor left): the moved lines stay in
// log.txt.1, whole, and nothing empties it at the next lines.
TEST_F(EventLog, AFullLogMovedAsideWithoutANewFileKeepsItsLines) {
  ASSERT_TRUE(testsupport::handOver(dir.path()));
  const std::optional<bool> logged = testsupport::runInChild([] {
    eventlog::setLogSizeLimit(1000);
    OpenEventLog();
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    const struct rlimit noMoreFiles {rlim_t(lowestFree), rlim_t(lowestFree)};
    if (::setrlimit(RLIMIT_NOFILE, &noMoreFiles) != 0) return false;
    for (int i = 1; i <= 60; ++i) LogMessage("line %03d of my run\r\n", i);  // 40 bytes each
    CloseEventLog();
    return true;
  });
  ASSERT_EQ(logged, true);
  const std::string older = dir.read("log.txt.1");
  ASSERT_EQ(older.size(), 26u * 40u) << older;
  for (int i = 1; i <= 26; ++i) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "line %03d of my run\r\n", i);
    EXPECT_EQ(older.substr((i - 1) * 40 + 20, 20), expected);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("log.txt")));
}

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

}  // namespace
