// LLRPStatus values and their encoding; decode failures mapped to LLRP codes.
#include "sim/llrp_status.h"

#include <utility>

#include "llrp/type_numbers.h"

namespace sim {

Status Status::messageField(uint16_t fieldNum, uint16_t errorCode, std::string description) {
  Status s;
  s.code = status::M_FieldError;
  s.description = std::move(description);
  s.fieldError = FieldErrorInfo{fieldNum, errorCode};
  return s;
}

Status Status::parameterField(std::vector<uint16_t> path, uint16_t fieldNum, uint16_t errorCode,
                              std::string description) {
  Status s;
  s.code = status::M_ParameterError;
  s.description = std::move(description);
  for (size_t i = 0; i < path.size(); ++i)
    s.parameterErrors.push_back(
        {path[i], i + 1 == path.size() ? uint16_t(status::P_FieldError) : uint16_t(status::P_ParameterError)});
  s.fieldError = FieldErrorInfo{fieldNum, errorCode};
  return s;
}

Status Status::parameter(std::vector<uint16_t> path, uint16_t errorCode, std::string description) {
  Status s;
  s.code = status::M_ParameterError;
  s.description = std::move(description);
  for (size_t i = 0; i < path.size(); ++i)
    s.parameterErrors.push_back({path[i], i + 1 == path.size() ? errorCode : uint16_t(status::P_ParameterError)});
  return s;
}

Status Status::plain(uint16_t code, std::string description) {
  Status s;
  s.code = code;
  s.description = std::move(description);
  return s;
}

void addLlrpStatus(llrp::Element& parent, const Status& s) {
  llrp::Element& llrpStatus = parent.add(llrp::par::LLRPStatus);
  llrpStatus.set("StatusCode", s.code).setText("ErrorDescription", s.description);
  llrp::Element* holder = &llrpStatus;
  for (const ParameterErrorStep& step : s.parameterErrors) {
    llrp::Element& error = holder->add(llrp::par::ParameterError);
    error.set("ParameterType", step.parameterType).set("ErrorCode", step.errorCode);
    holder = &error;
  }
  if (s.fieldError) {
    // FieldError comes before a nested ParameterError in the wire order; the
    // innermost holder has none, so appending keeps the order right.
    holder->add(llrp::par::FieldError).set("FieldNum", s.fieldError->fieldNum).set("ErrorCode", s.fieldError->errorCode);
  }
}

uint16_t fieldNumber(const llrp::TypeDesc& type, std::string_view fieldName) {
  uint16_t number = 0;
  for (const llrp::FieldDesc& field : type.fields) {
    if (field.kind == llrp::FieldKind::Reserved) continue;
    if (field.name == fieldName) return number;
    ++number;
  }
  return number;
}

namespace {

// Message-level and parameter-level codes of one kind of decode failure.
struct CodePair {
  uint16_t messageCode;
  uint16_t parameterCode;
};

CodePair codesOf(int kitResult, bool atField) {
  switch (kitResult) {
    case llrp::kErrUnknownParameterType:
    case llrp::kErrUnknownTvType:
      return {status::M_UnknownParameter, status::P_UnknownParameter};
    case llrp::kErrUnexpectedParameter:
      return {status::M_UnexpectedParameter, status::P_UnexpectedParameter};
    case llrp::kErrMissingParameter:
      return {status::M_MissingParameter, status::P_MissingParameter};
    case llrp::kErrFieldValueTooLarge:
      return {status::M_OverflowField, status::P_OverflowField};
    default:
      if (atField) return {status::M_FieldError, status::P_FieldError};
      return {status::M_ParameterError, status::P_ParameterError};
  }
}

}  // namespace

Status statusFromDecodeError(const llrp::ErrorDetails& error) {
  const std::string what = error.whatText ? error.whatText : "undecodable message";
  if (error.resultCode == llrp::kErrUnknownMessageType)
    return Status::plain(status::M_UnsupportedMessage, "Unsupported message type");
  if (error.resultCode == llrp::kErrUnsupportedVersion)
    return Status::plain(status::M_UnsupportedVersion, "Unsupported LLRP version");

  const llrp::TypeDesc* type = error.refType;
  const bool atField = error.refField != nullptr;
  const CodePair codes = codesOf(error.resultCode, atField);
  std::string description = "Cannot decode message: " + what;
  if (type) description += " in " + type->name;
  if (atField) description += ", field " + error.refField->name;

  Status s;
  s.description = std::move(description);
  if (!type || type->isMessage) {
    s.code = codes.messageCode;
    if (atField && type) s.fieldError = FieldErrorInfo{fieldNumber(*type, error.refField->name), codes.messageCode};
    return s;
  }
  s.code = status::M_ParameterError;
  s.parameterErrors.push_back({type->number, codes.parameterCode});
  if (atField) s.fieldError = FieldErrorInfo{fieldNumber(*type, error.refField->name), codes.parameterCode};
  return s;
}

}  // namespace sim
