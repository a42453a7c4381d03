// The inventory engine: rounds of an active ROSpec over its AISpec's
// antennas, access operations on the tags read, report triggers, AISpec and
// ROSpec stop triggers, periodic starts, keepalives and the report storm.
#include <algorithm>
#include <cmath>

#include "llrp/type_numbers.h"
#include "sim/clock.h"
#include "sim/reader.h"
#include "sim/rf_model.h"

namespace sim {

namespace msg = llrp::msg;
namespace par = llrp::par;

namespace {

constexpr uint8_t kEndOfAISpec = 0;
constexpr uint8_t kKeepalivePeriodic = 1;
// Storm tags: EPCs with this 32-bit prefix and a 64-bit serial, never in the population.
constexpr uint8_t kStormEpcPrefix[4] = {0xDE, 0xAD, 0x57, 0x0E};
constexpr int8_t kStormRssi = -55;

std::chrono::milliseconds ms(uint32_t value) { return std::chrono::milliseconds(value); }

}  // namespace

const ReportSpec& Reader::reportSpecOf(const ROSpec& spec) const {
  // Looked up afresh at each use, so a ROSpec without its own report spec follows a change to the
  // configuration's default even while it runs.
  return spec.reportSpec ? *spec.reportSpec : config_.roReportSpec;
}

void Reader::flushReports(std::vector<ReportEntry> entries, Messages& out) {
  for (auto& report : buildReports(entries, [this] { return newMessage(msg::RO_ACCESS_REPORT); }))
    out.push_back(std::move(report));
}

void Reader::sendKeepalive(Messages& out, Clock::time_point now) {
  if (config_.keepaliveType != kKeepalivePeriodic || now < nextKeepalive_) return;
  out.push_back(newMessage(msg::KEEPALIVE));
  // Counted from now and not from the missed due time, so a late tick sends one KEEPALIVE and no
  // burst to catch up.
  nextKeepalive_ = now + ms(config_.keepalivePeriodMs);
}

// One pass of the engine: keepalive, due periodic starts, then stop checks and at most one round
// for the active ROSpec. The stop checks come before the round, so a duration that ran out between
// rounds does not get an extra one.
Messages Reader::tick(Clock::time_point now) {
  Messages out;
  sendKeepalive(out, now);
  for (auto& spec : roSpecs_) {
    if (spec->state == ROSpecState::Inactive && spec->run.nextPeriodicStart && now >= *spec->run.nextPeriodicStart) {
      // Cleared before the start request, so one period gives one request. endROSpec sets the next
      // time once the run is over.
      spec->run.nextPeriodicStart.reset();
      requestStart(*spec, out, now);
    }
  }
  ROSpec* spec = activeROSpec();
  if (!spec) return out;
  if (spec->stopMs != 0 && now - spec->run.startedAt >= ms(spec->stopMs)) {
    endROSpec(*spec, ROSpecState::Inactive, out, now);
    // endROSpec may already have activated a waiting ROSpec; its first round is left to the next
    // tick.
    return out;
  }
  if (aiSpecDone(*spec, now)) {
    endAISpec(*spec, out, now);
    // Still Active means that the ROSpec moved on to its next AISpec, which can have its round in
    // this same tick.
    if (spec->state != ROSpecState::Active) return out;
  }
  if (now < spec->run.nextRoundAt) return out;
  runRound(*spec, out, now);
  spec->run.nextRoundAt += kRoundInterval;
  // Rounds keep a fixed grid unless the engine fell behind. With interval R and a round due at 0,
  // running it at 0.4R leaves the next at R; running it at 2.5R would leave it in the past, so it
  // becomes 3.5R and missed rounds are skipped.
  if (spec->run.nextRoundAt < now) spec->run.nextRoundAt = now + kRoundInterval;
  // Checked again at once so that triggers on tags or attempts end the AISpec right after the
  // round that met them.
  if (spec->state == ROSpecState::Active && aiSpecDone(*spec, now)) endAISpec(*spec, out, now);
  return out;
}

void Reader::runRound(ROSpec& spec, Messages& out, Clock::time_point now) {
  const AISpec& ai = spec.aiSpecs[spec.run.aiIndex];
  const uint64_t utc = utcMicrosNow();
  for (const InventorySpec& inventory : ai.inventorySpecs) {
    for (uint16_t antenna : ai.antennas) {
      // Antenna numbers start at 1 and the arrays at 0, so the list must hold real antenna
      // numbers: a 0 would index before the first element.
      if (!antennaConnected_[antenna - 1]) continue;
      // A copy, so the ROSpec's overrides below last for this antenna and round and leave the
      // reader's configuration as it was. They are applied in list order; where two carry the same
      // part, the later one wins.
      AntennaSetup setup = config_.antennas[antenna - 1];
      for (const llrp::Element* configuration : inventory.antennaConfigurations) {
        const uint64_t id = configuration->get("AntennaID");
        if (id == 0 || id == antenna) applyAntennaConfiguration(setup, *configuration);
      }
      for (Tag& tag : tags_) {
        const std::optional<int8_t> rssi = observeTag(tag, antenna, setup, random_);
        if (!rssi || !selectedByFilters(tag, setup.filters)) continue;
        TagRead read;
        // The tag's values are copied before readTag runs access operations on it, so the read
        // shows the tag as it was inventoried.
        read.epc = tag.epcBytes();
        read.pc = tag.pc();
        read.crc = tag.crc();
        read.roSpecId = spec.id;
        read.specIndex = uint16_t(spec.run.aiIndex + 1);
        read.inventoryParameterSpecId = inventory.id;
        read.antennaId = antenna;
        read.channelIndex = setup.channelIndex;
        read.rssi = *rssi;
        read.utcMicros = utc;
        // aiSeen holds the distinct EPCs of the current AISpec. A repeated EPC leaves lastNewTagAt
        // alone, which lets the idle trigger run out while known tags are still being read.
        if (spec.run.aiSeen.insert(read.epc).second) spec.run.lastNewTagAt = now;
        readTag(spec, tag, read, out);
      }
    }
  }
  addStormReads(spec, out, utc);
  // A round counts as an attempt even if it read no tag.
  ++spec.run.aiRounds;
}

void Reader::readTag(ROSpec& spec, Tag& tag, const TagRead& read, Messages& out) {
  for (size_t i = 0; i < accessSpecs_.size(); ++i) {
    AccessSpec& access = *accessSpecs_[i];
    if (!access.enabled || (access.roSpecId != 0 && access.roSpecId != spec.id) ||
        (access.antennaId != 0 && access.antennaId != read.antennaId) || !access.selectsTag(tag))
      continue;
    TagRead withResults = read;
    withResults.accessSpecId = access.id;
    withResults.opResults = performOps(access.ops, tag);
    if (access.accessReportTrigger.value_or(config_.accessReportTrigger) == kAccessReportEndOfAccessSpec) {
      // The results wait in the AccessSpec, with the selector in force now, while the ROSpec's own
      // buffer gets the same read without them.
      access.heldResults.push_back({withResults, reportSpecOf(spec).selector, read.utcMicros, 1});
      recordRead(spec, read, out);
    } else {
      recordRead(spec, withResults, out);
    }
    ++access.operationsDone;
    // An operation count stop trigger ends the AccessSpec, and LLRP deletes it then.
    if (access.operationCount != 0 && access.operationsDone >= access.operationCount) deleteAccessSpecAt(i, out);
    return;  // the first matching AccessSpec is the one performed
  }
  recordRead(spec, read, out);
}

void Reader::recordRead(ROSpec& spec, const TagRead& read, Messages& out) {
  const ReportSpec& reportSpec = reportSpecOf(spec);
  const bool newEntry = spec.run.unreported.add(read, reportSpec.selector);
  // The size is tested just for a new entry, since a merged read does not lengthen the buffer. An
  // n of 0 switches the count off, and kReportNone leaves the entries in the buffer.
  if (newEntry && reportSpec.trigger != kReportNone && reportSpec.n > 0 && spec.run.unreported.size() >= reportSpec.n)
    flushReports(spec.run.unreported.take(), out);
}

void Reader::addStormReads(ROSpec& spec, Messages& out, uint64_t utcMicros) {
  if (stormRate_ <= 0) return;
  const std::vector<uint16_t>& antennas = spec.aiSpecs[spec.run.aiIndex].antennas;
  // The fraction of a read is carried over to keep the average rate. At 2.5 reads a round, the
  // first round makes 2 and carries 0.5; the second reaches 3.0, makes 3 and carries 0.
  stormCarry_ += stormRate_ * std::chrono::duration<double>(kRoundInterval).count();
  const auto count = uint64_t(std::floor(stormCarry_));
  stormCarry_ -= double(count);
  for (uint64_t k = 0; k < count; ++k) {
    const uint64_t serial = stormSerial_++;
    std::vector<uint16_t> words = {uint16_t(kStormEpcPrefix[0] << 8 | kStormEpcPrefix[1]),
                                   uint16_t(kStormEpcPrefix[2] << 8 | kStormEpcPrefix[3])};
    // The serial follows the prefix with its high word first: serial 1 adds the words 0, 0, 0, 1,
    // which makes six EPC words in all.
    for (int shift = 48; shift >= 0; shift -= 16) words.push_back(uint16_t(serial >> shift));
    const std::vector<uint16_t> pcAndEpc = [&] {
      // The top five bits of the PC give the EPC length in words: 6 << 11 is 0x3000. The CRC below
      // covers this word and the EPC.
      std::vector<uint16_t> v{uint16_t(words.size() << 11)};
      v.insert(v.end(), words.begin(), words.end());
      return v;
    }();
    TagRead read;
    read.epc = wordsToBytes(words);
    read.pc = pcAndEpc[0];
    read.crc = gen2Crc16(pcAndEpc.data(), pcAndEpc.size());
    read.roSpecId = spec.id;
    read.specIndex = uint16_t(spec.run.aiIndex + 1);
    // Reads are dealt out in turn: with antennas 1 and 3, three reads go to 1, 3, 1. They bypass
    // aiSeen, so they do not affect the tag observation triggers.
    read.antennaId = antennas[k % antennas.size()];
    read.channelIndex = config_.antennas[read.antennaId - 1].channelIndex;
    read.rssi = kStormRssi;
    read.utcMicros = utcMicros;
    recordRead(spec, read, out);
  }
}

bool Reader::aiSpecDone(const ROSpec& spec, Clock::time_point now) const {
  const AISpec& ai = spec.aiSpecs[spec.run.aiIndex];
  const auto elapsed = now - spec.run.aiStartedAt;
  switch (ai.stopTrigger) {
    case kAIStopDuration:
    case kAIStopGpiWithTimeout:
      // A time of 0 sets no limit. For the GPI trigger, this function judges just the timeout.
      return ai.stopMs != 0 && elapsed >= ms(ai.stopMs);
    case kAIStopTagObservation: {
      const TagObservation& o = ai.observation;
      if (o.timeoutMs != 0 && elapsed >= ms(o.timeoutMs)) return true;
      // The timeout above holds even before the first round, but the other conditions need one;
      // otherwise a tag count of 0 would be met before reading began.
      if (spec.run.aiRounds == 0) return false;
      switch (o.type) {
        case kSeeNTags: return spec.run.aiSeen.size() >= o.numberOfTags;
        // lastNewTagAt starts at the AISpec's start, so an AISpec that sees no tag ends idleMs
        // after it began.
        case kNoNewTagsFor: return now - spec.run.lastNewTagAt >= ms(o.idleMs);
        case kNAttempts: return spec.run.aiRounds >= o.numberOfAttempts;
        default: return false;
      }
    }
    default:
      return false;
  }
}

void Reader::endAISpec(ROSpec& spec, Messages& out, Clock::time_point now) {
  // Reports go out ahead of the end event. With another trigger, the entries stay buffered across
  // AISpecs.
  if (reportSpecOf(spec).trigger == kReportEndOfAISpec) flushReports(spec.run.unreported.take(), out);
  if (eventEnabled(kAISpecEvent) || eventEnabled(kAISpecEventWithDetails)) {
    llrp::Element* data = nullptr;
    out.push_back(newEvent(data));
    llrp::Element& event = data->add(par::AISpecEvent);
    event.set("EventType", kEndOfAISpec).set("ROSpecID", spec.id).set("SpecIndex", spec.run.aiIndex + 1);
    if (eventEnabled(kAISpecEventWithDetails))
      event.add(par::C1G2SingulationDetails).set("NumCollisionSlots", 0).set("NumEmptySlots", 0);
  }
  // With two AISpecs, index 0 becomes 1 and the ROSpec goes on; 1 becomes 2, which ends it. The
  // index returns to 0 first, so that it stays valid for aiSpecs.
  if (++spec.run.aiIndex >= spec.aiSpecs.size()) {
    spec.run.aiIndex = 0;
    endROSpec(spec, ROSpecState::Inactive, out, now);
    return;
  }
  spec.run.aiStartedAt = now;
  spec.run.aiRounds = 0;
  // Tags are counted per AISpec: one seen in the previous AISpec is new again here.
  spec.run.aiSeen.clear();
  spec.run.lastNewTagAt = now;
}

}  // namespace sim
