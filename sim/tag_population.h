// Making a tag population: random 96-bit EPCs from a seed, or the tags listed
// in a tag file; and placing tags so that each antenna sees some and not
// others.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/tag.h"

namespace sim {

// count tags with random 96-bit EPCs, TIDs with random serials and 32 zeroed
// user words, placed with placeTags. The same seed gives the same tags.
std::vector<Tag> makeRandomTags(size_t count, uint64_t seed);

// Each tag gets one or two near antennas (path loss 0 to 20 dB, readable from
// the lowest power up) and is far from the others (45 to 70 dB, out of reach
// even at full power).
void placeTags(std::vector<Tag>& tags, uint64_t seed);

struct TagFileResult {
  std::vector<Tag> tags;
  std::string error;  // empty on success, else "line N: reason"
};

// A tag file: one tag per line, "EPC TID USER [ACCESS_PASSWORD [KILL_PASSWORD]]"
// in hexadecimal (EPC, TID and user memory in whole 16-bit words, passwords
// up to 8 digits); "-" for an empty TID or user memory; '#' starts a comment.
// The tags are not placed.
TagFileResult parseTagFile(std::string_view text);

}  // namespace sim
