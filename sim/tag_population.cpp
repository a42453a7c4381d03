// Random and file-given tag populations, and their placement.
#include "sim/tag_population.h"

#include <charconv>
#include <random>
#include <sstream>

namespace sim {

namespace {

// Makes tags either from a seeded generator or from lines of text. makeRandomTags draws each EPC
// and then its TID serial from one generator, and hands the finished list to placeTags, which
// fills in the path losses from a second one. parseTagFile stops at the first bad line and leaves
// the path losses at zero until placeTags is called. The order of the draws decides the values, so
// an added or moved draw changes the tags that a seed gives.
constexpr uint16_t kEpc96Words = 6;
// TID of the simulated tag model: class E2, a made-up mask designer and model,
// then a 48-bit serial.
constexpr uint16_t kTidHeader[3] = {0xE280, 0x1130, 0x2000};
constexpr uint16_t kTidSerialWords = 3;
constexpr double kNearMaxLossDb = 20.0;
constexpr double kFarMinLossDb = 45.0;
constexpr double kFarMaxLossDb = 70.0;
// Placement draws from its own stream so that the same seed gives the same
// EPCs whether or not the tags are placed afterwards.
constexpr uint64_t kPlacementStream = 0x9E3779B97F4A7C15ull;

// Takes three draws from the caller's generator and keeps the low 16 bits of each.
std::vector<uint16_t> tidWithSerial(std::mt19937_64& random) {
  std::vector<uint16_t> tid(std::begin(kTidHeader), std::end(kTidHeader));
  for (uint16_t i = 0; i < kTidSerialWords; ++i) tid.push_back(uint16_t(random()));
  return tid;
}

bool parsePassword(std::string_view text, uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars stops at the first character that is no hexadecimal digit, so "12G4" parses as
  // 0x12; the end check rejects it, and a "0x" prefix too.
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::vector<Tag> makeRandomTags(size_t count, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Tag> tags;
  tags.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::vector<uint16_t> epc(kEpc96Words);
    for (uint16_t& word : epc) word = uint16_t(random());
    tags.emplace_back(std::move(epc), tidWithSerial(random), std::vector<uint16_t>(kDefaultUserWords, 0));
  }
  placeTags(tags, seed);
  return tags;
}

void placeTags(std::vector<Tag>& tags, uint64_t seed) {
  std::mt19937_64 random(seed ^ kPlacementStream);
  std::uniform_real_distribution<double> nearLoss(0.0, kNearMaxLossDb);
  std::uniform_real_distribution<double> farLoss(kFarMinLossDb, kFarMaxLossDb);
  std::uniform_int_distribution<int> antenna(0, kAntennaCount - 1);
  std::bernoulli_distribution secondAntenna(0.3);
  for (Tag& tag : tags) {
    // Every antenna starts far, then one or two are overwritten as near. Earlier losses are
    // replaced, so tags can be placed again.
    for (double& loss : tag.pathLossDb) loss = farLoss(random);
    const int first = antenna(random);
    tag.pathLossDb[first] = nearLoss(random);
    // The second near antenna is the next one, wrapping from the last to the first.
    if (secondAntenna(random)) tag.pathLossDb[(first + 1) % kAntennaCount] = nearLoss(random);
  }
}

TagFileResult parseTagFile(std::string_view text) {
  TagFileResult result;
  std::istringstream lines{std::string(text)};
  std::string line;
  // The fixed seed gives the same file the same serials on each parse. Only lines with "-" for the
  // TID draw from it.
  std::mt19937_64 random(0);
  for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
    // A line holding just a comment ends up without columns and is skipped, but still counts in
    // the line numbers.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> columns;
    for (std::string word; words >> word;) columns.push_back(word);
    if (columns.empty()) continue;
    auto fail = [&](const std::string& reason) {
      // Tags from earlier lines are dropped, so a result with an error carries none.
      result.tags.clear();
      result.error = "line " + std::to_string(lineNumber) + ": " + reason;
      return result;
    };
    if (columns.size() < 3 || columns.size() > 5) return fail("expected EPC, TID, user memory and up to two passwords");
    std::vector<uint16_t> epc, tid, user;
    // 31 words is the most that the five length bits of the PC can express.
    if (!parseHexWords(columns[0], epc) || epc.empty() || epc.size() > 31)
      return fail("EPC must be 1 to 31 words of hexadecimal digits");
    // A dash yields a generated TID with a random serial, whereas a dash for user memory leaves
    // that bank empty.
    if (columns[1] == "-") tid = tidWithSerial(random);
    else if (!parseHexWords(columns[1], tid)) return fail("TID must be whole words of hexadecimal digits");
    if (columns[2] != "-" && !parseHexWords(columns[2], user))
      return fail("user memory must be whole words of hexadecimal digits");
    // A password left out counts as zero, and a zero access password makes the Tag constructor
    // leave all but the TID unlocked.
    uint32_t accessPassword = 0, killPassword = 0;
    if (columns.size() > 3 && !parsePassword(columns[3], accessPassword)) return fail("bad access password");
    if (columns.size() > 4 && !parsePassword(columns[4], killPassword)) return fail("bad kill password");
    result.tags.emplace_back(std::move(epc), std::move(tid), std::move(user), accessPassword, killPassword);
  }
  return result;
}

}  // namespace sim
