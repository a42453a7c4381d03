// An installed AccessSpec: which tags it targets (C1G2TagSpec), the
// operations it performs on them, its stop trigger and report trigger, and
// the ADD_ACCESSSPEC that installed it, for GET_ACCESSSPECS.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "llrp/element.h"
#include "sim/tag.h"
#include "sim/tag_report.h"

namespace sim {

struct TargetTag {
  uint8_t memoryBank = 0;
  bool match = true;
  uint16_t pointer = 0;
  std::vector<uint8_t> mask;
  uint16_t maskBits = 0;
  std::vector<uint8_t> data;
  uint16_t dataBits = 0;
};

struct LockPayload {
  uint8_t privilege = 0;  // Read_Write, Perma_Lock, Perma_Unlock, Unlock
  uint8_t dataField = 0;  // a LockArea
};

struct OpSpec {
  uint16_t type = 0;  // C1G2Read, C1G2Write, C1G2Kill, C1G2Lock
  uint16_t opSpecId = 0;
  uint32_t password = 0;  // access password, or the kill password of C1G2Kill
  uint8_t memoryBank = 0;
  uint16_t wordPointer = 0;
  uint16_t wordCount = 0;
  std::vector<uint16_t> writeData;
  std::vector<LockPayload> locks;
};

struct AccessSpec {
  uint32_t id = 0;
  uint16_t antennaId = 0;  // 0: any antenna
  uint32_t roSpecId = 0;   // 0: any ROSpec
  bool enabled = false;
  uint16_t operationCount = 0;  // 0: no operation count stop trigger
  uint16_t operationsDone = 0;
  std::vector<TargetTag> targets;
  std::vector<OpSpec> ops;
  std::optional<uint8_t> accessReportTrigger;  // absent: the reader's default
  std::vector<ReportEntry> heldResults;        // End_Of_AccessSpec: reported when the AccessSpec ends
  std::unique_ptr<llrp::Message> source;       // the ADD_ACCESSSPEC

  const llrp::Element& element() const;
  // Every target tag pattern matches (Match 1) or mismatches (Match 0) the tag.
  bool selectsTag(const Tag& tag) const;
};

// Parses a validated ADD_ACCESSSPEC into a disabled AccessSpec.
std::unique_ptr<AccessSpec> parseAccessSpec(std::unique_ptr<llrp::Message> addAccessSpec);

// Performs the operations in order on the tag, as a reader does through the
// Gen-2 Access, Read, Write, Kill and Lock commands, stopping at the first
// that fails.
std::vector<OpResult> performOps(const std::vector<OpSpec>& ops, Tag& tag);

}  // namespace sim
