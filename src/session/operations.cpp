// The exchange step, the status check and the simple request/response
// operations, with their log texts.
#include "session/operations.h"

#include <cstdio>

#include "eventlog/event_log.h"
#include "llrp/type_numbers.h"
#include "session/reader_text.h"

namespace {

// Runs the simple reader operations in one pattern: newRequest builds the message,
// exchangeAndCheck sends it through transactRequest, and checkResponseStatus judges the LLRPStatus
// in the answer. A failed exchange or status leaves its reason in latestFailure for the calling
// thread. Success does not clear that record, so lastOperationFailure is meaningful only right
// after a failure on the same thread.
constexpr const char* kNoReasonGiven = "no reason given";

thread_local OperationFailure latestFailure;

void recordFailure(const char* operationName, std::string reason) {
  // transactRequest may be called without a name, and a std::string must not be built from null.
  latestFailure.operation = operationName ? operationName : "";
  latestFailure.reason = std::move(reason);
}

// "M_ParameterError (100): the description", or without the description when
// the reader gave none.
std::string statusWords(const llrp::Element& status) {
  const uint64_t code = status.get("StatusCode");
  // The name comes from the type's own enum table. Without the field or a name for the code, the
  // text falls back to the form "status (100)".
  const int field = status.type().fieldIndex("StatusCode");
  std::string words;
  if (field >= 0) words = std::string(status.type().fields[static_cast<size_t>(field)].enumName(int64_t(code)));
  if (words.empty()) words = "status";
  words += " (" + std::to_string(code) + ")";
  std::string_view description = status.text("ErrorDescription");
  if (!description.empty()) words += ": " + printableReaderText(description);
  return words;
}

// A request of the given type with its message ID, or null when the session
// has no registry (then nothing can be sent either).
std::unique_ptr<llrp::Message> newRequest(const CReaderSession* session, uint16_t messageType,
                                          uint32_t messageId) {
  if (!session || !session->typeRegistry) return nullptr;
  return llrp::Message::create(*session->typeRegistry, messageType, messageId);
}

// Steps 2 to 4 of a simple operation: send, check the status, drop the response.
int exchangeAndCheck(CReaderSession* session, std::unique_ptr<llrp::Message> request, const char* name) {
  // A request that could not be built ends here: nothing is sent and latestFailure keeps its
  // earlier content.
  if (!request) return -1;
  std::unique_ptr<llrp::Message> response = transactRequest(session, *request, name);
  request.reset();
  if (!response) return -1;
  // The status belongs to the response, which therefore has to live until the check is done. Both
  // failure codes, -1 and -2, become -1 for the callers.
  return checkResponseStatus(response->child(llrp::par::LLRPStatus), name) == 0 ? 0 : -1;
}

}  // namespace

// The reference is to the thread's live record, which its next failure overwrites; copy it to keep
// it.
const OperationFailure& lastOperationFailure() { return latestFailure; }

// A missing session or connection takes the same path as a failed exchange: it is logged and
// recorded, and null is returned.
std::unique_ptr<llrp::Message> transactRequest(CReaderSession* session, const llrp::Message& request,
                                               const char* operationName) {
  CReaderConnection* connection = session ? session->connection.get() : nullptr;
  llrp::ErrorDetails error;
  std::unique_ptr<llrp::Message> response = connection ? connection->transact(request, &error) : nullptr;
  if (response) {
    // Any other type is handed back as it is, without comparing it to the expected response;
    // callers notice a wrong one by its missing LLRPStatus.
    if (response->typeNumber() != llrp::msg::ERROR_MESSAGE) return response;
    const llrp::TypeDesc* expected = request.type().response;
    std::printf("ERROR: Received ERROR_MESSAGE instead of %s\n", expected ? expected->name.c_str() : "");
    std::fflush(stdout);
    // An ERROR_MESSAGE can come without a status, and then the recorded reason is just its first
    // half.
    const llrp::Element* status = response->child(llrp::par::LLRPStatus);
    recordFailure(operationName, "the reader answered ERROR_MESSAGE" + (status ? ", " + statusWords(*status) : ""));
    return nullptr;
  }

  const char* what = error.whatText ? error.whatText : kNoReasonGiven;
  LogMessage("ERROR: %s transact failed, %s\r\n", request.name().c_str(), what);
  if (error.refType) LogMessage("ERROR: ... reference type %s\r\n", error.refType->name.c_str());
  if (error.refField) LogMessage("ERROR: ... reference field %s\r\n", error.refField->name.c_str());
  recordFailure(operationName, std::string("no response from the reader (") + what + ")");
  return nullptr;
}

// operationName goes straight into the log formats, so unlike in transactRequest it must not be
// null.
int checkResponseStatus(const llrp::Element* status, const char* operationName) {
  if (!status) {
    LogMessage("ERROR: %s missing LLRP status\r\n", operationName);
    recordFailure(operationName, "the response carries no LLRPStatus");
    return -1;
  }
  if (status->get("StatusCode") == 0) return 0;
  recordFailure(operationName, "the reader answered " + statusWords(*status));
  // The description is the reader's own text, so it is made printable before it reaches the log.
  const std::string description = printableReaderText(status->text("ErrorDescription"));
  if (!description.empty())
    LogMessage("ERROR: %s failed, %s\r\n", operationName, description.c_str());
  else
    LogMessage("ERROR: %s failed, no error description given\r\n", operationName);
  return -2;
}

int resetConfigurationToFactoryDefaults(CReaderSession* session) {
  auto request = newRequest(session, llrp::msg::SET_READER_CONFIG, kResetConfigurationMessageId);
  // A null request skips the field and goes on to exchangeAndCheck, which turns it into -1; the
  // operations below do the same.
  if (request) request->set("ResetToFactoryDefault", 1);
  return exchangeAndCheck(session, std::move(request), "resetConfigurationToFactoryDefaults");
}

int deleteAllROSpecs(CReaderSession* session) {
  auto request = newRequest(session, llrp::msg::DELETE_ROSPEC, kDeleteAllROSpecsMessageId);
  // In LLRP the ID 0 addresses all ROSpecs, not just the one this system installs.
  if (request) request->set("ROSpecID", 0);
  return exchangeAndCheck(session, std::move(request), "deleteAllROSpecs");
}

int deleteAllAccessSpecs(CReaderSession* session) {
  auto request = newRequest(session, llrp::msg::DELETE_ACCESSSPEC, kDeleteAllAccessSpecsMessageId);
  if (request) request->set("AccessSpecID", 0);
  const int result = exchangeAndCheck(session, std::move(request), "deleteAllAccessSpecs");
  // The flag drops only when the reader has confirmed the delete; after a failure a spec may still
  // be there. A result of 0 also proves that session is not null.
  if (result == 0) session->accessSpecsMayRemain = 0;
  return result;
}

// Only asks the reader to close; the session's connection object is not released here.
int closeConnection(CReaderSession* session) {
  return exchangeAndCheck(session, newRequest(session, llrp::msg::CLOSE_CONNECTION, kCloseConnectionMessageId),
                          "closeConnection");
}

int enableROSpec(CReaderSession* session) {
  auto request = newRequest(session, llrp::msg::ENABLE_ROSPEC, kEnableROSpecMessageId);
  if (request) request->set("ROSpecID", kInventoryROSpecId);
  return exchangeAndCheck(session, std::move(request), "enableROSpec");
}

int disableROSpec(CReaderSession* session) {
  auto request = newRequest(session, llrp::msg::DISABLE_ROSPEC, kDisableROSpecMessageId);
  // Disabling addresses all ROSpecs with 0, whereas enableROSpec names the inventory ROSpec alone.
  if (request) request->set("ROSpecID", 0);
  return exchangeAndCheck(session, std::move(request), "disableROSpec");
}

int enableAccessSpec(CReaderSession* session) {
  auto request = newRequest(session, llrp::msg::ENABLE_ACCESSSPEC, kEnableAccessSpecMessageId);
  // The spec with this ID must have been added before, as installAccessSpec does; enabling it is
  // what lets the access run.
  if (request) request->set("AccessSpecID", kTagAccessSpecId);
  return exchangeAndCheck(session, std::move(request), "enableAccessSpec");
}
