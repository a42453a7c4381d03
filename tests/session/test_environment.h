// Test helpers for the session tests: the event log in a temporary current
// directory, a temporary settings file, and a session taken and destroyed
// per test.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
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

// Polls the condition every 10 ms until it holds or the time is up.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

int32_t inventoryStateOf(CReaderSession& session);
void setInventoryState(CReaderSession& session, int32_t state);
// The stop a window performs: 2 or 3 becomes 1.
void requestStop(CReaderSession& session);

}  // namespace testenv
