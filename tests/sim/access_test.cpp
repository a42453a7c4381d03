// Tag memory access: an AccessSpec picks a tag by its EPC, reads or writes
// its memory with Gen-2 password and lock rules, reports the result in that
// tag's TagReportData, and ends after its operation count.
#include <gtest/gtest.h>

#include "sim/accessspec.h"
#include "sim_client_support.h"

namespace simtest {
namespace {

// The EPC as bytes, high byte first: the word 0x3034 given to makeTag is 0x30, 0x34 here.
const std::vector<uint8_t> kTag1Epc = {0x30, 0x34, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x00, 0x00, 0x00, 0x01};
const std::vector<uint8_t> kTag3Epc = {0x30, 0x34, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x00, 0x00, 0x00, 0x03};

class AccessTest : public SimulatorFixture {
protected:
  // Installs the AccessSpec, enables it, runs ROSpec 1 and returns the
  // TagReportData that carries the operation's result.
  std::unique_ptr<llrp::Message> runAccess(const AccessParams& access) {
    expectSuccess(*makeAddROSpec(registry(), ROSpecParams{}));
    expectSuccess(*makeAddAccessSpec(registry(), access));
    // The AccessSpec is enabled before the ROSpec, so it is already in force when the first
    // inventory starts.
    expectSuccess(*makeSpecCommand(registry(), msg::ENABLE_ACCESSSPEC, access.id, 212));
    expectSuccess(*makeSpecCommand(registry(), msg::ENABLE_ROSPEC, 1));
    // Reports that carry only inventory data are passed over. The loop ends with the first one
    // holding a read or write result, or with null when no further report comes, so callers assert
    // on the pointer before using it.
    for (;;) {
      auto report = client->receiveType(msg::RO_ACCESS_REPORT);
      if (!report) return nullptr;
      for (const llrp::Element* data : childrenOf(*report, par::TagReportData))
        if (data->child(par::C1G2ReadOpSpecResult) || data->child(par::C1G2WriteOpSpecResult)) return report;
    }
  }

  // The reference points into the report, which must outlive it. The first element with a result
  // of the given type is taken.
  static const llrp::Element& resultIn(const llrp::Message& report, uint16_t resultType) {
    for (const llrp::Element* data : childrenOf(report, par::TagReportData))
      if (const llrp::Element* result = data->child(resultType)) return *result;
    throw std::logic_error("no result");  // the tests assert on runAccess first
  }

  // Returns a copy of the tag as it is at this moment, so a test calls it after the report has
  // come. An EPC that no tag has gives a tag made with empty memory instead of an error.
  sim::Tag tagWithEpc(const std::vector<uint8_t>& epc) const {
    for (const sim::Tag& tag : simulator->tags())
      if (tag.epcBytes() == epc) return tag;
    return sim::Tag({}, {}, {});
  }
};

TEST_F(AccessTest, ReadsUserMemoryOfTheChosenTagAndReportsItInThatTagsData) {
  sim::SimulatorOptions options;
  options.tags = standardTags();
  options.tags[2] = makeTag({0x3034, 0x1234, 0x5678, 0x9ABC, 0x0000, 0x0003}, {kNear, kFar, kNear, kFar},
                            {0xCAFE, 0xBEEF, 0x1234, 0x5678});
  startSimulator(std::move(options));
  AccessParams access;
  access.epc = kTag3Epc;
  // Word 1 and a count of 2 select 0xBEEF and 0x1234 from the four words above, which shows that
  // the pointer counts words from 0 and not bytes.
  access.wordPointer = 1;
  access.wordCount = 2;
  auto report = runAccess(access);
  ASSERT_TRUE(report);
  for (const llrp::Element* data : childrenOf(*report, par::TagReportData)) {
    const llrp::Element* result = data->child(par::C1G2ReadOpSpecResult);
    // Tags that were only inventoried have no result and are skipped. runAccess returned a report
    // with at least one result, so the checks below cannot be passed over altogether.
    if (!result) continue;
    EXPECT_EQ(epcHex(*data), hexOf(kTag3Epc));
    EXPECT_EQ(result->get("Result"), 0u);
    EXPECT_EQ(result->get("OpSpecID"), 3u);
    const auto words = result->words("ReadData");
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.end()), (std::vector<uint32_t>{0xBEEF, 0x1234}));
    ASSERT_TRUE(data->child(par::AccessSpecID));
    EXPECT_EQ(data->child(par::AccessSpecID)->get("AccessSpecID"), 1u);
  }
}

TEST_F(AccessTest, WritesUserMemoryAndTheAccessSpecEndsAfterItsOneOperation) {
  startSimulator();
  AccessParams access;
  access.epc = kTag1Epc;
  access.opType = par::C1G2Write;
  access.wordPointer = 4;
  access.writeData = {0x0102, 0x0304, 0x0506};
  auto report = runAccess(access);
  ASSERT_TRUE(report);
  const llrp::Element& result = resultIn(*report, par::C1G2WriteOpSpecResult);
  EXPECT_EQ(result.get("Result"), 0u);
  EXPECT_EQ(result.get("NumWordsWritten"), 3u);
  const sim::Tag written = tagWithEpc(kTag1Epc);
  const std::vector<uint16_t>& user = written.bank(sim::kUserBank);
  ASSERT_GE(user.size(), 7u);
  // Looks at words 3 to 7: the three written ones are 4 to 6, and the zero on each side shows that
  // the write did not spill over.
  EXPECT_EQ(std::vector<uint16_t>(user.begin() + 3, user.begin() + 8),
            (std::vector<uint16_t>{0, 0x0102, 0x0304, 0x0506, 0}));
  // Operation_Count 1: the reader deletes the AccessSpec after it.
  auto specs = transact(*makeMessage(registry(), msg::GET_ACCESSSPECS, 44));
  ASSERT_TRUE(specs);
  EXPECT_TRUE(childrenOf(*specs, par::AccessSpec).empty());
}

struct PasswordCase {
  const char* name;
  // 0 makes an open tag, which takes writes without a password.
  uint32_t tagPassword;
  uint32_t givenPassword;
  uint16_t opType;
  // The codes depend on the operation: a silent tag gives 5 for a write but 2 for a read, while 2
  // for a write means locked memory.
  uint8_t expectedResult;
};

// AccessTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AccessPasswordTest : public AccessTest, public testing::WithParamInterface<PasswordCase> {};

TEST_P(AccessPasswordTest, GivesTheResultOfLlrp) {
  const PasswordCase& c = GetParam();
  sim::SimulatorOptions options;
  // The only tag in the field, its user memory filled with 0x1111, so that a word changed to
  // 0xABCD can only come from the write.
  options.tags = {makeTag({0x3034, 0x1234, 0x5678, 0x9ABC, 0x0000, 0x0001}, {kNear, kFar, kFar, kFar},
                          std::vector<uint16_t>(8, 0x1111), c.tagPassword)};
  startSimulator(std::move(options));
  AccessParams access;
  access.epc = kTag1Epc;
  access.opType = c.opType;
  access.accessPassword = c.givenPassword;
  access.writeData = {0xABCD};
  auto report = runAccess(access);
  ASSERT_TRUE(report);
  const uint16_t resultType = c.opType == par::C1G2Read ? par::C1G2ReadOpSpecResult : par::C1G2WriteOpSpecResult;
  EXPECT_EQ(resultIn(*report, resultType).get("Result"), c.expectedResult);
  const uint16_t stored = tagWithEpc(kTag1Epc).bank(sim::kUserBank)[0];
  // Only a write that reports success may change the word. Reads and refused or unanswered writes
  // must leave 0x1111, so a result that disagrees with the memory is caught.
  EXPECT_EQ(stored, c.opType == par::C1G2Write && c.expectedResult == 0 ? 0xABCD : 0x1111);
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, AccessPasswordTest,
    testing::Values(
        PasswordCase{"OpenTagIsWrittenWithoutPassword", 0, 0, par::C1G2Write, 0},
        PasswordCase{"ProtectedTagIsReadWithoutPassword", 0x12345678, 0, par::C1G2Read, 0},
        PasswordCase{"ProtectedTagRefusesWriteWithoutPassword", 0x12345678, 0, par::C1G2Write, 2},  // locked
        PasswordCase{"ProtectedTagIsWrittenWithItsPassword", 0x12345678, 0x12345678, par::C1G2Write, 0},
        PasswordCase{"WrongPasswordSilencesTheTagOnWrite", 0x12345678, 0x87654321, par::C1G2Write, 5},  // no response
        PasswordCase{"WrongPasswordSilencesTheTagOnRead", 0x12345678, 0x87654321, par::C1G2Read, 2},
        PasswordCase{"PasswordGivenToAnOpenTagSilencesIt", 0, 0x11111111, par::C1G2Read, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccessTest, EndOfAccessSpecReportComesWithoutStoppingTheROSpec) {
  startSimulator();
  AccessParams access;
  access.epc = kTag1Epc;
  ROSpecParams roSpec;
  // With no reports from the running inventory, a report that arrives now must come from the
  // AccessSpec, and it holds the data of the one tag accessed.
  roSpec.n = 0;  // the inventory itself reports only at its end
  expectSuccess(*makeAddROSpec(registry(), roSpec));
  expectSuccess(*makeAddAccessSpec(registry(), access));
  expectSuccess(*makeSpecCommand(registry(), msg::ENABLE_ACCESSSPEC, 1, 212));
  expectSuccess(*makeSpecCommand(registry(), msg::ENABLE_ROSPEC, 1));
  auto report = client->receiveType(msg::RO_ACCESS_REPORT);
  ASSERT_TRUE(report);
  const auto data = childrenOf(*report, par::TagReportData);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_TRUE(data[0]->child(par::C1G2ReadOpSpecResult));
}

// Gen-2 memory rules, on the tag itself.
struct MemoryCase {
  const char* name;
  // Run directly on a tag through performOps, with no simulator or connection between.
  sim::OpSpec op;
  uint8_t expectedResult;
  uint16_t expectedWords;  // read: words returned; write: words written
};

class TagMemoryTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(TagMemoryTest, FollowsGen2) {
  // The sizes decide the expected values in the cases: six EPC words, two TID words and four user
  // words, all zero in the user bank.
  sim::Tag tag({0x3034, 0x0000, 0x0000, 0x0000, 0x0000, 0x0001}, {0xE280, 0x1130}, std::vector<uint16_t>(4, 0));
  const MemoryCase& c = GetParam();
  const std::vector<sim::OpResult> results = sim::performOps({c.op}, tag);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].result, c.expectedResult);
  // A read is judged by the words it returned and a write by the words it stored, also when the
  // operation failed part-way.
  EXPECT_EQ(c.op.type == par::C1G2Read ? results[0].readData.size() : results[0].wordsWritten, c.expectedWords);
}

sim::OpSpec readOp(uint8_t bank, uint16_t pointer, uint16_t count) {
  sim::OpSpec op;
  op.type = par::C1G2Read;
  op.memoryBank = bank;
  op.wordPointer = pointer;
  op.wordCount = count;
  return op;
}

sim::OpSpec writeOp(uint8_t bank, uint16_t pointer, std::vector<uint16_t> data) {
  sim::OpSpec op;
  op.type = par::C1G2Write;
  op.memoryBank = bank;
  op.wordPointer = pointer;
  op.writeData = std::move(data);
  return op;
}

// With four user words, a count of 0 from word 1 reads 3. Reading two from word 3 fails and
// returns none, whereas writing three from word 2 stores two and still reports an error. The EPC
// bank has 8 words: the CRC, the PC and six of EPC.
INSTANTIATE_TEST_SUITE_P(
    Rules, TagMemoryTest,
    testing::Values(MemoryCase{"ReadWithinTheBank", readOp(sim::kUserBank, 2, 2), 0, 2},
                    MemoryCase{"WordCountZeroReadsToTheEnd", readOp(sim::kUserBank, 1, 0), 0, 3},
                    MemoryCase{"ReadPastTheEndFails", readOp(sim::kUserBank, 3, 2), 1, 0},
                    MemoryCase{"EpcBankReadsCrcPcAndEpc", readOp(sim::kEpcBank, 0, 8), 0, 8},
                    MemoryCase{"WritePastTheEndWritesWhatFits", writeOp(sim::kUserBank, 2, {1, 2, 3}), 1, 2},
                    MemoryCase{"TidIsPermalocked", writeOp(sim::kTidBank, 0, {1}), 2, 0},
                    MemoryCase{"StoredCrcIsNotWritable", writeOp(sim::kEpcBank, 0, {1}), 2, 0},
                    MemoryCase{"AccessPasswordIsWritableOnAnOpenTag", writeOp(sim::kReservedBank, 2, {1, 2}), 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The top five bits of the PC word hold the EPC length in words: 0x3000 gives 6 and 0x2000 gives
// 4.
TEST(TagMemory, WritingThePcWordChangesTheEpcLengthAndTheCrcFollows) {
  sim::Tag tag({0x3034, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555}, {}, {});
  EXPECT_EQ(tag.pc(), 0x3000);
  const uint16_t crcBefore = tag.crc();
  // Word 0 of the EPC bank is the CRC, so the PC is word 1. Nothing else is written: the shorter
  // EPC is the first four of the six words, 3034 to 3333.
  ASSERT_EQ(sim::performOps({writeOp(sim::kEpcBank, 1, {0x2000})}, tag)[0].result, 0);
  EXPECT_EQ(tag.epcWordCount(), 4);
  EXPECT_EQ(hexOf(tag.epcBytes()), "3034111122223333");
  // The CRC covers the PC and the EPC, so it has to be worked out anew when the PC word changes.
  EXPECT_NE(tag.crc(), crcBefore);
}

}  // namespace
}  // namespace simtest
