// The event log tests' fixture: each test runs in a temporary folder of its
// own as the current directory, and reads the log back line by line.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/temporary_folder.h"
#include "eventlog/event_log.h"

namespace eventlogtest {

inline const std::regex kPrefix(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");

// The lines of the log, split at "\r\n"; the last element is what follows the
// last line ending (empty for a well-formed log).
inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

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

}  // namespace eventlogtest
