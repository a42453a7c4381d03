// `veltrane-cli read` and `write`: one tag memory access the way the tag
// memory dialog performs it (drain, clear results, delete access specs, add,
// enable, start in access mode, wait up to 6000 ms for the first result,
// stop, wait for the worker), then the words read and OK!!! or NG!!!. Every
// failure says on standard error which step failed and why, and ends the
// command with status 1; the AccessSpec of the run is never left behind.
#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "session/access_run.h"
#include "session/operations.h"
#include "session/stop_protocol.h"

namespace cli {
namespace {

TagAccessInputs inputsOf(const Options& options) {
  TagAccessInputs inputs;
  inputs.epcText = options.epc;
  inputs.passwordText = options.password;
  inputs.memoryBank = options.memoryBank;
  inputs.wordPointerText = options.pointer;
  inputs.wordCountText = options.count;
  inputs.dataText = options.data;
  return inputs;
}

void printOperationFailure(const char* operation) {
  std::fprintf(stderr, "%sエラー\n%s: %s\n", operation, operation, lastOperationFailure().reason.c_str());
}

// The reader steps before the access inventory: false after a failure,
// which is logged and shown as the dialog does.
template <class Request>
bool install(CReaderSession& session, const Request& request) {
  const char* failed = installAccessSpec(session, request);
  if (failed) printOperationFailure(failed);
  return failed == nullptr;
}

// The first result of the access inventory, or none (the reason is on
// standard error). The stop is requested in every case.
template <class Result>
std::optional<Result> runAccessInventory(CReaderSession& session, int32_t mode,
                                         std::optional<Result> (*waitForFirst)(CReaderSession&,
                                                                               const std::function<bool()>&)) {
  session.accessMode = mode;
  if (!startInventory(session)) return std::nullopt;
  std::optional<Result> result = waitForFirst(session, [] { return interrupted.load(); });
  requestInventoryStop(session);
  if (!result && session.linkFailure != 0)
    std::fprintf(stderr, "the link to the reader was lost during the access\n");
  else if (!result && interrupted)
    std::fprintf(stderr, "interrupted before the tag answered\n");
  else if (!result)
    std::fprintf(stderr, "no tag answered within %d ms\n", kAccessResultWaitMs);
  else if (result->resultCode != 0)
    std::fprintf(stderr, "the tag access failed with result %d\n", static_cast<int>(result->resultCode));
  return result;
}

// Shows the outcome, then ends the run: the worker's stop steps, and no
// AccessSpec left on the reader.
int finish(CReaderSession& session, bool ok) {
  std::printf("%s\n", ok ? "OK!!!" : "NG!!!");
  std::fflush(stdout);
  switch (finishAccessRun(session)) {
    case AccessRunEnd::kClean:
      break;
    case AccessRunEnd::kAccessSpecsLeft:
      printOperationFailure("deleteAllAccessSpecs");
      return 1;
    case AccessRunEnd::kWorkerBusy:
      std::fprintf(stderr, "インベントリ停止エラー\nthe access inventory did not stop within %d s\n",
                   kAccessRunEndPolls / 10);
      return 1;
  }
  return ok ? 0 : 1;
}

}  // namespace

int runTagRead(CReaderSession& session, const Options& options) {
  TagReadRequest request;
  ParseTagAccessInputs(inputsOf(options), request);
  DrainReceivedMessages(&session);
  session.ClearReadResults();
  if (!install(session, request)) return finish(session, false);

  std::optional<ReadResult> result = runAccessInventory(session, kTagMemoryRead, &waitForFirstReadResult);
  const bool ok = result && result->resultCode == 0;
  if (ok) std::printf("%s\n", formatReadWords(result->readData).c_str());
  return finish(session, ok);
}

int runTagWrite(CReaderSession& session, const Options& options) {
  TagWriteRequest request;
  ParseTagAccessInputs(inputsOf(options), request);
  DrainReceivedMessages(&session);
  session.ClearWriteResults();
  if (!install(session, request)) return finish(session, false);

  std::optional<WriteResult> result = runAccessInventory(session, kTagMemoryWrite, &waitForFirstWriteResult);
  return finish(session, result && result->resultCode == 0);
}

}  // namespace cli
