// Messages and parameters as objects: field values keep their width and
// sign, unknown names are harmless, copies are deep and independent.
#include <gtest/gtest.h>

#include "llrp/codec.h"
#include "llrp/type_numbers.h"
#include "llrp_test_support.h"

namespace llrp {
namespace {

using test::coreRegistry;
using test::hexBytes;
using test::hexText;

// Builds message trees through the element interface and checks what a field, a child list or a
// copy holds afterwards. Message::create looks a type up in the shared registry, add appends a
// child and returns it, and set returns the element it was called on, so whole trees are written
// as chains. Results are read back with the getters or through encodeToBytes, which also shows
// bits that have no getter. Each test makes its own messages; only the registry is shared.
TEST(LlrpElement, CreatesOnlyCoreMessageTypes) {
  EXPECT_NE(Message::create(coreRegistry(), msg::KEEPALIVE), nullptr);
  EXPECT_NE(Message::create(coreRegistry(), "KEEPALIVE_ACK", 3), nullptr);
  EXPECT_EQ(Message::create(coreRegistry(), 5), nullptr);
  EXPECT_EQ(Message::create(coreRegistry(), 0xFFFF), nullptr);
  // The registry knows this name, but as a parameter, so it must not yield a message.
  EXPECT_EQ(Message::create(coreRegistry(), "ROSpec"), nullptr);
  EXPECT_EQ(Message::create(coreRegistry(), "NO_SUCH_MESSAGE"), nullptr);

  auto message = Message::create(coreRegistry(), "ERROR_MESSAGE", 77);
  EXPECT_EQ(message->typeNumber(), msg::ERROR_MESSAGE);
  EXPECT_EQ(message->messageId(), 77u);
  EXPECT_TRUE(message->isMessage());
  EXPECT_EQ(&message->message(), message.get());
}

TEST(LlrpElement, IntegerFieldsKeepTheirWidthAndSign) {
  auto message = Message::create(coreRegistry(), msg::RO_ACCESS_REPORT, 1);
  Element& entry = message->add(par::RFSurveyReportData).add(par::FrequencyRSSILevelEntry);
  // set takes a uint64_t and the field keeps its low bits: 0x80 in eight signed bits reads as
  // -128, -5 arrives as 0xFB and reads as -5 again, and 0x100000001 loses its 33rd bit and leaves
  // 1.
  entry.set("AverageRSSI", 0x80).set("PeakRSSI", static_cast<uint64_t>(-5)).set("Bandwidth", 0x1'0000'0001);
  EXPECT_EQ(entry.getSigned("AverageRSSI"), -128);
  EXPECT_EQ(entry.getSigned("PeakRSSI"), -5);
  EXPECT_EQ(entry.get("Bandwidth"), 1u);

  auto config = Message::create(coreRegistry(), msg::SET_READER_CONFIG, 1);
  config->set("ResetToFactoryDefault", 3);
  EXPECT_EQ(config->get("ResetToFactoryDefault"), 1u);
  Element& properties = config->add(par::AntennaProperties).set("AntennaGain", 0xFFFF).set("AntennaID", 0x12345);
  EXPECT_EQ(properties.getSigned("AntennaGain"), -1);
  EXPECT_EQ(properties.get("AntennaID"), 0x2345u);
}

TEST(LlrpElement, UnknownFieldNamesReadEmptyAndAreIgnored) {
  auto message = Message::create(coreRegistry(), msg::SET_READER_CONFIG, 1);
  message->set("NoSuchField", 5).set("", 1).setText("NoSuchField", "x");
  EXPECT_EQ(message->get("NoSuchField"), 0u);
  EXPECT_EQ(message->get(""), 0u);  // the reserved bits have no name to reach them by
  EXPECT_TRUE(message->bytes("NoSuchField").empty());
  EXPECT_TRUE(message->text("NoSuchField").empty());
  // The type word 04 03 is version 1 shifted left by 10 plus type 3, and 0B counts the 10 header
  // bytes and one field byte. That last byte is still 00, so none of the ignored calls reached a
  // stored bit.
  EXPECT_EQ(hexText(encodeToBytes(*message)), "04 03 00 00 00 0B 00 00 00 01 00");
}

TEST(LlrpElement, BitArraysCountTheirBits) {
  auto message = Message::create(coreRegistry(), msg::ADD_ACCESSSPEC, 1);
  Element& target = message->add(par::AccessSpec).add(par::AccessCommand).add(par::C1G2TagSpec).add(par::C1G2TargetTag);
  target.setBytes("TagMask", hexBytes("FF FF FF"));
  EXPECT_EQ(target.bitCount("TagMask"), 24);
  const uint8_t data[] = {0xAB, 0xFF, 0xEE};
  target.setBits("TagData", data, 13);
  EXPECT_EQ(target.bitCount("TagData"), 13);
  EXPECT_EQ(hexText(target.bytes("TagData")), "AB F8");  // the 3 pad bits cleared, the extra byte dropped
}

TEST(LlrpElement, ANewEpc96EncodesAsTwelveZeroBytes) {
  auto message = Message::create(coreRegistry(), msg::RO_ACCESS_REPORT, 1);
  message->add(par::TagReportData).add(par::EPC_96);
  // 8D is the TV marker 0x80 plus type 13. The tag's length 0x11 is 4 + 13 and the message's 0x1B
  // is 10 + 17, so the unset EPC still takes its full 12 bytes.
  EXPECT_EQ(hexText(encodeToBytes(*message)),
            "04 3D 00 00 00 1B 00 00 00 01 00 F0 00 11 8D 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(LlrpElement, ChildrenAreFoundByTypeInWireOrder) {
  auto message = Message::create(coreRegistry(), msg::RO_ACCESS_REPORT, 1);
  for (uint16_t antenna = 1; antenna <= 3; ++antenna) message->add("TagReportData").add(par::AntennaID).set("AntennaID", antenna);
  // A fourth child of another type, which forEach must skip while children() counts it.
  message->add(par::Custom);
  std::vector<uint64_t> antennas;
  message->forEach(par::TagReportData, [&](const Element& tag) { antennas.push_back(tag.child(par::AntennaID)->get("AntennaID")); });
  EXPECT_EQ(antennas, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(message->children().size(), 4u);
  EXPECT_EQ(message->child(par::RFSurveyReportData), nullptr);
  message->clearChildren();
  EXPECT_TRUE(message->children().empty());
}

TEST(LlrpElement, CopiesAreDeepAndIndependentOfTheirSource) {
  auto source = decodeFromBytes(
      coreRegistry(),
      hexBytes("04 3D 00 00 00 32 00 00 00 05  00 F0 00 28  8D 30 08 33 B2 DD D9 01 40 00 00 00 01  81 00 01  86 80"
               "  90 00 00 00 07  01 5D 00 0D 00 00 01 00 02 12 34 AB CD"));
  ASSERT_NE(source, nullptr);
  std::vector<uint8_t> sourceBytes = encodeToBytes(*source);

  auto target = Message::create(coreRegistry(), msg::RO_ACCESS_REPORT, 5);
  // The source has this one child and target was given the same ID 5, so target must encode to the
  // source's bytes too.
  Element& copy = target->addCopy(*source->child(par::TagReportData));
  auto clone = Message::clone(*source);
  source.reset();  // the copies own their memory

  EXPECT_EQ(hexText(encodeToBytes(*target)), hexText(sourceBytes));
  EXPECT_EQ(hexText(encodeToBytes(*clone)), hexText(sourceBytes));
  EXPECT_EQ(&copy.message(), target.get());
  copy.child(par::AntennaID)->set("AntennaID", 2);
  EXPECT_EQ(clone->child(par::TagReportData)->child(par::AntennaID)->get("AntennaID"), 1u);

  // A copy of an element into itself copies what it held before.
  Element& tag = *clone->child(par::TagReportData);
  tag.addCopy(tag);
  // The five original children plus the copy make six; the copy itself has five, because it must
  // not contain itself.
  EXPECT_EQ(tag.children().size(), 6u);
  EXPECT_EQ(tag.children().back()->children().size(), 5u);
}

}  // namespace
}  // namespace llrp
