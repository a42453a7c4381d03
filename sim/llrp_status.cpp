// LLRPStatus values and their encoding; decode failures mapped to LLRP codes.
#include "sim/llrp_status.h"

#include <utility>

#include "llrp/type_numbers.h"

namespace sim {

// Builds Status values and writes them into responses as LLRPStatus parameters. A Status holds the
// location of an error as a flat path of parameter types, outermost first, and addLlrpStatus turns
// that path into nested ParameterError elements with any FieldError in the innermost one.
// statusFromDecodeError brings a codec failure into the same form, choosing message-level or
// parameter-level codes by where the failure lies.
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
  // Only the last step carries the field error; those before it say that the fault lies deeper. A
  // path of two types gives P_ParameterError for the first and P_FieldError for the second.
  for (size_t i = 0; i < path.size(); ++i)
    s.parameterErrors.push_back(
        {path[i], i + 1 == path.size() ? uint16_t(status::P_FieldError) : uint16_t(status::P_ParameterError)});
  s.fieldError = FieldErrorInfo{fieldNum, errorCode};
  return s;
}

// Same path rule as parameterField, but the last step takes the given code and no field is named.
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
  // The holder moves down one level with each step, so a path of two ends as LLRPStatus,
  // ParameterError, ParameterError. With no steps it stays on LLRPStatus, and a field error goes
  // directly there.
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

// Numbers count from 0 and skip reserved fields: in a type with A, a reserved field and B, B is
// number 1. A name that is not found gives the count of the unreserved fields, one past the last
// valid number.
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

std::string describe(const llrp::ErrorDetails& error) {
  std::string text = "Cannot decode message: ";
  text += error.whatText ? error.whatText : "undecodable";
  if (error.refType) text += " in " + error.refType->name;
  if (error.refField) text += ", field " + error.refField->name;
  return text;
}

// Where a parameter-level failure sits: LLRP reports one in the message with
// an M_ code and one in a parameter as M_ParameterError naming that parameter.
Status atHolder(const llrp::TypeDesc* holder, uint16_t messageCode, ParameterErrorStep inner, std::string text) {
  Status s;
  s.description = std::move(text);
  // A failure with no known holder is reported as one in the message.
  if (!holder || holder->isMessage) {
    s.code = messageCode;
    s.parameterErrors.push_back(inner);
    return s;
  }
  s.code = status::M_ParameterError;
  s.parameterErrors.push_back({holder->number, status::P_ParameterError});
  s.parameterErrors.push_back(inner);
  return s;
}

}  // namespace

// What refType points to depends on the result code: the holder of an unknown parameter, the
// unexpected parameter itself, or the parent that lacks one. Each case has to read it accordingly.
Status statusFromDecodeError(const llrp::ErrorDetails& error) {
  const llrp::TypeDesc* type = error.refType;
  std::string text = describe(error);
  switch (error.resultCode) {
    case llrp::kErrUnknownMessageType:
      return Status::plain(status::M_UnsupportedMessage, "Unsupported message type");
    case llrp::kErrUnsupportedVersion:
      return Status::plain(status::M_UnsupportedVersion, "Unsupported LLRP version");
    case llrp::kErrUnknownParameterType:
    case llrp::kErrUnknownTvType:
      // The unknown type is not known to us either; the holder is.
      if (!type || type->isMessage) return Status::plain(status::M_UnknownParameter, std::move(text));
      return Status::parameter({type->number}, status::P_UnknownParameter, std::move(text));
    case llrp::kErrUnexpectedParameter:
      // The kit names the unexpected parameter itself.
      return type ? Status{status::M_UnexpectedParameter, std::move(text), {{type->number, status::P_UnexpectedParameter}}, {}}
                  : Status::plain(status::M_UnexpectedParameter, std::move(text));
    case llrp::kErrMissingParameter: {
      // The kit names the parent and the index of the slot left empty.
      const size_t slot = size_t(error.otherDetail);
      // The codec's index is checked against the slots before use; if it does not fit, the status
      // names the kind of error but no parameter.
      if (!type || slot >= type->slots.size() || type->slots[slot].allowed.empty())
        return Status::plain(status::M_MissingParameter, std::move(text));
      // A slot may allow several types, and the first stands for all of them in the status. The
      // slot's own name goes into the text.
      const uint16_t missing = type->slots[slot].allowed.front()->number;
      text += " (" + type->slots[slot].name + ")";
      // If the parent is a message, the code is M_MissingParameter with one step; if it is a
      // parameter, M_ParameterError with two, the parent and then the missing type.
      return atHolder(type, status::M_MissingParameter, {missing, status::P_MissingParameter}, std::move(text));
    }
    default:
      break;
  }
  // Lengths and field contents that do not add up.
  const bool overflow = error.resultCode == llrp::kErrFieldValueTooLarge;
  if (!type || type->isMessage) {
    Status s = Status::plain(overflow ? status::M_OverflowField : status::M_ParameterError, std::move(text));
    // A field can be numbered only within a known type, so without one the general code set above
    // remains.
    if (error.refField && type) {
      s.code = overflow ? status::M_OverflowField : status::M_FieldError;
      s.fieldError = FieldErrorInfo{fieldNumber(*type, error.refField->name), s.code};
    }
    return s;
  }
  // Same choice as for messages, but with P_ codes on the parameter's step; the status code itself
  // is M_ParameterError, set by Status::parameter. An oversized value in a known field gives
  // P_OverflowField.
  const uint16_t code = error.refField ? (overflow ? status::P_OverflowField : status::P_FieldError)
                                       : status::P_ParameterError;
  Status s = Status::parameter({type->number}, code, std::move(text));
  if (error.refField) s.fieldError = FieldErrorInfo{fieldNumber(*type, error.refField->name), code};
  return s;
}

}  // namespace sim
