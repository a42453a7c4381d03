// AccessSpec parsing, target matching and the tag operations.
#include "sim/accessspec.h"

#include "llrp/type_numbers.h"

namespace sim {

namespace par = llrp::par;

namespace {

// The one trigger value for which parseAccessSpec takes over OperationCountValue; with another
// value operationCount stays 0, which means no such trigger.
constexpr uint8_t kStopOperationCount = 1;

namespace read_result { enum : uint8_t { Success = 0, NonspecificTagError = 1, NoResponse = 2 }; }
namespace write_result { enum : uint8_t { Success = 0, Overrun = 1, Locked = 2, NoResponse = 5 }; }
namespace kill_result { enum : uint8_t { Success = 0, ZeroKillPassword = 1, NoResponse = 4 }; }
namespace lock_result { enum : uint8_t { Success = 0, NonspecificTagError = 2, NoResponse = 3 }; }

enum LockPrivilege : uint8_t { kReadWrite = 0, kPermaLock = 1, kPermaUnlock = 2, kUnlock = 3 };

// Word 0 of the EPC bank holds the tag's CRC, which performWrite refuses to overwrite.
constexpr uint16_t kCrcWord = 0;
// In the reserved bank words 0 and 1 are the kill password, words 2 and 3 the access password.
constexpr uint16_t kAccessPasswordFirstWord = 2;

// Gen-2 access: a zero password means no Access command, leaving the tag
// secured only when its own access password is zero; a non-zero one that does
// not match makes the tag fall silent.
enum class Access { Open, Secured, Silent };

// With a tag password of 5, password 0 gives Open, 5 gives Secured and 6 gives Silent. With a tag
// password of 0, password 0 gives Secured and any other Silent.
Access accessWith(const Tag& tag, uint32_t password) {
  if (password == 0) return tag.accessPassword() == 0 ? Access::Secured : Access::Open;
  return password == tag.accessPassword() ? Access::Secured : Access::Silent;
}

// Locks apply to areas, not words. Only the reserved bank is split in two, so the word matters
// there alone.
LockArea areaOf(uint8_t memoryBank, uint16_t word) {
  switch (memoryBank) {
    case kReservedBank: return word < kAccessPasswordFirstWord ? kKillPasswordArea : kAccessPasswordArea;
    case kEpcBank: return kEpcArea;
    case kTidBank: return kTidArea;
    default: return kUserArea;
  }
}

// A permanent lock refuses the write even in the secured state, while Unlocked and PermaUnlocked
// allow it without the access password.
bool writable(const Tag& tag, LockArea area, Access access) {
  switch (tag.lock(area)) {
    case LockState::PermaLocked: return false;
    case LockState::Locked: return access == Access::Secured;
    default: return true;
  }
}

// Password areas that are locked cannot be read outside the secured state.
bool readable(const Tag& tag, LockArea area, Access access) {
  if (area != kKillPasswordArea && area != kAccessPasswordArea) return true;
  // Reading a password needs the same right as writing it, so a permanently locked one stays
  // unreadable even in the secured state.
  return writable(tag, area, access);
}

OpResult performRead(const OpSpec& op, const Tag& tag) {
  OpResult result{par::C1G2ReadOpSpecResult, read_result::Success, op.opSpecId, {}, 0};
  const Access access = accessWith(tag, op.password);
  if (access == Access::Silent) {
    result.result = read_result::NoResponse;
    return result;
  }
  const std::vector<uint16_t>& bank = tag.bank(op.memoryBank);
  // Word count 0 reads to the end of the bank, as Gen-2 defines it.
  const size_t count = op.wordCount != 0 ? op.wordCount : (op.wordPointer < bank.size() ? bank.size() - op.wordPointer : 0);
  // In a bank of 8 words, pointer 2 with word count 0 reads 6 words, pointer 8 with word count 0
  // has nothing left and fails, and pointer 6 with count 3 fails because 9 exceeds 8.
  if (count == 0 || op.wordPointer + count > bank.size()) {
    result.result = read_result::NonspecificTagError;  // the tag's memory overrun error
    return result;
  }
  for (size_t i = 0; i < count; ++i) {
    // Checked for each word because one read can cross areas: words 0 to 3 of the reserved bank
    // with only the access password locked fail at word 2.
    if (!readable(tag, areaOf(op.memoryBank, uint16_t(op.wordPointer + i)), access)) {
      result.result = read_result::NonspecificTagError;  // the tag's memory locked error
      // A read gives all its words or none, so those gathered before the locked one are dropped.
      result.readData.clear();
      return result;
    }
    result.readData.push_back(bank[op.wordPointer + i]);
  }
  return result;
}

OpResult performWrite(const OpSpec& op, Tag& tag) {
  OpResult result{par::C1G2WriteOpSpecResult, write_result::Success, op.opSpecId, {}, 0};
  const Access access = accessWith(tag, op.password);
  if (access == Access::Silent) {
    result.result = write_result::NoResponse;
    return result;
  }
  // One Gen-2 Write per word: the words before a failing one stay written.
  for (size_t i = 0; i < op.writeData.size(); ++i) {
    // Kept as size_t so that pointer 65535 plus 1 becomes 65536 and does not wrap to word 0.
    const size_t word = op.wordPointer + i;
    if (word >= tag.bank(op.memoryBank).size()) {
      result.result = write_result::Overrun;
      return result;
    }
    const bool storedCrc = op.memoryBank == kEpcBank && word == kCrcWord;
    if (storedCrc || !writable(tag, areaOf(op.memoryBank, uint16_t(word)), access)) {
      result.result = write_result::Locked;
      return result;
    }
    tag.storeWord(op.memoryBank, uint16_t(word), op.writeData[i]);
    // Stays in the result when a later word fails: three words written at pointer 6 of an 8-word
    // bank end as Overrun with wordsWritten 2.
    ++result.wordsWritten;
  }
  return result;
}

OpResult performKill(const OpSpec& op, Tag& tag) {
  OpResult result{par::C1G2KillOpSpecResult, kill_result::Success, op.opSpecId, {}, 0};
  // The zero test has to come first: otherwise password 0 would match a tag without a kill
  // password and kill it. The access password and the locks play no part here.
  if (tag.killPassword() == 0) result.result = kill_result::ZeroKillPassword;
  else if (op.password != tag.killPassword()) result.result = kill_result::NoResponse;
  else tag.kill();
  return result;
}

// Privilege 0 yields Locked in spite of its name: reading and writing then remain possible, but
// only from the secured state.
LockState lockStateFor(uint8_t privilege) {
  switch (privilege) {
    case kReadWrite: return LockState::Locked;
    case kPermaLock: return LockState::PermaLocked;
    case kPermaUnlock: return LockState::PermaUnlocked;
    default: return LockState::Unlocked;
  }
}

OpResult performLock(const OpSpec& op, Tag& tag) {
  OpResult result{par::C1G2LockOpSpecResult, lock_result::Success, op.opSpecId, {}, 0};
  // Lock is accepted in the secured state only; an open tag ignores it.
  if (accessWith(tag, op.password) != Access::Secured) {
    result.result = lock_result::NoResponse;
    return result;
  }
  // All payloads are checked before the first is applied, so a refused one leaves every lock as it
  // was.
  for (const LockPayload& payload : op.locks) {
    const LockState current = tag.lock(LockArea(payload.dataField));
    const LockState wanted = lockStateFor(payload.privilege);
    // A permanent state can only be confirmed: kPermaLock on a PermaLocked area passes, kUnlock on
    // it is refused.
    const bool permanent = current == LockState::PermaLocked || current == LockState::PermaUnlocked;
    if (payload.dataField >= kLockAreaCount || (permanent && current != wanted)) {
      result.result = lock_result::NonspecificTagError;
      return result;
    }
  }
  for (const LockPayload& payload : op.locks) tag.setLock(LockArea(payload.dataField), lockStateFor(payload.privilege));
  return result;
}

// One OpSpec serves all operation types, so every field is asked for whatever the type, and the
// perform function for that type uses those it needs.
OpSpec parseOp(const llrp::Element& element) {
  OpSpec op;
  op.type = element.typeNumber();
  op.opSpecId = uint16_t(element.get("OpSpecID"));
  // The kill operation carries its password under a field name of its own.
  op.password = uint32_t(element.get(op.type == par::C1G2Kill ? "KillPassword" : "AccessPassword"));
  op.memoryBank = uint8_t(element.get("MB"));
  op.wordPointer = uint16_t(element.get("WordPointer"));
  op.wordCount = uint16_t(element.get("WordCount"));
  for (uint32_t word : element.words("WriteData")) op.writeData.push_back(uint16_t(word));
  element.forEach(par::C1G2LockPayload, [&](const llrp::Element& payload) {
    op.locks.push_back({uint8_t(payload.get("Privilege")), uint8_t(payload.get("DataField"))});
  });
  return op;
}

// The bit counts are kept beside the bytes because a 12-bit mask fills two bytes, whose size alone
// would say 16.
TargetTag parseTarget(const llrp::Element& element) {
  TargetTag target;
  target.memoryBank = uint8_t(element.get("MB"));
  target.match = element.get("Match") != 0;
  target.pointer = uint16_t(element.get("Pointer"));
  const auto mask = element.bytes("TagMask");
  target.mask.assign(mask.begin(), mask.end());
  target.maskBits = element.bitCount("TagMask");
  const auto data = element.bytes("TagData");
  target.data.assign(data.begin(), data.end());
  target.dataBits = element.bitCount("TagData");
  return target;
}

}  // namespace

// Refers into the message that source owns, so it may be called only once source is set, and the
// reference lasts no longer than that message.
const llrp::Element& AccessSpec::element() const { return *source->child(par::AccessSpec); }

// Without targets every tag is selected. With several, the first that disagrees decides: a pattern
// with Match 0 that equals the tag's bits rejects it.
bool AccessSpec::selectsTag(const Tag& tag) const {
  for (const TargetTag& target : targets) {
    const bool equal = bitsMatch(tag, target.memoryBank, target.pointer, target.data, target.dataBits, target.mask,
                                 target.maskBits);
    if (equal != target.match) return false;
  }
  return true;
}

std::unique_ptr<AccessSpec> parseAccessSpec(std::unique_ptr<llrp::Message> addAccessSpec) {
  auto spec = std::make_unique<AccessSpec>();
  const llrp::Element& element = *addAccessSpec->child(par::AccessSpec);
  spec->id = uint32_t(element.get("AccessSpecID"));
  spec->antennaId = uint16_t(element.get("AntennaID"));
  spec->roSpecId = uint32_t(element.get("ROSpecID"));
  if (const llrp::Element* stop = element.child(par::AccessSpecStopTrigger))
    if (stop->get("AccessSpecStopTrigger") == kStopOperationCount)
      spec->operationCount = uint16_t(stop->get("OperationCountValue"));
  // Operations keep the order of the command's children, which performOps relies on. Each child
  // other than the C1G2TagSpec becomes one, even of a type performOps does not handle.
  if (const llrp::Element* command = element.child(par::AccessCommand)) {
    if (const llrp::Element* tagSpec = command->child(par::C1G2TagSpec))
      tagSpec->forEach(par::C1G2TargetTag, [&](const llrp::Element& target) { spec->targets.push_back(parseTarget(target)); });
    for (const llrp::Element* op : command->children())
      if (op->typeNumber() != par::C1G2TagSpec) spec->ops.push_back(parseOp(*op));
  }
  if (const llrp::Element* report = element.child(par::AccessReportSpec))
    spec->accessReportTrigger = uint8_t(report->get("AccessReportTrigger"));
  // Only the ownership moves; the message stays where it is, and element() finds the AccessSpec in
  // it later.
  spec->source = std::move(addAccessSpec);
  return spec;
}

// The results match the operations by position but may be fewer. If the second of three operations
// fails, two results come back, the last holding the failure.
std::vector<OpResult> performOps(const std::vector<OpSpec>& ops, Tag& tag) {
  std::vector<OpResult> results;
  for (const OpSpec& op : ops) {
    switch (op.type) {
      case par::C1G2Read: results.push_back(performRead(op, tag)); break;
      case par::C1G2Write: results.push_back(performWrite(op, tag)); break;
      case par::C1G2Kill: results.push_back(performKill(op, tag)); break;
      case par::C1G2Lock: results.push_back(performLock(op, tag)); break;
      // An unknown type ends the run without a result of its own; the earlier results are kept.
      default: return results;
    }
    // Works for every operation type because Success is 0 in each of the result enums. Standing
    // outside the switch, the break leaves the loop.
    if (results.back().result != 0) break;
  }
  return results;
}

}  // namespace sim
