// Factory defaults and the LLRP forms of the reader's configuration.
#include "sim/reader_config.h"

#include "llrp/type_numbers.h"

namespace sim {

namespace {

// Translates between LLRP elements and the plain structs of the reader's configuration, in both
// directions. The parse and apply functions read a request into the structs; the write functions
// build the elements of a response from them. Antenna settings are merged, so what a request omits
// keeps its value, whereas a report spec is replaced as a whole. An antenna or port number of 0 in
// a query, or an antenna number of 0 in a setting, stands for all of them.
enum RequestedData : uint8_t {
  kAll = 0, kIdentification, kAntennaProperties, kAntennaConfiguration, kROReportSpec,
  kReaderEventNotificationSpec, kAccessReportSpec, kLLRPConfigurationStateValue, kKeepaliveSpec,
  kGPIPortCurrentState, kGPOWriteData, kEventsAndReports
};

bool wants(const ConfigQuery& query, RequestedData part) {
  return query.requestedData == kAll || query.requestedData == part;
}

// Real numbers start at 1, which leaves 0 free as the wildcard: selected(0, 3) and selected(3, 3)
// hold, selected(2, 3) does not.
bool selected(uint16_t wanted, uint16_t number) { return wanted == 0 || wanted == number; }

// A missing mask or action is not an error; the matching members keep the defaults of
// SelectFilter.
SelectFilter parseFilter(const llrp::Element& filter) {
  SelectFilter result;
  result.truncate = uint8_t(filter.get("T"));
  if (const llrp::Element* mask = filter.child(llrp::par::C1G2TagInventoryMask)) {
    result.memoryBank = uint8_t(mask->get("MB"));
    result.pointer = uint16_t(mask->get("Pointer"));
    const auto bytes = mask->bytes("TagMask");
    result.mask.assign(bytes.begin(), bytes.end());
    // The length is kept in bits because the bytes alone do not give it: a 12-bit mask and a
    // 16-bit mask both fill two bytes.
    result.maskBits = mask->bitCount("TagMask");
  }
  if (const llrp::Element* action = filter.child(llrp::par::C1G2TagInventoryStateUnawareFilterAction))
    result.action = uint8_t(action->get("Action"));
  return result;
}

// Writes both the mask and the action every time, so a filter that arrived without one of them is
// reported with the stored default values.
void writeFilter(llrp::Element& command, const SelectFilter& filter) {
  llrp::Element& element = command.add(llrp::par::C1G2Filter);
  element.set("T", filter.truncate);
  element.add(llrp::par::C1G2TagInventoryMask)
      .set("MB", filter.memoryBank)
      .set("Pointer", filter.pointer)
      .setBits("TagMask", filter.mask, filter.maskBits);
  element.add(llrp::par::C1G2TagInventoryStateUnawareFilterAction).set("Action", filter.action);
}

void applyInventoryCommand(AntennaSetup& setup, const llrp::Element& command) {
  setup.tagInventoryStateAware = command.get("TagInventoryStateAware") != 0;
  // The filter list is replaced, not extended, so a command without filters removes the earlier
  // ones. The RF and singulation settings below change only when their element is present.
  setup.filters.clear();
  command.forEach(llrp::par::C1G2Filter, [&](const llrp::Element& filter) { setup.filters.push_back(parseFilter(filter)); });
  if (const llrp::Element* rf = command.child(llrp::par::C1G2RFControl)) {
    setup.modeIndex = uint16_t(rf->get("ModeIndex"));
    setup.tari = uint16_t(rf->get("Tari"));
  }
  if (const llrp::Element* singulation = command.child(llrp::par::C1G2SingulationControl)) {
    setup.session = uint8_t(singulation->get("Session"));
    setup.tagPopulation = uint16_t(singulation->get("TagPopulation"));
    setup.tagTransitTime = uint32_t(singulation->get("TagTransitTime"));
  }
}

ContentSelector parseSelector(const llrp::Element& selector) {
  ContentSelector result;
  result.roSpecId = selector.get("EnableROSpecID");
  result.specIndex = selector.get("EnableSpecIndex");
  result.inventoryParameterSpecId = selector.get("EnableInventoryParameterSpecID");
  result.antennaId = selector.get("EnableAntennaID");
  result.channelIndex = selector.get("EnableChannelIndex");
  result.peakRssi = selector.get("EnablePeakRSSI");
  result.firstSeenTimestamp = selector.get("EnableFirstSeenTimestamp");
  result.lastSeenTimestamp = selector.get("EnableLastSeenTimestamp");
  result.tagSeenCount = selector.get("EnableTagSeenCount");
  result.accessSpecId = selector.get("EnableAccessSpecID");
  // Several memory selectors are merged by OR: if one enables only the CRC and another only the PC
  // bits, both end up enabled, and a later selector cannot switch either off.
  selector.forEach(llrp::par::C1G2EPCMemorySelector, [&](const llrp::Element& memory) {
    result.crc = result.crc || memory.get("EnableCRC");
    result.pcBits = result.pcBits || memory.get("EnablePCBits");
  });
  return result;
}

void writeSelector(llrp::Element& parent, const ContentSelector& selector) {
  llrp::Element& element = parent.add(llrp::par::TagReportContentSelector);
  element.set("EnableROSpecID", selector.roSpecId)
      .set("EnableSpecIndex", selector.specIndex)
      .set("EnableInventoryParameterSpecID", selector.inventoryParameterSpecId)
      .set("EnableAntennaID", selector.antennaId)
      .set("EnableChannelIndex", selector.channelIndex)
      .set("EnablePeakRSSI", selector.peakRssi)
      .set("EnableFirstSeenTimestamp", selector.firstSeenTimestamp)
      .set("EnableLastSeenTimestamp", selector.lastSeenTimestamp)
      .set("EnableTagSeenCount", selector.tagSeenCount)
      .set("EnableAccessSpecID", selector.accessSpecId);
  // Written as a single memory selector even when the flags were merged from several, and also
  // when both are off.
  element.add(llrp::par::C1G2EPCMemorySelector).set("EnableCRC", selector.crc).set("EnablePCBits", selector.pcBits);
}

}  // namespace

// Starts from the member defaults and overrides those that differ. It supplies both the reader's
// initial configuration and the state that a reset returns to, so a change here affects both.
ReaderConfig ReaderConfig::factoryDefault() {
  ReaderConfig config;
  config.antennaGain.fill(600);
  config.roReportSpec.trigger = kReportEndOfROSpec;
  config.roReportSpec.n = 1;
  ContentSelector& selector = config.roReportSpec.selector;
  // Just these five report fields are switched on here; the others keep the defaults of
  // ContentSelector.
  selector.antennaId = true;
  selector.peakRssi = true;
  selector.firstSeenTimestamp = true;
  selector.lastSeenTimestamp = true;
  selector.tagSeenCount = true;
  config.eventEnabled[kReaderExceptionEvent] = true;
  config.eventEnabled[kAntennaEvent] = true;
  config.gpiEnabled.fill(true);
  return config;
}

// Merges into setup: an absent receiver, transmitter or inventory command leaves the matching
// settings alone. A caller that wants a clean start must pass a fresh AntennaSetup.
void applyAntennaConfiguration(AntennaSetup& setup, const llrp::Element& antennaConfiguration) {
  if (const llrp::Element* receiver = antennaConfiguration.child(llrp::par::RFReceiver))
    setup.receiverSensitivity = uint16_t(receiver->get("ReceiverSensitivity"));
  if (const llrp::Element* transmitter = antennaConfiguration.child(llrp::par::RFTransmitter)) {
    setup.hopTableId = uint16_t(transmitter->get("HopTableID"));
    setup.channelIndex = uint16_t(transmitter->get("ChannelIndex"));
    setup.transmitPower = uint16_t(transmitter->get("TransmitPower"));
  }
  // Commands are applied in turn to the same setup, so with several of them the filters of the
  // last one remain.
  antennaConfiguration.forEach(llrp::par::C1G2InventoryCommand,
                               [&](const llrp::Element& command) { applyInventoryCommand(setup, command); });
}

// Writes the complete setup, including values no client has ever set, so the element describes the
// antenna without reference to any defaults.
void writeAntennaConfiguration(llrp::Element& parent, uint16_t antennaId, const AntennaSetup& setup) {
  llrp::Element& element = parent.add(llrp::par::AntennaConfiguration);
  element.set("AntennaID", antennaId);
  element.add(llrp::par::RFReceiver).set("ReceiverSensitivity", setup.receiverSensitivity);
  element.add(llrp::par::RFTransmitter)
      .set("HopTableID", setup.hopTableId)
      .set("ChannelIndex", setup.channelIndex)
      .set("TransmitPower", setup.transmitPower);
  llrp::Element& command = element.add(llrp::par::C1G2InventoryCommand);
  command.set("TagInventoryStateAware", setup.tagInventoryStateAware);
  for (const SelectFilter& filter : setup.filters) writeFilter(command, filter);
  command.add(llrp::par::C1G2RFControl).set("ModeIndex", setup.modeIndex).set("Tari", setup.tari);
  command.add(llrp::par::C1G2SingulationControl)
      .set("Session", setup.session)
      .set("TagPopulation", setup.tagPopulation)
      .set("TagTransitTime", setup.tagTransitTime);
}

// Builds on a fresh ReportSpec, so a request without a content selector gets the default selector
// and not the one configured before.
ReportSpec parseReportSpec(const llrp::Element& roReportSpec) {
  ReportSpec spec;
  spec.trigger = uint8_t(roReportSpec.get("ROReportTrigger"));
  spec.n = uint16_t(roReportSpec.get("N"));
  if (const llrp::Element* selector = roReportSpec.child(llrp::par::TagReportContentSelector))
    spec.selector = parseSelector(*selector);
  return spec;
}

void writeReportSpec(llrp::Element& parent, const ReportSpec& spec) {
  llrp::Element& element = parent.add(llrp::par::ROReportSpec);
  element.set("ROReportTrigger", spec.trigger).set("N", spec.n);
  writeSelector(element, spec.selector);
}

void writeReaderConfig(llrp::Element& response, const ReaderConfig& config, const ConfigQuery& query,
                       const std::array<bool, kAntennaCount>& antennaConnected, uint32_t configStateValue) {
  if (wants(query, kIdentification))
    response.add(llrp::par::Identification).set("IDType", 0).setBytes("ReaderID", kReaderId);
  // The gain is signed, so it is widened through int64_t before becoming unsigned: -5 turns into
  // 2^64 - 5, whose low 16 bits still read as -5.
  if (wants(query, kAntennaProperties))
    for (uint16_t id = 1; id <= kAntennaCount; ++id)
      if (selected(query.antennaId, id))
        response.add(llrp::par::AntennaProperties)
            .set("AntennaConnected", antennaConnected[id - 1])
            .set("AntennaID", id)
            .set("AntennaGain", uint64_t(int64_t(config.antennaGain[id - 1])));
  if (wants(query, kAntennaConfiguration))
    for (uint16_t id = 1; id <= kAntennaCount; ++id)
      if (selected(query.antennaId, id)) writeAntennaConfiguration(response, id, config.antennas[id - 1]);
  if (wants(query, kReaderEventNotificationSpec)) {
    llrp::Element& spec = response.add(llrp::par::ReaderEventNotificationSpec);
    // Lists every event type with its state, on or off, so the client need not infer the disabled
    // ones from their absence.
    for (uint16_t type = 0; type < kEventTypeCount; ++type)
      spec.add(llrp::par::EventNotificationState).set("EventType", type).set("NotificationState", config.eventEnabled[type]);
  }
  if (wants(query, kROReportSpec)) writeReportSpec(response, config.roReportSpec);
  if (wants(query, kAccessReportSpec))
    response.add(llrp::par::AccessReportSpec).set("AccessReportTrigger", config.accessReportTrigger);
  // The value is passed in because the Reader counts accepted changes itself; it is not part of
  // ReaderConfig and a factory reset does not clear it.
  if (wants(query, kLLRPConfigurationStateValue))
    response.add(llrp::par::LLRPConfigurationStateValue).set("LLRPConfigurationStateValue", configStateValue);
  if (wants(query, kKeepaliveSpec))
    response.add(llrp::par::KeepaliveSpec)
        .set("KeepaliveTriggerType", config.keepaliveType)
        .set("PeriodicTriggerValue", config.keepalivePeriodMs);
  // Ports are numbered from 1 and stored from 0, so port 1 reads gpiEnabled[0]. No input level is
  // stored: the reported state follows from the enabled flag alone.
  if (wants(query, kGPIPortCurrentState))
    for (uint16_t port = 1; port <= kGpiCount; ++port)
      if (selected(query.gpiPortNum, port))
        response.add(llrp::par::GPIPortCurrentState)
            .set("GPIPortNum", port)
            .set("Config", config.gpiEnabled[port - 1])
            .set("State", config.gpiEnabled[port - 1] ? 0 : 2);  // Low, or Unknown while disabled
  if (wants(query, kGPOWriteData))
    for (uint16_t port = 1; port <= kGpoCount; ++port)
      if (selected(query.gpoPortNum, port))
        response.add(llrp::par::GPOWriteData).set("GPOPortNumber", port).set("GPOData", config.gpoData[port - 1]);
  if (wants(query, kEventsAndReports))
    response.add(llrp::par::EventsAndReports)
        .set("HoldEventsAndReportsUponReconnect", config.holdEventsAndReportsUponReconnect);
}

// Event types and port numbers index the arrays here without a range check, and port 0 would wrap
// around when 1 is subtracted. They must therefore be in range before the call; handleSetConfig
// runs validateReaderConfig first.
void applyReaderConfig(ReaderConfig& config, const llrp::Element& request) {
  // Comes before the children are applied, so a request can reset the reader and set new values on
  // top of the defaults in one step.
  if (request.get("ResetToFactoryDefault")) config = ReaderConfig::factoryDefault();
  for (const llrp::Element* child : request.children()) {
    const llrp::Element& p = *child;
    switch (p.typeNumber()) {
      case llrp::par::ReaderEventNotificationSpec:
        // Changes only the event types listed; the others keep their state, and the last entry
        // wins if a type appears twice.
        p.forEach(llrp::par::EventNotificationState, [&](const llrp::Element& state) {
          config.eventEnabled[state.get("EventType")] = state.get("NotificationState") != 0;
        });
        break;
      case llrp::par::AntennaProperties: {
        const uint16_t id = uint16_t(p.get("AntennaID"));
        for (uint16_t a = 1; a <= kAntennaCount; ++a)
          if (selected(id, a)) config.antennaGain[a - 1] = int16_t(p.getSigned("AntennaGain"));
        break;
      }
      case llrp::par::AntennaConfiguration: {
        const uint16_t id = uint16_t(p.get("AntennaID"));
        // ID 0 reaches every antenna. Children are applied in message order, so one for ID 0
        // followed by one for ID 2 gives antenna 2 its own settings over the common ones, while
        // the opposite order lets the common ones override it.
        for (uint16_t a = 1; a <= kAntennaCount; ++a)
          if (selected(id, a)) applyAntennaConfiguration(config.antennas[a - 1], p);
        break;
      }
      case llrp::par::ROReportSpec:
        config.roReportSpec = parseReportSpec(p);
        break;
      case llrp::par::AccessReportSpec:
        config.accessReportTrigger = uint8_t(p.get("AccessReportTrigger"));
        break;
      case llrp::par::KeepaliveSpec:
        config.keepaliveType = uint8_t(p.get("KeepaliveTriggerType"));
        // Only stored here; the caller computes the next due time from it after this function
        // returns.
        config.keepalivePeriodMs = uint32_t(p.get("PeriodicTriggerValue"));
        break;
      case llrp::par::GPOWriteData:
        config.gpoData[p.get("GPOPortNumber") - 1] = p.get("GPOData") != 0;
        break;
      case llrp::par::GPIPortCurrentState:
        config.gpiEnabled[p.get("GPIPortNum") - 1] = p.get("Config") != 0;
        break;
      case llrp::par::EventsAndReports:
        config.holdEventsAndReportsUponReconnect = p.get("HoldEventsAndReportsUponReconnect") != 0;
        break;
      // Children of other types, custom ones included, change nothing in the configuration.
      default:
        break;
    }
  }
}

}  // namespace sim
