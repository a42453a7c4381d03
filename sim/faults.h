// Fault injection: what the simulator does wrong on purpose, so that tests
// and demos can see how a client copes. Each fault is written as text, the
// same on the command line and in the library:
//   drop:TYPE                 never answer TYPE (the request still takes effect)
//   delay:TYPE:MS             answer TYPE MS milliseconds late (the request takes effect at once)
//   status:TYPE:CODE          answer TYPE with LLRPStatus CODE (a name such as M_ParameterError, or a number); nothing is done
//   error-message:TYPE        answer TYPE with ERROR_MESSAGE; nothing is done
//   refuse-after:TRIGGER:TYPE:N  once the client has sent TRIGGER, answer its next N TYPE
//                             requests with LLRPStatus R_DeviceError; nothing is done (each
//                             TRIGGER arms it anew)
//   close-after:N             close the connection on receiving its Nth message, without answering it
//   close-during-inventory    close the connection as soon as a ROSpec is active
//   freeze-after:S            S seconds after a ROSpec became active, send and answer nothing more
//                             while keeping the connection open, as a reader that hangs
//   malformed:KIND[:TYPE]     answer TYPE with a malformed message of KIND, or without TYPE send one
//                             right after the connection event; KIND is bad-length (header length 9),
//                             truncated-parameter (the last parameter cut short) or unknown-parameter
//                             (a parameter of an unassigned type appended)
// TYPE is an LLRP request name such as ENABLE_ROSPEC.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "llrp/types.h"

namespace sim {

enum class MalformedKind : uint8_t { BadLength, TruncatedParameter, UnknownParameter };

struct MessageFault {
  enum class Kind : uint8_t { Drop, Delay, Status, ErrorMessage, Malformed, RefuseAfter };
  Kind kind = Kind::Drop;
  uint16_t messageType = 0;
  uint16_t triggerType = 0;     // RefuseAfter: the request that arms it
  uint32_t refusals = 0;        // RefuseAfter: how many TYPE requests each trigger refuses
  uint32_t refusalsLeft = 0;    // RefuseAfter: kept by the simulator as requests come
  uint32_t delayMs = 0;
  uint16_t statusCode = 0;
  MalformedKind malformed = MalformedKind::BadLength;
};

struct Faults {
  std::vector<MessageFault> perMessage;
  uint32_t closeAfter = 0;  // 0: never
  bool closeDuringInventory = false;
  uint32_t freezeAfterSeconds = 0;  // 0: never
  std::vector<MalformedKind> malformedOnConnect;

  // The first fault of that kind for a request type, if any.
  const MessageFault* find(uint16_t messageType, MessageFault::Kind kind) const;
};

// Adds the fault that text describes; false (with a reason) when it is not one.
bool parseFault(const llrp::TypeRegistry& registry, std::string_view text, Faults& faults, std::string& error);

// The encoded message, spoilt in the given way.
std::vector<uint8_t> makeMalformed(std::span<const uint8_t> encoded, MalformedKind kind);

// An unassigned parameter type, for the unknown-parameter fault.
inline constexpr uint16_t kUnassignedParameterType = 1000;

}  // namespace sim
