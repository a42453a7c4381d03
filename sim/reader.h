// The simulated reader: configuration, ROSpecs, AccessSpecs, tags and
// antennas, with the LLRP request handling (a decoded request in, the
// messages to send back out) and the inventory engine's clock (tick). Knows
// nothing of sockets or threads: the caller serialises every call and sends
// what comes back; tests drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "llrp/element.h"
#include "sim/accessspec.h"
#include "sim/device.h"
#include "sim/llrp_status.h"
#include "sim/reader_config.h"
#include "sim/rospec.h"
#include "sim/tag.h"

namespace sim {

using Messages = std::vector<std::unique_ptr<llrp::Message>>;

// How often an active ROSpec runs an inventory round.
inline constexpr std::chrono::milliseconds kRoundInterval{50};

// ConnectionAttemptEvent Status values.
enum ConnectionAttemptStatus : uint16_t {
  kConnectionSuccess = 0,
  kReaderInitiatedConnectionExists = 1,
  kClientInitiatedConnectionExists = 2,
};

struct Reply {
  Messages messages;             // the response first, then what the request set off
  bool closeConnection = false;  // CLOSE_CONNECTION: close once these are sent
  bool releaseHeld = false;      // ENABLE_EVENTS_AND_REPORTS
};

class Reader {
public:
  // The registry must outlive the reader.
  Reader(const llrp::TypeRegistry& registry, std::vector<Tag> tags, uint64_t seed);

  Reply handle(const llrp::Message& request, Clock::time_point now);
  // Runs what is due at now: ROSpec starts and stops, inventory rounds,
  // keepalives. Returns the reports and events to send.
  Messages tick(Clock::time_point now);

  // READER_EVENT_NOTIFICATIONs of the connection.
  std::unique_ptr<llrp::Message> connectionAttemptEvent(uint16_t status);
  std::unique_ptr<llrp::Message> connectionCloseEvent();
  std::unique_ptr<llrp::Message> readerExceptionEvent(const std::string& text);
  // A reader exception as the reader reports it: the event, when enabled.
  Messages raiseReaderException(const std::string& text);
  // Changes an antenna's connected state; the AntennaEvent, when enabled and
  // the state changed.
  Messages setAntennaConnected(uint16_t antennaId, bool connected);
  bool holdsEventsAndReportsUponReconnect() const { return config_.holdEventsAndReportsUponReconnect; }

  void setTags(std::vector<Tag> tags) { tags_ = std::move(tags); }
  const std::vector<Tag>& tags() const { return tags_; }
  // A report storm: this many new, distinct tags per second on top of the
  // population while a ROSpec is active (0: none).
  void setStormRate(double tagsPerSecond) { stormRate_ = tagsPerSecond; }
  bool inventoryActive() const { return activeROSpec() != nullptr; }
  // How many times a ROSpec has become active so far.
  uint64_t activations() const { return activations_; }

  // A new reader-initiated message with the next message ID.
  std::unique_ptr<llrp::Message> newMessage(uint16_t messageType);

private:
  std::unique_ptr<llrp::Message> newResponse(const llrp::Message& request, const Status& status);
  // The reply to a request: its response with this status, then what the request set off.
  Reply answer(const llrp::Message& request, const Status& status, Messages setOff = {});
  std::unique_ptr<llrp::Message> errorMessage(const llrp::Message& request, const Status& status);
  bool eventEnabled(uint16_t eventType) const { return config_.eventEnabled[eventType]; }
  std::unique_ptr<llrp::Message> newEvent(llrp::Element*& data);

  Reply handleCapabilities(const llrp::Message& request);
  Reply handleGetConfig(const llrp::Message& request);
  Reply handleSetConfig(const llrp::Message& request, Clock::time_point now);
  Reply handleGetReport(const llrp::Message& request);
  Reply handleCloseConnection(const llrp::Message& request);

  // ROSpecs (reader_rospecs.cpp).
  Reply addROSpec(const llrp::Message& request);
  Reply deleteROSpec(const llrp::Message& request, Clock::time_point now);
  Reply enableROSpec(const llrp::Message& request, Clock::time_point now);
  Reply disableROSpec(const llrp::Message& request, Clock::time_point now);
  Reply startROSpec(const llrp::Message& request, Clock::time_point now);
  Reply stopROSpec(const llrp::Message& request, Clock::time_point now);
  Reply getROSpecs(const llrp::Message& request);
  ROSpec* findROSpec(uint32_t id);
  ROSpec* activeROSpec() const;
  void requestStart(ROSpec& spec, Messages& out, Clock::time_point now);
  void startPending(Messages& out, Clock::time_point now);
  void activate(ROSpec& spec, Messages& out, Clock::time_point now);
  void endROSpec(ROSpec& spec, ROSpecState next, Messages& out, Clock::time_point now, uint32_t preemptedBy = 0);
  void deleteAllROSpecs(Messages& out, Clock::time_point now);
  void addROSpecEvent(Messages& out, uint8_t eventType, uint32_t roSpecId, uint32_t preemptingId);

  // AccessSpecs (reader_accessspecs.cpp).
  Reply addAccessSpec(const llrp::Message& request);
  Reply deleteAccessSpec(const llrp::Message& request);
  Reply enableAccessSpec(const llrp::Message& request, bool enable);
  Reply getAccessSpecs(const llrp::Message& request);
  AccessSpec* findAccessSpec(uint32_t id);
  void deleteAccessSpecAt(size_t index, Messages& out);

  // Inventory (reader_inventory.cpp).
  const ReportSpec& reportSpecOf(const ROSpec& spec) const;
  void runRound(ROSpec& spec, Messages& out, Clock::time_point now);
  void readTag(ROSpec& spec, Tag& tag, const TagRead& read, Messages& out);
  void recordRead(ROSpec& spec, const TagRead& read, Messages& out);
  void addStormReads(ROSpec& spec, Messages& out, uint64_t utcMicros);
  bool aiSpecDone(const ROSpec& spec, Clock::time_point now) const;
  void endAISpec(ROSpec& spec, Messages& out, Clock::time_point now);
  void flushReports(std::vector<ReportEntry> entries, Messages& out);
  void sendKeepalive(Messages& out, Clock::time_point now);

  const llrp::TypeRegistry& registry_;
  ReaderConfig config_ = ReaderConfig::factoryDefault();
  uint32_t configStateValue_ = 0;
  std::array<bool, kAntennaCount> antennaConnected_{};
  std::vector<Tag> tags_;
  std::vector<std::unique_ptr<ROSpec>> roSpecs_;        // in the order added
  std::vector<std::unique_ptr<AccessSpec>> accessSpecs_;  // in the order added
  std::vector<ReportEntry> unreportedOfDeletedSpecs_;    // trigger None, for GET_REPORT
  std::mt19937_64 random_;
  double stormRate_ = 0;
  double stormCarry_ = 0;
  uint64_t stormSerial_ = 0;
  Clock::time_point nextKeepalive_{};
  uint32_t nextMessageId_ = 1;
  uint64_t activations_ = 0;
};

}  // namespace sim
