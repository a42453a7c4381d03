// Printing the inventory's tag list with the inventory window's five columns:
// an aligned table, CSV, or one JSON object per line.
#pragma once

#include <cstdio>
#include <vector>

#include "cli/options.h"
#include "session/records.h"

namespace cli {

void printTagList(std::FILE* out, const std::vector<TagRecord>& records, OutputFormat format);

}  // namespace cli
