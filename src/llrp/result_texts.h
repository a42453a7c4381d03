// The what-texts of the kit's result codes (KitResult in codec.h), kept in one
// place so the encoder, the decoder and their tests agree on every word.
#pragma once

#include "llrp/codec.h"

namespace llrp::detail {

constexpr const char* resultText(KitResult code) {
  switch (code) {
    case kOk: return nullptr;
    case kErrMessageTruncated: return "message truncated";
    case kErrBadMessageLength: return "bad message length";
    case kErrUnknownMessageType: return "unknown message type";
    case kErrUnsupportedVersion: return "unsupported version";
    case kErrUnderrunAtField: return "underrun at field";
    case kErrOverrunAtField: return "overrun at field";
    case kErrUnknownParameterType: return "unknown parameter type";
    case kErrUnexpectedParameter: return "unexpected parameter";
    case kErrMissingParameter: return "missing parameter";
    case kErrUnknownTvType: return "unknown TV parameter type";
    case kErrParameterPastParent: return "parameter length runs past its parent";
    case kErrBadParameterLength: return "bad parameter length";
    case kErrNestingTooDeep: return "nesting too deep";
    case kErrFieldValueTooLarge: return "field value too large";
  }
  return nullptr;
}

// Fills error with code, its text and where it happened.
inline void setError(ErrorDetails& error, KitResult code, const TypeDesc* type, const FieldDesc* field,
                     int otherDetail) {
  error.resultCode = code;
  error.whatText = resultText(code);
  error.refType = type;
  error.refField = field;
  error.otherDetail = otherDetail;
}

}  // namespace llrp::detail
