// `veltrane-cli inventory`: one inventory the way the inventory window runs
// it (clear, drain, start, wait for the worker's answer, stop), then the tag
// list. A start the reader refused or never answered, a stop that did not
// finish, and with N 0 a disable the reader refused or never answered, end
// the command with status 1 and the reason on standard error.
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "cli/commands.h"
#include "cli/tag_list_output.h"
#include "session/stop_protocol.h"

namespace cli {
namespace {

// The worker's enable is one LLRP exchange, which gives up after 6 s.
constexpr int kStartAnswerPolls = 100;
constexpr int kStopPolls = 100;   // 10 s for the worker to finish stopping

void waitForPeriodOrInterrupt(int seconds) {
  constexpr auto kPollStep = std::chrono::milliseconds(100);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!interrupted && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kPollStep);
}

}  // namespace

bool startInventory(CReaderSession& session) {
  if (session.StartInventory() != 0) {
    std::fprintf(stderr, "インベントリ開始エラー\nthe inventory worker is not idle\n");
    return false;
  }
  const StartResult started = waitForStartResult(session, kStartAnswerPolls, [] { return interrupted.load(); });
  if (started.outcome == kStartSucceeded) return true;
  requestInventoryStop(session);
  std::fprintf(stderr, "インベントリ開始エラー\n");
  if (started.outcome == kStartFailed)
    std::fprintf(stderr, "%s: %s\n", started.failure.operation.c_str(), started.failure.reason.c_str());
  else if (interrupted)
    std::fprintf(stderr, "interrupted before the inventory started\n");
  else
    std::fprintf(stderr, "enableROSpec: no answer within %d s\n", kStartAnswerPolls / 10);
  return false;
}

int runInventory(CReaderSession& session, const Options& options) {
  session.ClearTagRecords();
  DrainReceivedMessages(&session);
  if (!startInventory(session)) return 1;
  waitForPeriodOrInterrupt(options.seconds);

  requestInventoryStop(session);
  session.roSpecEnabled = 0;
  const bool stopped = waitForWorkerAtRest(session, kStopPolls);
  printTagList(stdout, session.CopyTagRecords(), options.format);
  if (!stopped) {
    std::fprintf(stderr, "インベントリ停止エラー\nthe inventory did not stop within %d s\n", kStopPolls / 10);
    return 1;
  }
  // The list holds only what came before the loss.
  if (session.linkFailure != 0) {
    std::fprintf(stderr, "the link to the reader was lost during the inventory\n");
    return 1;
  }
  // With N 0 the reader sends its reads only when the ROSpec ends: a disable
  // it refused or never answered leaves them with the reader.
  if (const std::optional<OperationFailure> failure = session.CurrentStopFailure(); failure && session.reportN == 0) {
    std::fprintf(stderr, "インベントリ停止エラー\n%s: %s\nthe reads the reader held were not received\n",
                 failure->operation.c_str(), failure->reason.c_str());
    return 1;
  }
  return 0;
}

}  // namespace cli
