// Runs the event log in a temporary current directory for one test and
// gives back the texts logged so far, without their time prefixes.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/temporary_folder.h"
#include "eventlog/event_log.h"

class EventLogInFolder {
public:
  EventLogInFolder() {
    char previous[4096];
    if (::getcwd(previous, sizeof previous)) previous_ = previous;
    if (::chdir(folder_.path().c_str()) == 0) OpenEventLog();
  }
  ~EventLogInFolder() {
    CloseEventLog();
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) previous_.clear();
  }
  EventLogInFolder(const EventLogInFolder&) = delete;
  EventLogInFolder& operator=(const EventLogInFolder&) = delete;

  const TemporaryFolder& folder() const { return folder_; }

  // Each line's text after the 20-character "YYYY/MM/DD hh:mm:ss " prefix,
  // with its "\r\n".
  std::vector<std::string> texts() const {
    static constexpr size_t kPrefixLength = 20;
    const std::string log = folder_.read("log.txt");
    std::vector<std::string> texts;
    for (size_t begin = 0; begin < log.size();) {
      const size_t end = log.find("\r\n", begin);
      const size_t next = end == std::string::npos ? log.size() : end + 2;
      texts.push_back(log.substr(std::min(begin + kPrefixLength, next), next - std::min(begin + kPrefixLength, next)));
      begin = next;
    }
    return texts;
  }

private:
  TemporaryFolder folder_;
  std::string previous_;
};
