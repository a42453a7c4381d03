// The core LLRP 1.0.1 type table as text, built into the kit. The registry
// parses it once when it is created; it is the kit's one source of protocol
// knowledge.
#pragma once

#include <string_view>

namespace llrp::detail {

std::string_view coreTypeTable();

}  // namespace llrp::detail
