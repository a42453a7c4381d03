// An installed ROSpec: the values the inventory engine runs on, parsed once
// from the ADD_ROSPEC that installed it, and that message itself, so that
// GET_ROSPECS gives back exactly what the client sent (with the current state).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "llrp/element.h"
#include "sim/clock.h"
#include "sim/reader_config.h"
#include "sim/tag_report.h"

namespace sim {

enum class ROSpecState : uint8_t { Disabled = 0, Inactive = 1, Active = 2 };

enum StartTrigger : uint8_t { kStartNull = 0, kStartImmediate = 1, kStartPeriodic = 2, kStartGpi = 3 };
enum ROSpecStopTrigger : uint8_t { kROStopNull = 0, kROStopDuration = 1, kROStopGpiWithTimeout = 2 };
enum AISpecStopTrigger : uint8_t { kAIStopNull = 0, kAIStopDuration = 1, kAIStopGpiWithTimeout = 2, kAIStopTagObservation = 3 };
enum TagObservationType : uint8_t { kSeeNTags = 0, kNoNewTagsFor = 1, kNAttempts = 2 };

struct TagObservation {
  uint8_t type = kSeeNTags;
  uint16_t numberOfTags = 0;
  uint16_t numberOfAttempts = 0;
  uint16_t idleMs = 0;     // T
  uint32_t timeoutMs = 0;  // 0: none
};

struct InventorySpec {
  uint16_t id = 0;
  std::vector<const llrp::Element*> antennaConfigurations;  // inside the ROSpec's message
};

struct AISpec {
  std::vector<uint16_t> antennas;  // 0 expanded to every antenna
  uint8_t stopTrigger = kAIStopNull;
  uint32_t stopMs = 0;  // duration, or GPI timeout (0: none)
  TagObservation observation;
  std::vector<InventorySpec> inventorySpecs;
};

// Where a ROSpec stands while it runs, and what it has read but not reported.
struct ROSpecRun {
  Clock::time_point startedAt{};
  Clock::time_point nextRoundAt{};
  size_t aiIndex = 0;
  Clock::time_point aiStartedAt{};
  uint32_t aiRounds = 0;
  std::set<std::vector<uint8_t>> aiSeen;  // EPCs seen in the current AISpec
  Clock::time_point lastNewTagAt{};
  bool startRequested = false;            // waiting for a ROSpec of higher priority
  std::optional<Clock::time_point> nextPeriodicStart;
  ReportBuffer unreported;
};

struct ROSpec {
  uint32_t id = 0;
  uint8_t priority = 0;
  ROSpecState state = ROSpecState::Disabled;
  uint8_t startTrigger = kStartNull;
  uint32_t periodicOffsetMs = 0;
  uint32_t periodMs = 0;
  uint8_t stopTrigger = kROStopNull;
  uint32_t stopMs = 0;  // duration, or GPI timeout (0: none)
  std::vector<AISpec> aiSpecs;
  std::optional<ReportSpec> reportSpec;  // absent: the reader's default
  std::unique_ptr<llrp::Message> source;  // the ADD_ROSPEC
  ROSpecRun run;

  const llrp::Element& element() const;  // the ROSpec parameter in source
};

// Parses a validated ADD_ROSPEC into a ROSpec in the Disabled state.
std::unique_ptr<ROSpec> parseROSpec(std::unique_ptr<llrp::Message> addROSpec);

}  // namespace sim
