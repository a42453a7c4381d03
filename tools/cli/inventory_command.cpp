// `veltrane-cli inventory`: one inventory the way the inventory window runs
// it (clear, drain, start, wait for the worker, stop), then the tag list.
#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/commands.h"
#include "cli/tag_list_output.h"
#include "session/stop_protocol.h"

namespace cli {
namespace {

constexpr int kStartPolls = 20;   // 2 s for the worker to leave its idle state
constexpr int kStopPolls = 100;   // 10 s for the worker to finish stopping

// An inventory is running while workerIdle is not 1: it is 0 from the
// session's creation until the first stop, so the first start succeeds at
// once, and afterwards it turns 0 when the worker has enabled the ROSpec.
bool waitForStart(CReaderSession& session) {
  constexpr auto kPollStep = std::chrono::milliseconds(100);
  for (int polls = 0; session.workerIdle == 1; ++polls) {
    if (polls >= kStartPolls) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

void waitForPeriodOrInterrupt(int seconds) {
  constexpr auto kPollStep = std::chrono::milliseconds(100);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!interrupted && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kPollStep);
}

}  // namespace

int runInventory(CReaderSession& session, const Options& options) {
  session.ClearTagRecords();
  DrainReceivedMessages(&session);
  session.StartInventory();
  if (!waitForStart(session)) {
    std::fprintf(stderr, "インベントリ開始エラー\n");
    return 1;
  }
  waitForPeriodOrInterrupt(options.seconds);

  requestInventoryStop(session);
  session.roSpecEnabled = 0;
  if (!waitForWorkerIdle(session, 1, kStopPolls)) std::fprintf(stderr, "インベントリ停止エラー\n");
  printTagList(stdout, session.CopyTagRecords(), options.format);
  return 0;
}

}  // namespace cli
