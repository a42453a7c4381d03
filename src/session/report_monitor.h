// Report monitoring on the worker thread: takes messages from the reader
// until one RO_ACCESS_REPORT has been handled, logs reader events, and turns
// each TagReportData into a merged tag record or an access result.
#pragma once

#include <string>

#include "llrp/element.h"
#include "session/session.h"

// The longest EPC text: 102 bytes give 254 characters; longer EPCs are
// shown by their first 102 bytes so the text stays within 255 characters.
inline constexpr size_t kMaxEpcTextBytes = 102;
inline constexpr const char* kMissingEpcText = "---missing-epc-data---";
inline constexpr const char* kUnknownEpcTypeText = "---unknown-epc-data-type---";

// 0 after one RO_ACCESS_REPORT; -2 when the receive failed or timed out, no
// link is open, or an ERROR_MESSAGE came.
int awaitAndPrintReport(CReaderSession* session);

// The EPC of a TagReportData as upper-case hexadecimal in groups of four
// digits, or one of the two fixed texts.
std::string epcTextOf(const llrp::Element& tagReportData);

// Answers a KEEPALIVE with its message ID: a reader that asked for
// acknowledgements waits for each one. A send that finds the link lost notes
// it in linkFailure.
void acknowledgeKeepalive(CReaderSession& session, const llrp::Message& keepalive);

// The tag data step for one TagReportData, by the session's accessMode.
void handleTagReportData(CReaderSession* session, const llrp::Element& tagReportData);
