// Readable forms of a decoded message, with the LLRP names of every message,
// parameter, field and enumeration value: an indented text form for logs and
// a one-line JSON form for tools ({"type": NAME, "id": ID, "data": {...}}).
#pragma once

#include <string>

#include "llrp/codec.h"
#include "llrp/element.h"

namespace llrp {

std::string formatText(const Message& message);
std::string formatJson(const Message& message);
// "114 underrun at field (TagReportData.EPC)": the code, its text and, when
// known, the type and field (for a missing parameter, the slot) it concerns.
std::string formatError(const ErrorDetails& error);

}  // namespace llrp
