// Every message and parameter type of the registry, built generically with
// values that exercise each field kind, survives encode, decode and
// re-encode byte for byte and value for value. Generic over the registry so
// that no type can be forgotten.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

#include "llrp/codec.h"
#include "llrp/printer.h"
#include "llrp_test_support.h"

namespace llrp {
namespace {

using test::coreRegistry;
using test::hexText;

// Two sets of values: the first fills every array and sets every bit field,
// the second leaves arrays empty and alternates bits.
enum class Values { Full, Sparse };

void PrintTo(Values values, std::ostream* out) { *out << (values == Values::Full ? "Full" : "Sparse"); }

void fillFields(Element& element, Values values) {
  const TypeDesc& type = element.type();
  bool full = values == Values::Full;
  for (size_t i = 0; i < type.fields.size(); ++i) {
    const FieldDesc& field = type.fields[i];
    const std::string& name = field.name;
    switch (field.kind) {
      case FieldKind::Reserved: break;
      case FieldKind::U1: element.set(name, full ? 1 : i % 2); break;
      case FieldKind::U2: element.set(name, full ? 3 : 2); break;
      case FieldKind::U8: element.set(name, 0xA5 - i); break;
      case FieldKind::S8: element.set(name, static_cast<uint64_t>(full ? -100 : 127)); break;
      case FieldKind::U16: element.set(name, 0xBEEF ^ i); break;
      case FieldKind::S16: element.set(name, static_cast<uint64_t>(full ? -1234 : 32767)); break;
      case FieldKind::U32: element.set(name, 0xDEADBEEF - i); break;
      case FieldKind::U64: element.set(name, full ? 0xFEDCBA9876543210 : 1700000000123456); break;
      case FieldKind::U96: {
        const uint8_t epc[12] = {0x30, 0x08, 0x33, 0xB2, 0xDD, 0xD9, 0x01, 0x40, 0x00, 0x00, 0x00, static_cast<uint8_t>(i)};
        element.setBytes(name, epc);
        break;
      }
      case FieldKind::U1V: {
        const uint8_t bits[] = {0xAB, 0xFF};
        element.setBits(name, bits, full ? 13 : 0);
        break;
      }
      case FieldKind::U8V: {
        const uint8_t bytes[] = {1, 0, 2, 0xFF};
        element.setBytes(name, full ? std::span<const uint8_t>(bytes) : std::span<const uint8_t>());
        break;
      }
      case FieldKind::U16V: {
        const uint16_t words[] = {0x1234, 0xFFFF, 0};
        element.setWords(name, full ? std::span<const uint16_t>(words) : std::span<const uint16_t>());
        break;
      }
      case FieldKind::U32V: {
        const uint32_t words[] = {920400, 0xFFFFFFFF, 0x80000000};
        element.setWords(name, full ? std::span<const uint32_t>(words) : std::span<const uint32_t>());
        break;
      }
      case FieldKind::UTF8V: element.setText(name, full ? "Reader \"R1\" 読み取り\t\\" : ""); break;
      case FieldKind::BytesToEnd: {
        const uint8_t vendor[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00};
        element.setBytes(name, full ? std::span<const uint8_t>(vendor) : std::span<const uint8_t>());
        break;
      }
    }
  }
}

// Builds element's fields and sub-parameters. Required slots are always
// filled; optional ones only while optionalLevels > 0 (two of a repeatable
// slot). `path` leads, one type per level, to a parameter that must be part
// of the message.
void populate(Element& element, Values values, int optionalLevels, std::span<const TypeDesc* const> path) {
  fillFields(element, values);
  bool pathPlaced = path.empty();
  for (const ParamSlot& slot : element.type().slots) {
    size_t count = optionalLevels > 0 ? (slot.many ? 2 : 1) : slot.minCount;
    if (!pathPlaced && slot.allows(path[0])) {
      pathPlaced = true;
      int levels = path.size() == 1 ? 1 : 0;  // the wanted parameter gets its optional children
      populate(element.add(*path[0]), values, levels, path.subspan(1));
      count = slot.many ? std::max<size_t>(count, 1) - 1 : 0;
    }
    for (size_t k = 0; k < count; ++k) {
      const TypeDesc* member = slot.allowed[(k + static_cast<size_t>(values)) % slot.allowed.size()];
      populate(element.add(*member), values, optionalLevels - 1, {});
    }
  }
  ASSERT_TRUE(pathPlaced) << element.name();
}

// The shortest chain of parameter types from some message down to `target`.
struct Route {
  const TypeDesc* message = nullptr;
  std::vector<const TypeDesc*> path;
};

Route routeTo(const TypeDesc* target) {
  std::map<const TypeDesc*, const TypeDesc*> cameFrom;
  std::deque<const TypeDesc*> queue(coreRegistry().messages().begin(), coreRegistry().messages().end());
  for (const TypeDesc* message : queue) cameFrom[message] = nullptr;
  while (!queue.empty()) {
    const TypeDesc* type = queue.front();
    queue.pop_front();
    if (type == target) break;
    for (const ParamSlot& slot : type->slots)
      for (const TypeDesc* member : slot.allowed)
        if (cameFrom.emplace(member, type).second) queue.push_back(member);
  }
  Route route;
  if (!cameFrom.count(target)) return route;
  for (const TypeDesc* type = target; type; type = cameFrom[type]) {
    if (type->isMessage) route.message = type;
    else route.path.insert(route.path.begin(), type);
  }
  return route;
}

void collectTypes(const Element& element, std::set<uint16_t>& seen) {
  for (const Element* child : element.children()) {
    seen.insert(child->typeNumber());
    collectTypes(*child, seen);
  }
}

// Encodes, decodes and re-encodes message; returns the decoded message.
std::unique_ptr<Message> roundTrip(const Message& message) {
  ErrorDetails error;
  std::vector<uint8_t> first = encodeToBytes(message, &error);
  EXPECT_EQ(error.resultCode, 0) << message.name() << ": " << formatError(error);
  auto decoded = decodeFromBytes(coreRegistry(), first, &error);
  EXPECT_NE(decoded, nullptr) << message.name() << ": " << formatError(error);
  if (!decoded) return nullptr;
  EXPECT_EQ(hexText(encodeToBytes(*decoded)), hexText(first)) << message.name();
  EXPECT_EQ(formatText(*decoded), formatText(message));
  return decoded;
}

class LlrpRoundTrip : public ::testing::TestWithParam<Values> {};

TEST_P(LlrpRoundTrip, EveryMessageTypeWithItsOptionalParameters) {
  for (const TypeDesc* type : coreRegistry().messages()) {
    auto message = Message::create(coreRegistry(), type->number, 0x80000000u + type->number);
    populate(*message, GetParam(), 2, {});
    roundTrip(*message);
  }
}

TEST_P(LlrpRoundTrip, EveryParameterTypeInsideAMessage) {
  std::set<uint16_t> decodedTypes;
  for (const TypeDesc* type : coreRegistry().parameters()) {
    Route route = routeTo(type);
    ASSERT_NE(route.message, nullptr) << type->name << " stands in no message";
    auto message = Message::create(coreRegistry(), route.message->number, type->number);
    populate(*message, GetParam(), 0, route.path);
    if (auto decoded = roundTrip(*message)) collectTypes(*decoded, decodedTypes);
  }
  EXPECT_EQ(decodedTypes.size(), coreRegistry().parameters().size());
}

INSTANTIATE_TEST_SUITE_P(Values, LlrpRoundTrip, ::testing::Values(Values::Full, Values::Sparse),
                         [](const auto& info) { return info.param == Values::Full ? "Full" : "Sparse"; });

}  // namespace
}  // namespace llrp
