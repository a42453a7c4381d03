// Simulated tags: PC bits and CRC as on a Gen-2 tag, random populations
// placed so that antennas see different tags, and the tag file format.
#include <gtest/gtest.h>

#include <set>

#include "sim/rf_model.h"
#include "sim/tag.h"
#include "sim/tag_population.h"

namespace {

// The length in words fills the top five bits of PC, so 6 words give 6 << 11 = 0x3000 and 15 words
// give 0x7800. The lower eleven bits must stay zero for a tag built this way.
TEST(Tag, PcLengthBitsFollowTheEpcLength) {
  for (size_t words : {1u, 6u, 8u, 15u}) {
    const sim::Tag tag(std::vector<uint16_t>(words, 0xABCD), {}, {});
    EXPECT_EQ(tag.pc(), uint16_t(words << 11));
    EXPECT_EQ(tag.epcWordCount(), words);
    EXPECT_EQ(tag.bank(sim::kEpcBank)[1], tag.pc());
  }
}

// A CRC-16 over data followed by that CRC leaves the Gen-2 residue 0x1D0F in
// the register, which gen2Crc16 returns complemented.
TEST(Tag, StoredCrcCoversPcAndEpcWithTheGen2Residue) {
  const sim::Tag tag({0x3034, 0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x0001}, {}, {});
  // Takes words 1 to 7 of the bank, the PC and the six EPC words, and leaves out word 0. The two
  // iterators come from separate bank() calls, so both calls must return a reference to the same
  // vector.
  std::vector<uint16_t> covered(tag.bank(sim::kEpcBank).begin() + 1, tag.bank(sim::kEpcBank).begin() + 8);
  covered.push_back(tag.crc());
  // ~ works on a promoted int, so the cast cuts the result back to 16 bits, 0xE2F0.
  EXPECT_EQ(sim::gen2Crc16(covered.data(), covered.size()), uint16_t(~0x1D0F));
}

TEST(Tag, PasswordsSitInTheReservedBank) {
  const sim::Tag tag({0x1111}, {}, {}, 0x12345678, 0x9ABCDEF0);
  // The fifth argument fills words 0 and 1 and the fourth fills words 2 and 3, each with its high
  // half first.
  EXPECT_EQ(tag.bank(sim::kReservedBank), (std::vector<uint16_t>{0x9ABC, 0xDEF0, 0x1234, 0x5678}));
  EXPECT_EQ(tag.lock(sim::kUserArea), sim::LockState::Locked);
  EXPECT_EQ(sim::Tag({0x1111}, {}, {}).lock(sim::kUserArea), sim::LockState::Unlocked);
}

TEST(TagPopulation, RandomTagsAreDistinctAndEachAntennaSeesSomeButNotAll) {
  const std::vector<sim::Tag> tags = sim::makeRandomTags(40, 11);
  std::set<std::vector<uint8_t>> epcs;
  std::array<size_t, sim::kAntennaCount> seenBy{};
  std::mt19937_64 random(1);
  sim::AntennaSetup fullPower;
  for (const sim::Tag& tag : tags) {
    EXPECT_EQ(tag.epcBytes().size(), 12u);
    epcs.insert(tag.epcBytes());
    size_t antennas = 0;
    // The comma joins both increments into one statement under the if. Antenna IDs start at 1,
    // hence a - 1 as the index.
    for (uint16_t a = 1; a <= sim::kAntennaCount; ++a)
      if (sim::observeTag(tag, a, fullPower, random)) ++seenBy[a - 1], ++antennas;
    EXPECT_GE(antennas, 1u);
    EXPECT_LE(antennas, 2u);
  }
  // The set drops duplicates, so equal sizes prove that no EPC occurs twice.
  EXPECT_EQ(epcs.size(), tags.size());
  for (size_t count : seenBy) {
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, tags.size());
  }
}

struct BadLine {
  const char* name;
  const char* text;
};

class TagFileErrorTest : public testing::TestWithParam<BadLine> {};

TEST_P(TagFileErrorTest, NamesTheLine) {
  const sim::TagFileResult result = sim::parseTagFile(std::string("# header\n") + GetParam().text + "\n");
  EXPECT_TRUE(result.tags.empty());
  // rfind with position 0 can match only at the start, so 0 means that the error begins with this
  // prefix.
  EXPECT_EQ(result.error.rfind("line 2: ", 0), 0u) << result.error;
}

INSTANTIATE_TEST_SUITE_P(Lines, TagFileErrorTest,
                         testing::Values(BadLine{"TooFewColumns", "300833B2DDD9014000000001 -"},
                                         BadLine{"EpcNotWholeWords", "300833B2DDD90140000000012 - -"},
                                         BadLine{"EpcNotHex", "XYZ833B2DDD9014000000001 - -"},
                                         BadLine{"UserNotHex", "300833B2DDD9014000000001 - zzzz"},
                                         BadLine{"PasswordTooLong", "300833B2DDD9014000000001 - - 123456789"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
