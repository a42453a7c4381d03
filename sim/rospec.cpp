// Reading an ADD_ROSPEC into the values the engine runs on.
#include "sim/rospec.h"

#include "llrp/type_numbers.h"
#include "sim/device.h"

namespace sim {

namespace par = llrp::par;

namespace {

// A trigger that carries no GPITriggerValue gives 0, which stopMs takes to mean no timeout.
uint32_t gpiTimeout(const llrp::Element& trigger) {
  const llrp::Element* gpi = trigger.child(par::GPITriggerValue);
  return gpi ? uint32_t(gpi->get("Timeout")) : 0;
}

AISpec parseAISpec(const llrp::Element& element) {
  AISpec spec;
  for (uint32_t id : element.words("AntennaIDs")) {
    // Antenna 0 stands for all of them, so it replaces the IDs already read and ends the loop:
    // with four antennas, the list 2, 0, 3 becomes 1, 2, 3, 4.
    if (id == 0) {
      spec.antennas.clear();
      for (uint16_t a = 1; a <= kAntennaCount; ++a) spec.antennas.push_back(a);
      break;
    }
    spec.antennas.push_back(uint16_t(id));
  }
  if (const llrp::Element* stop = element.child(par::AISpecStopTrigger)) {
    spec.stopTrigger = uint8_t(stop->get("AISpecStopTriggerType"));
    // stopMs is shared by two trigger types, so it is filled only for those and stays 0 for the
    // others.
    if (spec.stopTrigger == kAIStopDuration) spec.stopMs = uint32_t(stop->get("DurationTrigger"));
    if (spec.stopTrigger == kAIStopGpiWithTimeout) spec.stopMs = gpiTimeout(*stop);
    if (const llrp::Element* observation = stop->child(par::TagObservationTrigger)) {
      spec.observation.type = uint8_t(observation->get("TriggerType"));
      spec.observation.numberOfTags = uint16_t(observation->get("NumberOfTags"));
      spec.observation.numberOfAttempts = uint16_t(observation->get("NumberOfAttempts"));
      spec.observation.idleMs = uint16_t(observation->get("T"));
      spec.observation.timeoutMs = uint32_t(observation->get("Timeout"));
    }
  }
  element.forEach(par::InventoryParameterSpec, [&](const llrp::Element& inventory) {
    InventorySpec parsed;
    parsed.id = uint16_t(inventory.get("InventoryParameterSpecID"));
    // Keeps pointers into the message instead of copies, so they are valid only as long as the
    // ROSpec's source lives.
    inventory.forEach(par::AntennaConfiguration,
                      [&](const llrp::Element& configuration) { parsed.antennaConfigurations.push_back(&configuration); });
    spec.inventorySpecs.push_back(std::move(parsed));
  });
  return spec;
}

}  // namespace

// Searches source on each call, so it can be used only once parseROSpec has stored the message
// there.
const llrp::Element& ROSpec::element() const { return *source->child(par::ROSpec); }

// Takes over the message. It must hold a ROSpec parameter, since that child is dereferenced
// without a check; optional parameters that are absent leave the struct's defaults, and state is
// not touched.
std::unique_ptr<ROSpec> parseROSpec(std::unique_ptr<llrp::Message> addROSpec) {
  auto spec = std::make_unique<ROSpec>();
  const llrp::Element& element = *addROSpec->child(par::ROSpec);
  spec->id = uint32_t(element.get("ROSpecID"));
  spec->priority = uint8_t(element.get("Priority"));
  if (const llrp::Element* boundary = element.child(par::ROBoundarySpec)) {
    if (const llrp::Element* start = boundary->child(par::ROSpecStartTrigger)) {
      spec->startTrigger = uint8_t(start->get("ROSpecStartTriggerType"));
      if (const llrp::Element* periodic = start->child(par::PeriodicTriggerValue)) {
        spec->periodicOffsetMs = uint32_t(periodic->get("Offset"));
        spec->periodMs = uint32_t(periodic->get("Period"));
      }
    }
    if (const llrp::Element* stop = boundary->child(par::ROSpecStopTrigger)) {
      spec->stopTrigger = uint8_t(stop->get("ROSpecStopTriggerType"));
      if (spec->stopTrigger == kROStopDuration) spec->stopMs = uint32_t(stop->get("DurationTriggerValue"));
      if (spec->stopTrigger == kROStopGpiWithTimeout) spec->stopMs = gpiTimeout(*stop);
    }
  }
  element.forEach(par::AISpec, [&](const llrp::Element& ai) { spec->aiSpecs.push_back(parseAISpec(ai)); });
  if (const llrp::Element* report = element.child(par::ROReportSpec)) spec->reportSpec = parseReportSpec(*report);
  // Moving the pointer changes the owner, not the message's address, so the configuration pointers
  // collected above stay valid. It comes last because addROSpec is null afterwards.
  spec->source = std::move(addROSpec);
  return spec;
}

}  // namespace sim
