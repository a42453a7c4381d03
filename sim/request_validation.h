// The checks of a strict reader on what a client asks it to install or set:
// ROSpecs, AccessSpecs and SET_READER_CONFIG. Each check returns the status
// to answer with, pointing at the offending parameter and field, or nothing
// when the request is acceptable.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "llrp/element.h"
#include "sim/llrp_status.h"

namespace sim {

using IdExists = std::function<bool(uint32_t)>;

std::optional<Status> validateROSpec(const llrp::Element& roSpec, const IdExists& roSpecExists);
std::optional<Status> validateAccessSpec(const llrp::Element& accessSpec, const IdExists& accessSpecExists,
                                         const IdExists& roSpecExists);
std::optional<Status> validateReaderConfig(const llrp::Element& setReaderConfig);

// Vendor extensions: the simulator knows none, so any Custom parameter in a
// request is unsupported.
std::optional<Status> findCustomParameter(const llrp::Element& request);

}  // namespace sim
