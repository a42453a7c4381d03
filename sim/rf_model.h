// Whether an antenna reads a tag in one inventory round, and at what RSSI:
// the tag needs enough forward power after its path loss, the reply must be
// above the receiver's sensitivity, and the C1G2 filters (Gen-2 Select on the
// SL flag) must leave it selected.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "sim/reader_config.h"
#include "sim/tag.h"

namespace sim {

// A tag wakes up when the forward power less its path loss is at least this.
inline constexpr double kTagActivationDbm = 5.0;
// RSSI = this + transmit power - path loss, plus a small jitter.
inline constexpr double kRssiOffsetDb = -70.0;
inline constexpr double kRssiJitterDb = 1.5;

// The RSSI of the tag's reply on antennaId (1 to 4), or none when it is not read.
std::optional<int8_t> observeTag(const Tag& tag, uint16_t antennaId, const AntennaSetup& setup, std::mt19937_64& random);

// Gen-2 Select with the state-unaware actions: tags start with SL deasserted
// and each filter asserts or deasserts it; with no filter every tag takes part.
bool selectedByFilters(const Tag& tag, const std::vector<SelectFilter>& filters);

}  // namespace sim
