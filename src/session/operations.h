// The LLRP operations of the session: the one exchange step, the one status
// check, and the request/response operations, each with its fixed message ID.
// Each takes the session first and returns 0 for success, -1 for failure.
#pragma once

#include <cstdint>
#include <memory>

#include "llrp/element.h"
#include "session/records.h"
#include "session/session.h"

// Message IDs, fixed per operation (three operations share 202).
inline constexpr uint32_t kResetConfigurationMessageId = 101;
inline constexpr uint32_t kDeleteAllROSpecsMessageId = 102;
inline constexpr uint32_t kDeleteAllAccessSpecsMessageId = 103;
inline constexpr uint32_t kCloseConnectionMessageId = 12;
inline constexpr uint32_t kGetReaderConfigMessageId = 83;
inline constexpr uint32_t kGetReaderCapabilitiesMessageId = 84;
inline constexpr uint32_t kEnableROSpecMessageId = 202;
inline constexpr uint32_t kDisableROSpecMessageId = 202;
inline constexpr uint32_t kEnableAccessSpecMessageId = 212;
inline constexpr uint32_t kGetROSpecsMessageId = 202;
inline constexpr uint32_t kAddROSpecMessageId = 201;
inline constexpr uint32_t kAddAccessSpecMessageId = 220;

// The ROSpec and AccessSpec this system installs.
inline constexpr uint32_t kInventoryROSpecId = 1;
inline constexpr uint32_t kTagAccessSpecId = 1;

// Sends the request and returns its response, or null (an ERROR_MESSAGE in
// its place goes to standard output; a failed exchange to the event log).
// operationName names the failure in lastOperationFailure().
std::unique_ptr<llrp::Message> transactRequest(CReaderSession* session, const llrp::Message& request,
                                               const char* operationName = nullptr);
// 0 for Success, -1 without a status, -2 for any other status code.
int checkResponseStatus(const llrp::Element* status, const char* operationName);

// Why the calling thread's latest failed LLRP operation failed ("the reader
// answered M_ParameterError (100): ..."). Each thread keeps its own, so the
// worker's failures never mix with the window's.
const OperationFailure& lastOperationFailure();

int resetConfigurationToFactoryDefaults(CReaderSession* session);
int deleteAllROSpecs(CReaderSession* session);
int deleteAllAccessSpecs(CReaderSession* session);
int closeConnection(CReaderSession* session);
int enableROSpec(CReaderSession* session);
int disableROSpec(CReaderSession* session);
int enableAccessSpec(CReaderSession* session);
// Appends the reader's antenna entries to readerConfig and takes its
// transmit powers and channel into antennaSettings.
int getReaderConfig(CReaderSession* session);
// Asks the reader for all its capabilities and fills the caller's record.
int getReaderCapabilities(CReaderSession* session, ReaderCapabilities& capabilities);
// Fills the caller's record from the ROSpecs the reader holds.
int getROSpec(CReaderSession* session, AntennaSettings& settings);
// Installs the inventory ROSpec 1, disabled, built from the session.
int addROSpec(CReaderSession* session);

// Builds the ADD_ROSPEC request that addROSpec sends.
std::unique_ptr<llrp::Message> buildAddROSpec(const CReaderSession& session);
