// The exchange step, the status check and the simple request/response
// operations, with their log texts.
#include "session/operations.h"

#include <cstdio>

#include "eventlog/event_log.h"
#include "llrp/type_numbers.h"

namespace {

constexpr const char* kNoReasonGiven = "no reason given";

// A request of the given type with its message ID, or null when the session
// has no registry (then nothing can be sent either).
std::unique_ptr<llrp::Message> newRequest(const CReaderSession* session, uint16_t messageType,
                                          uint32_t messageId) {
  if (!session || !session->typeRegistry) return nullptr;
  return llrp::Message::create(*session->typeRegistry, messageType, messageId);
}

// Steps 2 to 4 of a simple operation: send, check the status, drop the response.
int exchangeAndCheck(CReaderSession* session, std::unique_ptr<llrp::Message> request, const char* name) {
  if (!request) return -1;
  std::unique_ptr<llrp::Message> response = transactRequest(session, *request);
  request.reset();
  if (!response) return -1;
  return checkResponseStatus(response->child(llrp::par::LLRPStatus), name) == 0 ? 0 : -1;
}

}  // namespace

std::unique_ptr<llrp::Message> transactRequest(CReaderSession* session, const llrp::Message& request) {
  CReaderConnection* connection = session ? session->connection.get() : nullptr;
  std::unique_ptr<llrp::Message> response = connection ? connection->transact(request) : nullptr;
  if (response) {
    if (response->typeNumber() != llrp::msg::ERROR_MESSAGE) return response;
    const llrp::TypeDesc* expected = request.type().response;
    std::printf("ERROR: Received ERROR_MESSAGE instead of %s\n", expected ? expected->name.c_str() : "");
    std::fflush(stdout);
    return nullptr;
  }

  const llrp::ErrorDetails* error = connection ? connection->transactError() : nullptr;
  const char* what = (error && error->whatText) ? error->whatText : kNoReasonGiven;
  LogMessage("ERROR: %s transact failed, %s\r\n", request.name().c_str(), what);
  if (error && error->refType) LogMessage("ERROR: ... reference type %s\r\n", error->refType->name.c_str());
  if (error && error->refField) LogMessage("ERROR: ... reference field %s\r\n", error->refField->name.c_str());
  return nullptr;
}

int checkResponseStatus(const llrp::Element* status, const char* operationName) {
  if (!status) {
    LogMessage("ERROR: %s missing LLRP status\r\n", operationName);
    return -1;
  }
  if (status->get("StatusCode") == 0) return 0;
  std::string_view description = status->text("ErrorDescription");
  if (!description.empty())
    LogMessage("ERROR: %s failed, %.*s\r\n", operationName, static_cast<int>(description.size()),
               description.data());
  else
    LogMessage("ERROR: %s failed, no error description given\r\n", operationName);
  return -2;
}

int resetConfigurationToFactoryDefaults(CReaderSession* session) {
  auto request = newRequest(session, llrp::msg::SET_READER_CONFIG, kResetConfigurationMessageId);
  if (request) request->set("ResetToFactoryDefault", 1);
  return exchangeAndCheck(session, std::move(request), "resetConfigurationToFactoryDefaults");
}

int deleteAllROSpecs(CReaderSession* session) {
  auto request = newRequest(session, llrp::msg::DELETE_ROSPEC, kDeleteAllROSpecsMessageId);
  if (request) request->set("ROSpecID", 0);
  return exchangeAndCheck(session, std::move(request), "deleteAllROSpecs");
}

int deleteAllAccessSpecs(CReaderSession* session) {
  auto request = newRequest(session, llrp::msg::DELETE_ACCESSSPEC, kDeleteAllAccessSpecsMessageId);
  if (request) request->set("AccessSpecID", 0);
  return exchangeAndCheck(session, std::move(request), "deleteAllAccessSpecs");
}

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
  if (request) request->set("ROSpecID", 0);
  return exchangeAndCheck(session, std::move(request), "disableROSpec");
}

int enableAccessSpec(CReaderSession* session) {
  auto request = newRequest(session, llrp::msg::ENABLE_ACCESSSPEC, kEnableAccessSpecMessageId);
  if (request) request->set("AccessSpecID", kTagAccessSpecId);
  return exchangeAndCheck(session, std::move(request), "enableAccessSpec");
}
