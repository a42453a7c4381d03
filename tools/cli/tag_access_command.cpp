// `veltrane-cli read` and `write`: one tag memory access the way the tag
// memory dialog performs it (drain, clear results, delete access specs, add,
// enable, start in access mode, wait up to 6000 ms for the first result,
// stop, wait for the worker), then the words read and OK!!! or NG!!!.
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "eventlog/event_log.h"
#include "session/access_spec.h"
#include "session/operations.h"

namespace cli {
namespace {

constexpr auto kResultWait = std::chrono::milliseconds(6000);
constexpr auto kPollStep = std::chrono::milliseconds(100);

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

// The first entry of a result list, waiting up to 6000 ms for one.
template <class Result>
std::optional<Result> waitForFirstResult(CReaderSession& session, const std::vector<Result>& results) {
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start <= kResultWait && !interrupted) {
    {
      std::lock_guard<std::mutex> hold(session.tagListLock);
      if (!results.empty()) return results.front();
    }
    std::this_thread::sleep_for(kPollStep);
  }
  return std::nullopt;
}

// The reader steps before the access inventory: false after a failure, which
// is logged and shown as the dialog does.
bool installAccessSpec(CReaderSession& session, const std::function<int()>& add, const char* addName) {
  auto fail = [](const char* name) {
    LogMessage("%s error\r\n", name);
    std::fprintf(stderr, "%sエラー\n", name);
    return false;
  };
  if (deleteAllAccessSpecs(&session) != 0) return fail("deleteAllAccessSpecs");
  if (add() != 0) return fail(addName);
  if (enableAccessSpec(&session) != 0) return fail("enableAccessSpec");
  return true;
}

// Shows the outcome, then waits for a started access inventory to finish
// its stop steps.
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
  if (!installAccessSpec(session, [&] { return addReadAccessSpec(&session, request); }, "addReadAccessSpec"))
    return finish(session, false, false);

  session.accessMode = kTagMemoryRead;
  session.StartInventory();
  std::optional<ReadResult> result = waitForFirstResult(session, session.readResults);
  requestStop(session, false);
  if (!result || result->resultCode != 0) return finish(session, false, true);

  std::string words;
  for (uint16_t word : result->readData) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X ", word);
    words += text;
  }
  std::printf("%s\n", words.c_str());
  return finish(session, true, true);
}

int runTagWrite(CReaderSession& session, const Options& options) {
  TagWriteRequest request;
  ParseTagAccessInputs(inputsOf(options), request);
  DrainReceivedMessages(&session);
  session.ClearWriteResults();
  if (!installAccessSpec(session, [&] { return addWriteAccessSpec(&session, request); }, "addWriteAccessSpec"))
    return finish(session, false, false);

  session.accessMode = kTagMemoryWrite;
  session.StartInventory();
  std::optional<WriteResult> result = waitForFirstResult(session, session.writeResults);
  requestStop(session, false);
  return finish(session, result && result->resultCode == 0, true);
}

}  // namespace cli
