// The result codes that the link writes itself into its ErrorDetails records,
// with their what-texts, and the recording rule. Codes from 110 up come from
// the LLRP kit's encoder and decoder.
#pragma once

#include "llrp/codec.h"

namespace linkresult {

inline constexpr int kMiscFailure = 100;
inline constexpr int kSendFailed = 102;
inline constexpr int kReceiveFailed = 103;
inline constexpr int kEndOfFile = 104;
inline constexpr int kTimeout = 105;
inline constexpr int kFramingError = 106;
inline constexpr int kNoResponseType = 108;

inline constexpr const char* kTextNotConnected = "not connected";
inline constexpr const char* kTextEncoderConstructorFailed = "encoder constructor failed";
inline constexpr const char* kTextDecoderConstructorFailed = "decoder constructor failed";
inline constexpr const char* kTextNullMessage = "NULL message but no error";
inline constexpr const char* kTextSendIoError = "send IO error";
inline constexpr const char* kTextPollFailed = "poll failed";
inline constexpr const char* kTextRecvIoError = "recv IO error";
inline constexpr const char* kTextRecvEndOfFile = "recv end-of-file";
inline constexpr const char* kTextTimeout = "timeout";
inline constexpr const char* kTextFramingError = "framing error in message stream";
inline constexpr const char* kTextNoResponseType = "send message has no response type";

// Whether a receive that failed with code leaves the link unusable: the peer
// closed it, the socket or port failed, or the byte stream lost its framing.
// A time-out or a message that could not be decoded does not.
inline bool leavesLinkLost(int resultCode) {
  return resultCode == kReceiveFailed || resultCode == kEndOfFile || resultCode == kFramingError;
}

// Records a failure the link detected itself. Only the first failure of an
// operation is kept: a record that already holds one is left as it is.
inline void recordFailure(llrp::ErrorDetails& record, int resultCode, const char* whatText) {
  if (record.resultCode != 0) return;
  record.clear();
  record.resultCode = resultCode;
  record.whatText = whatText;
}

}  // namespace linkresult
