// Tag visibility, RSSI and Select filtering.
#include "sim/rf_model.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Decides whether an antenna hears a tag, and at what RSSI, and whether a chain of Select filters
// picks the tag. The enumerators are the action numbers in filters: the first half of a name
// applies to matching tags, the second to the rest.
enum FilterAction : uint8_t {
  kSelectUnselect = 0, kSelectDoNothing, kDoNothingUnselect, kUnselectDoNothing, kUnselectSelect, kDoNothingSelect
};

}  // namespace

// antennaId counts from 1 and must have an entry in pathLossDb.
std::optional<int8_t> observeTag(const Tag& tag, uint16_t antennaId, const AntennaSetup& setup, std::mt19937_64& random) {
  if (tag.killed()) return std::nullopt;
  const double forward = powerDbm(setup.transmitPower) - tag.pathLossDb[antennaId - 1];
  if (forward < kTagActivationDbm) return std::nullopt;
  std::uniform_real_distribution<double> jitter(-kRssiJitterDb, kRssiJitterDb);
  // Jitter is drawn only for tags with enough power, so unpowered tags do not advance the random
  // sequence.
  const double rssi = kRssiOffsetDb + forward + jitter(random);
  if (rssi < sensitivityThresholdDbm(setup.receiverSensitivity)) return std::nullopt;
  // Rounds before clamping, so -61.4 becomes -61 and the cast cannot overflow.
  return int8_t(std::clamp(std::lround(rssi), -128L, 127L));
}

bool selectedByFilters(const Tag& tag, const std::vector<SelectFilter>& filters) {
  if (filters.empty()) return true;
  // Filter order matters: kSelectUnselect followed by kDoNothingUnselect keeps only tags matching
  // both.
  bool sl = false;
  for (const SelectFilter& filter : filters) {
    const bool matching = bitsMatch(tag, filter.memoryBank, filter.pointer, filter.mask, filter.maskBits, {}, 0);
    switch (filter.action) {
      case kSelectUnselect: sl = matching; break;
      case kSelectDoNothing: if (matching) sl = true; break;
      case kDoNothingUnselect: if (!matching) sl = false; break;
      case kUnselectDoNothing: if (matching) sl = false; break;
      case kUnselectSelect: sl = !matching; break;
      case kDoNothingSelect: if (!matching) sl = true; break;
      default: break;
    }
  }
  return sl;
}

}  // namespace sim
