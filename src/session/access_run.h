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

// Waits up to 6000 ms for readResults (or writeResults) to hold an entry,
// looking under tagListLock every 100 ms, and returns a copy of the first
// one; none when the time passed, or when cancelled() says so.
std::optional<ReadResult> waitForFirstReadResult(CReaderSession& session,
                                                 const std::function<bool()>& cancelled = {});
std::optional<WriteResult> waitForFirstWriteResult(CReaderSession& session,
                                                   const std::function<bool()>& cancelled = {});

// Each word as "%04X " (four upper-case hexadecimal digits and a blank).
std::string formatReadWords(const std::vector<uint16_t>& words);
