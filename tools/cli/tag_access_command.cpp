// `veltrane-cli read` and `write`: one tag memory access the way the tag
// memory dialog performs it (drain, clear results, delete access specs, add,
// enable, start in access mode, wait up to 6000 ms for the first result,
// stop, wait for the worker), then the words read and OK!!! or NG!!!.
#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "session/access_run.h"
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

// The reader steps before the access inventory: false after a failure,
// which is logged and shown as the dialog does.
template <class Request>
bool install(CReaderSession& session, const Request& request) {
  const char* failed = installAccessSpec(session, request);
  if (failed) std::fprintf(stderr, "%sエラー\n", failed);
  return failed == nullptr;
}

bool isInterrupted() { return interrupted; }

// Shows the outcome, then waits for an access inventory whose start the
// worker took to finish its stop steps.
int finish(CReaderSession& session, bool ok, bool started) {
  std::printf("%s\n", ok ? "OK!!!" : "NG!!!");
  std::fflush(stdout);
  if (started) waitForWorkerIdle(session, 1, 0);
  return ok ? 0 : 1;
}

}  // namespace

int runTagRead(CReaderSession& session, const Options& options) {
  TagReadRequest request;
  ParseTagAccessInputs(inputsOf(options), request);
  DrainReceivedMessages(&session);
  session.ClearReadResults();
  if (!install(session, request)) return finish(session, false, false);

  session.accessMode = kTagMemoryRead;
  const bool started = session.StartInventory() == 0;
  std::optional<ReadResult> result = waitForFirstReadResult(session, isInterrupted);
  requestInventoryStop(session);
  if (!result || result->resultCode != 0) return finish(session, false, started);

  std::printf("%s\n", formatReadWords(result->readData).c_str());
  return finish(session, true, started);
}

int runTagWrite(CReaderSession& session, const Options& options) {
  TagWriteRequest request;
  ParseTagAccessInputs(inputsOf(options), request);
  DrainReceivedMessages(&session);
  session.ClearWriteResults();
  if (!install(session, request)) return finish(session, false, false);

  session.accessMode = kTagMemoryWrite;
  const bool started = session.StartInventory() == 0;
  std::optional<WriteResult> result = waitForFirstWriteResult(session, isInterrupted);
  requestInventoryStop(session);
  return finish(session, result && result->resultCode == 0, started);
}

}  // namespace cli
