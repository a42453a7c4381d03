// Installing the access spec, the wait for the first result and the words
// read as text.
#include "session/access_run.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "eventlog/event_log.h"
#include "session/operations.h"
#include "session/stop_protocol.h"

namespace {

// Puts a read or write request on the reader, waits for its first result and cleans up afterwards.
// A run goes through installAccessSpec, the matching wait and then finishAccessRun. They share the
// session: the wait polls its result list under tagListLock, and finishAccessRun resets its access
// mode once the worker is at rest.
constexpr auto kResultPollStep = std::chrono::milliseconds(100);

// Clears, adds and enables in that order and stops at the first step that fails. Returns that
// step's name, or null on success.
template <class Request>
const char* install(CReaderSession& session, const Request& request, int (*add)(CReaderSession*, const Request&),
                    const char* addName) {
  const char* failed = nullptr;
  if (deleteAllAccessSpecs(&session) != 0)
    failed = "deleteAllAccessSpecs";
  else if (add(&session, request) != 0)
    failed = addName;
  else if (enableAccessSpec(&session) != 0)
    failed = "enableAccessSpec";
  if (failed) LogMessage("%s error\r\n", failed);
  return failed;
}

template <class Result>
std::optional<Result> waitForFirst(CReaderSession& session, const std::vector<Result>& results,
                                   const std::function<bool()>& cancelled) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start <= std::chrono::milliseconds(kAccessResultWaitMs)) {
    // A cancel ends like a timeout: both give nullopt.
    if (cancelled && cancelled()) break;
    {
      // The block drops the lock before the sleep, so results can be added between polls.
      std::lock_guard<std::mutex> hold(session.tagListLock);
      if (!results.empty()) return results.front();
    }
    std::this_thread::sleep_for(kResultPollStep);
  }
  return std::nullopt;
}

}  // namespace

const char* installAccessSpec(CReaderSession& session, const TagReadRequest& request) {
  return install(session, request, &addReadAccessSpec, "addReadAccessSpec");
}

const char* installAccessSpec(CReaderSession& session, const TagWriteRequest& request) {
  return install(session, request, &addWriteAccessSpec, "addWriteAccessSpec");
}

std::optional<ReadResult> waitForFirstReadResult(CReaderSession& session, const std::function<bool()>& cancelled) {
  return waitForFirst(session, session.readResults, cancelled);
}

std::optional<WriteResult> waitForFirstWriteResult(CReaderSession& session,
                                                   const std::function<bool()>& cancelled) {
  return waitForFirst(session, session.writeResults, cancelled);
}

AccessRunEnd finishAccessRun(CReaderSession& session) {
  // A busy worker leaves specs and access mode untouched.
  if (!waitForWorkerAtRest(session, kAccessRunEndPolls)) return AccessRunEnd::kWorkerBusy;
  // The worker deletes them in its stop steps and after a failed enable; this
  // covers the runs it never took up, and a delete of its that failed.
  if (session.accessSpecsMayRemain != 0 && deleteAllAccessSpecs(&session) != 0)
    LogMessage("deleteAllAccessSpecs error\r\n");
  // The mode is reset even when a delete failed; the return value tells of specs left.
  session.accessMode = kPlainInventory;
  return session.accessSpecsMayRemain != 0 ? AccessRunEnd::kAccessSpecsLeft : AccessRunEnd::kClean;
}

std::string formatReadWords(const std::vector<uint16_t>& words) {
  std::string text;
  for (uint16_t word : words) {
    // Four hex digits, a space and the terminator take 6 of the 8 bytes. The words 0x30 and 0xAB
    // give "0030 00AB ", trailing space included.
    char formatted[8];
    std::snprintf(formatted, sizeof formatted, "%04X ", word);
    text += formatted;
  }
  return text;
}
