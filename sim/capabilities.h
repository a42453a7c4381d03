// GET_READER_CAPABILITIES: what the simulated reader announces about itself,
// taken from the device description.
#pragma once

#include <cstdint>

#include "llrp/element.h"

namespace sim {

// Appends the capability parameters that requestedData selects (0 all,
// 1 general device, 2 LLRP, 3 regulatory, 4 air protocol) after the status.
void writeCapabilities(llrp::Element& response, uint8_t requestedData);

}  // namespace sim
