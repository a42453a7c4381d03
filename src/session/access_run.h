// The steps of one tag memory access that the tag memory dialog and
// veltrane-cli share: installing the AccessSpec (delete all, add, enable),
// waiting for the first result of the access inventory, and the words read
// as text. The caller drives the rest (drain, clear, start, stop) and shows
// the outcome its own way.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/accessspec.h"
#include "session/records.h"
#include "session/session.h"

// deleteAllAccessSpecs, then the add of the request, then enableAccessSpec,
// stopping at the first failure. Returns null when all three succeeded;
// otherwise logs "<operation> error\r\n" and returns the operation's name
// ("deleteAllAccessSpecs", "addReadAccessSpec" or "addWriteAccessSpec",
// "enableAccessSpec").
const char* installAccessSpec(CReaderSession& session, const TagReadRequest& request);
const char* installAccessSpec(CReaderSession& session, const TagWriteRequest& request);

// How long an access run waits for its first result.
inline constexpr int kAccessResultWaitMs = 6000;
// How long the end of an access run waits for the worker to finish its stop
// steps: as long as a window's stop.
inline constexpr int kAccessRunEndPolls = 100;

// How an access run ended, as far as the reader's AccessSpecs go.
enum class AccessRunEnd {
  kClean,             // no AccessSpec of the run is left, accessMode is 0
  kAccessSpecsLeft,   // deleting them failed: the reader may still hold one
  kWorkerBusy,        // the worker did not come to rest within the wait
};

// Ends an access run however it went (an install that failed half-way, a
// start the worker refused or could not enable, a run that stopped): waits up
// to kAccessRunEndPolls for the worker to come to rest, then deletes every
// AccessSpec the run may have left on the reader and sets accessMode to 0.
// The next plain inventory must never perform a stale access on the tags.
AccessRunEnd finishAccessRun(CReaderSession& session);

// Waits up to 6000 ms for readResults (or writeResults) to hold an entry,
// looking under tagListLock every 100 ms, and returns a copy of the first
// one; none when the time passed, or when cancelled() says so.
std::optional<ReadResult> waitForFirstReadResult(CReaderSession& session,
                                                 const std::function<bool()>& cancelled = {});
std::optional<WriteResult> waitForFirstWriteResult(CReaderSession& session,
                                                   const std::function<bool()>& cancelled = {});

// Each word as "%04X " (four upper-case hexadecimal digits and a blank).
std::string formatReadWords(const std::vector<uint16_t>& words);
