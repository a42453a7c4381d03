// A console program's end on Windows when its console closes, the user logs
// off or the machine shuts down (Windows ends the process when the console
// control handler returns, which no Wine console can be made to send): the
// handler's wait holds it until the main thread has ended, and no longer
// than the bound, which stays under the 5 s Windows gives.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "console/console_close_windows.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(ConsoleClose, OnlyCloseLogoffAndShutdownEndTheProcessWhenTheHandlerReturns) {
  const struct {
    DWORD event;
    bool ends;
  } cases[] = {{CTRL_C_EVENT, false},
               {CTRL_BREAK_EVENT, false},
               {CTRL_CLOSE_EVENT, true},
               {CTRL_LOGOFF_EVENT, true},
               {CTRL_SHUTDOWN_EVENT, true}};
  for (const auto& c : cases) EXPECT_EQ(console::endsTheProcess(c.event), c.ends) << c.event;
  EXPECT_LT(console::kTeardownBoundMs, 5000u);
}

// A main thread that tears down for a while once the stop is set.
class MainThread {
public:
  explicit MainThread(bool endsAfterTeardown) {
    thread_ = std::thread([this, endsAfterTeardown] {
      handle_ = console::currentThreadHandle();
      ::SetEvent(started_);
      ::WaitForSingleObject(stop_, INFINITE);
      ::Sleep(300);  // the session's closing messages
      tornDown_ = true;
      if (!endsAfterTeardown) ::WaitForSingleObject(release_, INFINITE);
    });
    ::WaitForSingleObject(started_, INFINITE);
  }
  ~MainThread() {
    ::SetEvent(stop_);
    ::SetEvent(release_);
    thread_.join();
    ::CloseHandle(handle_);
    for (const HANDLE event : {started_, stop_, release_}) ::CloseHandle(event);
  }
  HANDLE handle() const { return handle_; }
  void stop() { ::SetEvent(stop_); }
  bool tornDown() const { return tornDown_; }

private:
  HANDLE started_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE handle_ = nullptr;
  std::atomic<bool> tornDown_{false};
  std::thread thread_;
};

TEST(ConsoleClose, TheHandlerWaitsUntilTheMainThreadHasEnded) {
  MainThread main(true);
  ASSERT_NE(main.handle(), nullptr);
  main.stop();
  const auto start = Clock::now();
  console::awaitTeardown(main.handle());
  EXPECT_TRUE(main.tornDown());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(console::kTeardownBoundMs));
}

TEST(ConsoleClose, TheWaitEndsAtItsBoundWhenTheMainThreadDoesNotEnd) {
  MainThread main(false);
  main.stop();
  const auto start = Clock::now();
  console::awaitTeardown(main.handle(), 600);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(590));
  EXPECT_LT(waited, std::chrono::milliseconds(console::kTeardownBoundMs));
}

}  // namespace
