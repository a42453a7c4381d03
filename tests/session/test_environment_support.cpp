// Test helpers: event log capture, temporary settings file, session holder.
#include "test_environment.h"

#include <thread>

#include "eventlog/event_log.h"
#include "settings/profile.h"

namespace testenv {

// Sets up process-wide state for a test and puts it back afterwards: the current directory with
// its event log, the settings path and the single session instance. The remaining helpers deal
// with the session's worker thread, by polling a condition, by acting on a timed thread, or by
// reading and changing inventoryState under stateLock.
EventLogCapture::EventLogCapture() : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(folder_.path());
  OpenEventLog();
}

EventLogCapture::~EventLogCapture() {
  // Closed and left before folder_ is destroyed, which happens after this body.
  CloseEventLog();
  std::filesystem::current_path(previous_);
}

std::vector<std::string> EventLogCapture::lines() const {
  constexpr size_t kPrefixLength = 20;
  std::string text = folder_.read("log.txt");
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // A last line without "\r\n" runs to the end of the text. For "ab\r\n" the end is 2 + 2 = 4,
    // where the next line starts.
    end = end == std::string::npos ? text.size() : end + 2;
    std::string line = text.substr(start, end - start);
    lines.push_back(line.size() >= kPrefixLength ? line.substr(kPrefixLength) : line);
    start = end;
  }
  return lines;
}

// Matches whole lines, "\r\n" included, and reads the file anew on each call, so it can be polled.
bool EventLogCapture::contains(const std::string& line) const {
  for (const std::string& logged : lines())
    if (logged == line) return true;
  return false;
}

TemporarySettingsFile::TemporarySettingsFile() : path_(folder_.file("Veltrane.ini")) {
  settings::setSettingsFilePath(path_);
}

TemporarySettingsFile::~TemporarySettingsFile() { settings::setSettingsFilePath(""); }

void TemporarySettingsFile::write(const std::string& content) { folder_.write("Veltrane.ini", content); }

SessionHolder::SessionHolder() : session_(CReaderSession::GetInstance()) {}

SessionHolder::SessionHolder(const SessionParts& parts) : session_(CReaderSession::GetInstance(parts)) {}

SessionHolder::~SessionHolder() {
  // After destroy() the pointer is stale and must not be touched.
  if (destroyed_) return;
  setInventoryState(*session_, kNoWorker);
  CReaderSession::DestroyInstance();
}

void SessionHolder::destroy() {
  destroyed_ = true;
  CReaderSession::DestroyInstance();
}

// thread_ is the last member declared, so the lock, the condition variable and the flag exist
// before the thread uses them.
Schedule::Schedule(std::chrono::milliseconds after, std::function<bool()> action, std::chrono::milliseconds every)
    : thread_([this, after, every, action = std::move(action)] {
        std::unique_lock<std::mutex> hold(lock_);
        if (stopped_.wait_for(hold, after, [this] { return stop_; })) return;
        for (;;) {
          // The action runs unlocked, so stop() can set the flag meanwhile; its join then waits
          // for the action to return.
          hold.unlock();
          const bool again = action() && every > std::chrono::milliseconds::zero();
          hold.lock();
          if (!again || stopped_.wait_for(hold, every, [this] { return stop_; })) return;
        }
      }) {}

Schedule::~Schedule() { stop(); }

// May be called twice, as the destructor does after an explicit stop, but not from within the
// action, which would join its own thread.
void Schedule::stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  stopped_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tried at least once, even with a timeout of zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int32_t inventoryStateOf(CReaderSession& session) {
  std::lock_guard<std::mutex> hold(session.stateLock);
  return session.inventoryState;
}

void setInventoryState(CReaderSession& session, int32_t state) {
  std::lock_guard<std::mutex> hold(session.stateLock);
  session.inventoryState = state;
}

void requestStop(CReaderSession& session) {
  std::lock_guard<std::mutex> hold(session.stateLock);
  // Check and change share one hold of the lock; other states, such as kNoWorker, stay as they
  // are.
  if (session.inventoryState == kStartRequested || session.inventoryState == kRunning) session.inventoryState = kIdle;
}

}  // namespace testenv
