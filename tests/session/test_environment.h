// Test helpers for the session tests: the event log in a temporary current
// directory, a temporary settings file, a session taken and destroyed per
// test, and a reader's actions at times of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/temporary_folder.h"
#include "session/session.h"

namespace testenv {

// Makes a fresh temporary directory the current one and opens the event log
// there; closes it and goes back on destruction.
class EventLogCapture {
public:
  EventLogCapture();
  ~EventLogCapture();
  // The log's lines without their 20-character time prefix, each with its "\r\n".
  std::vector<std::string> lines() const;
  bool contains(const std::string& line) const;

private:
  std::filesystem::path previous_;
  TemporaryFolder folder_;
};

// Points the settings file at a temporary path (absent until written).
class TemporarySettingsFile {
public:
  TemporarySettingsFile();
  ~TemporarySettingsFile();
  void write(const std::string& content);
  const std::string& path() const { return path_; }

private:
  TemporaryFolder folder_;
  std::string path_;
};

// A fresh session, destroyed at the end of the test.
class SessionHolder {
public:
  SessionHolder();
  // A fresh session made of these parts.
  explicit SessionHolder(const SessionParts& parts);
  ~SessionHolder();
  CReaderSession& operator*() const { return *session_; }
  CReaderSession* operator->() const { return session_; }
  CReaderSession* get() const { return session_; }
  // Destroys the session now, leaving its inventoryState as it is.
  void destroy();

private:
  CReaderSession* session_;
  bool destroyed_ = false;
};

// Runs an action on a thread of its own, first after `after` and then every
// `every` (when given), until the action returns false or the schedule is
// stopped. Stopping, and the destruction, cut a pending wait short.
class Schedule {
public:
  Schedule(std::chrono::milliseconds after, std::function<bool()> action,
           std::chrono::milliseconds every = std::chrono::milliseconds::zero());
  ~Schedule();
  Schedule(const Schedule&) = delete;
  Schedule& operator=(const Schedule&) = delete;
  void stop();

private:
  std::mutex lock_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};

// Polls the condition every 10 ms until it holds or the time is up.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

int32_t inventoryStateOf(CReaderSession& session);
void setInventoryState(CReaderSession& session, int32_t state);
// The stop a window performs: 2 or 3 becomes 1.
void requestStop(CReaderSession& session);

}  // namespace testenv
