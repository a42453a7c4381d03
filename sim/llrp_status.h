// LLRPStatus as a value: the status code, the human description and the chain
// of ParameterError/FieldError that points at what was wrong, plus the
// mapping from the kit's decode failures to the status a reader answers with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "llrp/codec.h"
#include "llrp/element.h"

namespace sim {

// LLRP 1.0.1 status codes.
namespace status {
enum : uint16_t {
  M_Success = 0,
  M_ParameterError = 100,
  M_FieldError = 101,
  M_UnexpectedParameter = 102,
  M_MissingParameter = 103,
  M_DuplicateParameter = 104,
  M_OverflowParameter = 105,
  M_OverflowField = 106,
  M_UnknownParameter = 107,
  M_UnknownField = 108,
  M_UnsupportedMessage = 109,
  M_UnsupportedVersion = 110,
  M_UnsupportedParameter = 111,
  P_ParameterError = 200,
  P_FieldError = 201,
  P_UnexpectedParameter = 202,
  P_MissingParameter = 203,
  P_DuplicateParameter = 204,
  P_OverflowParameter = 205,
  P_OverflowField = 206,
  P_UnknownParameter = 207,
  P_UnknownField = 208,
  P_UnsupportedParameter = 209,
  A_Invalid = 300,
  A_OutOfRange = 301,
  R_DeviceError = 401,
};
}  // namespace status

struct ParameterErrorStep {
  uint16_t parameterType;
  uint16_t errorCode;
};

struct FieldErrorInfo {
  uint16_t fieldNum;
  uint16_t errorCode;
};

struct Status {
  uint16_t code = status::M_Success;
  std::string description;
  std::vector<ParameterErrorStep> parameterErrors;  // outermost first, each nested in the previous
  std::optional<FieldErrorInfo> fieldError;         // under the innermost ParameterError, or the status

  bool ok() const { return code == status::M_Success; }

  static Status success() { return {}; }
  // A field of the message itself is wrong.
  static Status messageField(uint16_t fieldNum, uint16_t errorCode, std::string description);
  // A field of a parameter is wrong; path names the parameters from the
  // message down to the one holding the field.
  static Status parameterField(std::vector<uint16_t> path, uint16_t fieldNum, uint16_t errorCode,
                               std::string description);
  // A parameter is wrong as a whole (missing, unsupported, ...); path ends
  // with that parameter's type.
  static Status parameter(std::vector<uint16_t> path, uint16_t errorCode, std::string description);
  // A status with no pointer into the message (device errors, faults).
  static Status plain(uint16_t code, std::string description);
};

// Appends an LLRPStatus parameter carrying status to parent.
void addLlrpStatus(llrp::Element& parent, const Status& status);

// The FieldNum of a field in LLRP terms: its position among the type's named
// fields (reserved bits are not fields).
uint16_t fieldNumber(const llrp::TypeDesc& type, std::string_view fieldName);

// The status a reader answers an undecodable message with.
Status statusFromDecodeError(const llrp::ErrorDetails& error);

}  // namespace sim
