// Validation rules, each with the LLRPStatus a strict reader gives.
#include "sim/request_validation.h"

#include <string>
#include <utility>
#include <vector>

#include "llrp/type_numbers.h"
#include "sim/device.h"

namespace sim {

namespace {

using Path = std::vector<uint16_t>;
using Result = std::optional<Status>;
namespace par = llrp::par;

// Walks the parameter tree of an ROSpec, an AccessSpec or a reader configuration and turns the
// first broken rule into a Status; an empty optional means that no rule was broken. The validate
// functions check simple fields themselves and hand larger nested parameters to the check helpers,
// which append their own type number to the path of the parent. That path, listing type numbers
// from the outside in, is how a Status points at the culprit. No state is kept between calls:
// whether an ID is taken is asked through callbacks. Custom parameters are searched for
// separately, by findCustomParameter.
constexpr uint8_t kProtocolEpcGlobalC1G2 = 1;
// Each kMax trigger or event constant is the highest number still accepted. The checks test only
// this upper end, because the fields are read as unsigned and 0 is a valid type in each of these
// enumerations.
constexpr uint8_t kMaxStartTrigger = 3;      // GPI
constexpr uint8_t kStartPeriodic = 2;
constexpr uint8_t kStartGpi = 3;
constexpr uint8_t kMaxROSpecStopTrigger = 2;  // GPI_With_Timeout
// Types 1 and 2 mean the same in the stop triggers of ROSpecs and AISpecs, so checkBoundary and
// checkAISpec share this constant and the next; only their upper limits differ.
constexpr uint8_t kStopDuration = 1;
constexpr uint8_t kStopGpiWithTimeout = 2;
constexpr uint8_t kMaxAISpecStopTrigger = 3;  // Tag_Observation
constexpr uint8_t kStopTagObservation = 3;
constexpr uint8_t kMaxTagObservationTrigger = 2;
constexpr uint8_t kMaxReportTrigger = 2;
constexpr uint8_t kMaxAccessReportTrigger = 1;
constexpr uint8_t kMaxAccessStopTrigger = 1;
constexpr uint8_t kStopOperationCount = 1;
constexpr uint8_t kMaxKeepaliveTrigger = 1;
constexpr uint8_t kKeepalivePeriodic = 1;
constexpr uint16_t kMaxEventType = 8;

// Takes the path by value and returns the longer copy, so a caller can derive several sibling
// paths from one prefix without changing it.
Path with(Path path, uint16_t type) {
  path.push_back(type);
  return path;
}

// The field is given by name and translated to its number through the type of holder, so holder
// must be the element that owns the field, and path must end at that same element.
Status fieldError(const Path& path, const llrp::Element& holder, const char* field, uint16_t code, std::string text) {
  const uint16_t number = fieldNumber(holder.type(), field);
  if (path.empty()) return Status::messageField(number, code, std::move(text));
  return Status::parameterField(path, number, code, std::move(text));
}

std::string str(uint64_t value) { return std::to_string(value); }

// Shared by start and stop triggers. holderPath ends at the trigger that should contain the
// GPITriggerValue, and what opens the error text. Only the presence of the value and its port
// number are checked.
Result checkGpiTrigger(const Path& holderPath, const llrp::Element& holder, const char* what) {
  const llrp::Element* gpi = holder.child(par::GPITriggerValue);
  // The parameter is optional in the trigger as such, so its absence becomes an error only here,
  // once the trigger type calls for it. The status then carries the path at which it should have
  // stood.
  if (!gpi)
    return Status::parameter(with(holderPath, par::GPITriggerValue), status::P_MissingParameter,
                             std::string(what) + " needs a GPITriggerValue");
  const uint64_t port = gpi->get("GPIPortNum");
  // Ports count from 1, so port 0 is refused as well as anything above kGpiCount; kGpiCount itself
  // is accepted.
  if (port < 1 || port > kGpiCount)
    return fieldError(with(holderPath, par::GPITriggerValue), *gpi, "GPIPortNum", status::A_OutOfRange,
                      "GPI port " + str(port) + " does not exist; ports are 1 to " + str(kGpiCount));
  return {};
}

// Checks the start trigger before the stop trigger, so when both are wrong the client hears about
// the start trigger. A trigger that is absent is passed over.
Result checkBoundary(const Path& roPath, const llrp::Element& boundary) {
  const Path path = with(roPath, par::ROBoundarySpec);
  if (const llrp::Element* start = boundary.child(par::ROSpecStartTrigger)) {
    const Path startPath = with(path, par::ROSpecStartTrigger);
    const uint64_t type = start->get("ROSpecStartTriggerType");
    // Rejecting unknown types first leaves 0 to 3 for the tests below. Types 0 and 1 match none of
    // them and need no further value.
    if (type > kMaxStartTrigger)
      return fieldError(startPath, *start, "ROSpecStartTriggerType", status::A_OutOfRange,
                        "Unknown ROSpecStartTriggerType " + str(type));
    if (type == kStartPeriodic) {
      const llrp::Element* periodic = start->child(par::PeriodicTriggerValue);
      if (!periodic)
        return Status::parameter(with(startPath, par::PeriodicTriggerValue), status::P_MissingParameter,
                                 "A periodic start trigger needs a PeriodicTriggerValue");
      // Only the period is tested for 0. The remaining fields of the periodic trigger, such as its
      // offset, are accepted as sent.
      if (periodic->get("Period") == 0)
        return fieldError(with(startPath, par::PeriodicTriggerValue), *periodic, "Period", status::A_OutOfRange,
                          "The period of a periodic start trigger must not be 0");
      if (periodic->child(par::UTCTimestamp))
        return Status::parameter(with(with(startPath, par::PeriodicTriggerValue), par::UTCTimestamp),
                                 status::P_UnsupportedParameter, "Periodic triggers at a UTC time are not supported");
    }
    if (type == kStartGpi)
      if (Result r = checkGpiTrigger(startPath, *start, "A GPI start trigger")) return r;
  }
  if (const llrp::Element* stop = boundary.child(par::ROSpecStopTrigger)) {
    const Path stopPath = with(path, par::ROSpecStopTrigger);
    const uint64_t type = stop->get("ROSpecStopTriggerType");
    if (type > kMaxROSpecStopTrigger)
      return fieldError(stopPath, *stop, "ROSpecStopTriggerType", status::A_OutOfRange,
                        "Unknown ROSpecStopTriggerType " + str(type));
    // The duration matters only for this type: a value of 0 with type 0 passes, while type 1 with
    // 0 is refused.
    if (type == kStopDuration && stop->get("DurationTriggerValue") == 0)
      return fieldError(stopPath, *stop, "DurationTriggerValue", status::A_OutOfRange,
                        "A duration stop trigger needs a duration above 0");
    if (type == kStopGpiWithTimeout)
      if (Result r = checkGpiTrigger(stopPath, *stop, "A GPI stop trigger")) return r;
  }
  return {};
}

// path already ends at the C1G2InventoryCommand, unlike in the helpers that append their own type,
// because the caller has added it.
Result checkInventoryCommand(const Path& path, const llrp::Element& command) {
  if (command.get("TagInventoryStateAware"))
    return fieldError(path, command, "TagInventoryStateAware", status::A_Invalid,
                      "Tag inventory state aware singulation is not supported");
  size_t filters = 0;
  command.forEach(par::C1G2Filter, [&](const llrp::Element&) { ++filters; });
  // The limit itself is allowed. The filters are counted in full first, and the overflow is
  // reported on the parameter type rather than on one particular filter.
  if (filters > kMaxSelectFiltersPerQuery)
    return Status::parameter(with(path, par::C1G2Filter), status::P_OverflowParameter,
                             "At most " + str(kMaxSelectFiltersPerQuery) + " C1G2Filters are supported");
  if (const llrp::Element* rf = command.child(par::C1G2RFControl)) {
    const Path rfPath = with(path, par::C1G2RFControl);
    const uint64_t modeIndex = rf->get("ModeIndex");
    // ModeIndex is looked up as an identifier in the mode table, not used as a position, and a
    // null result means there is no such mode. The Tari check below relies on mode being non-null.
    const RfMode* mode = findRfMode(uint32_t(modeIndex));
    if (!mode)
      return fieldError(rfPath, *rf, "ModeIndex", status::A_OutOfRange,
                        "Mode " + str(modeIndex) + " is not in the C1G2UHFRFModeTable");
    const uint64_t tari = rf->get("Tari");
    // Tari 0 skips the range check, so it is accepted with any known mode. Other values must lie
    // within the limits of the chosen mode, both ends included.
    if (tari != 0 && (tari < mode->minTariNs || tari > mode->maxTariNs))
      return fieldError(rfPath, *rf, "Tari", status::A_OutOfRange,
                        "Tari " + str(tari) + " is outside " + str(mode->minTariNs) + " to " + str(mode->maxTariNs) +
                            " ns of mode " + str(modeIndex));
  }
  return {};
}

// Used for a configuration inside an InventoryParameterSpec and for one directly in a
// SET_READER_CONFIG. In the second case outer is empty and the path consists of
// AntennaConfiguration alone.
Result checkAntennaConfiguration(const Path& outer, const llrp::Element& configuration) {
  const Path path = with(outer, par::AntennaConfiguration);
  const uint64_t antennaId = configuration.get("AntennaID");
  // Antenna 0 passes on purpose: LLRP uses it to address all antennas, so only the upper end is
  // tested.
  if (antennaId > kAntennaCount)
    return fieldError(path, configuration, "AntennaID", status::A_OutOfRange,
                      "Antenna " + str(antennaId) + " does not exist; antennas are 1 to " + str(kAntennaCount));
  if (const llrp::Element* receiver = configuration.child(par::RFReceiver)) {
    const uint64_t sensitivity = receiver->get("ReceiverSensitivity");
    // Unlike AntennaID, table indices have no special 0. They start at 1, so both ends are checked
    // here and for the channel below.
    if (sensitivity < 1 || sensitivity > kSensitivityEntries)
      return fieldError(with(path, par::RFReceiver), *receiver, "ReceiverSensitivity", status::A_OutOfRange,
                        "Receiver sensitivity index " + str(sensitivity) + " is outside 1 to " +
                            str(kSensitivityEntries));
  }
  if (const llrp::Element* transmitter = configuration.child(par::RFTransmitter)) {
    const Path txPath = with(path, par::RFTransmitter);
    const uint64_t channel = transmitter->get("ChannelIndex");
    if (channel < 1 || channel > kChannelCount)
      return fieldError(txPath, *transmitter, "ChannelIndex", status::A_OutOfRange,
                        "Channel index " + str(channel) + " is outside 1 to " + str(kChannelCount));
    const uint64_t power = transmitter->get("TransmitPower");
    // Both limits are inclusive. The value is an index into the power table and not a level in
    // dBm, which is why the message speaks of an index.
    if (power < kMinPowerIndex || power > kMaxPowerIndex)
      return fieldError(txPath, *transmitter, "TransmitPower", status::A_OutOfRange,
                        "Transmit power index " + str(power) + " is outside " + str(kMinPowerIndex) + " to " +
                            str(kMaxPowerIndex));
  }
  // Each inventory command is checked, not just the first. Children of other types are passed over
  // here.
  for (const llrp::Element* command : configuration.children())
    if (command->typeNumber() == par::C1G2InventoryCommand)
      if (Result r = checkInventoryCommand(with(path, par::C1G2InventoryCommand), *command)) return r;
  return {};
}

// Checks run from the antenna list through the stop trigger to the InventoryParameterSpecs, and
// the first failure ends them.
Result checkAISpec(const Path& roPath, const llrp::Element& aiSpec) {
  const Path path = with(roPath, par::AISpec);
  const auto antennas = aiSpec.words("AntennaIDs");
  // An empty list is an invalid value and not a request for all antennas; that is expressed by the
  // ID 0, which the loop below lets through.
  if (antennas.empty())
    return fieldError(path, aiSpec, "AntennaIDs", status::A_Invalid, "The AISpec names no antenna");
  for (uint32_t id : antennas)
    if (id > kAntennaCount)
      return fieldError(path, aiSpec, "AntennaIDs", status::A_OutOfRange,
                        "Antenna " + str(id) + " does not exist; antennas are 1 to " + str(kAntennaCount));
  if (const llrp::Element* stop = aiSpec.child(par::AISpecStopTrigger)) {
    const Path stopPath = with(path, par::AISpecStopTrigger);
    const uint64_t type = stop->get("AISpecStopTriggerType");
    if (type > kMaxAISpecStopTrigger)
      return fieldError(stopPath, *stop, "AISpecStopTriggerType", status::A_OutOfRange,
                        "Unknown AISpecStopTriggerType " + str(type));
    if (type == kStopDuration && stop->get("DurationTrigger") == 0)
      return fieldError(stopPath, *stop, "DurationTrigger", status::A_OutOfRange,
                        "A duration stop trigger needs a duration above 0");
    if (type == kStopGpiWithTimeout)
      if (Result r = checkGpiTrigger(stopPath, *stop, "A GPI stop trigger")) return r;
    // Only the presence and type of the TagObservationTrigger are checked, not its counts or
    // times. Types 0 to 2 are accepted.
    if (type == kStopTagObservation) {
      const llrp::Element* observation = stop->child(par::TagObservationTrigger);
      if (!observation)
        return Status::parameter(with(stopPath, par::TagObservationTrigger), status::P_MissingParameter,
                                 "A tag observation stop trigger needs a TagObservationTrigger");
      if (observation->get("TriggerType") > kMaxTagObservationTrigger)
        return fieldError(with(stopPath, par::TagObservationTrigger), *observation, "TriggerType",
                          status::A_OutOfRange, "Unknown TagObservationTrigger type");
    }
  }
  size_t inventorySpecs = 0;
  for (const llrp::Element* spec : aiSpec.children()) {
    if (spec->typeNumber() != par::InventoryParameterSpec) continue;
    const Path specPath = with(path, par::InventoryParameterSpec);
    // Counting before looking at the contents means the first spec beyond the limit is reported as
    // an overflow even if its own fields are wrong too. Since paths hold types and not positions,
    // the first and a later spec yield the same path.
    if (++inventorySpecs > kMaxInventoryParameterSpecsPerAISpec)
      return Status::parameter(specPath, status::P_OverflowParameter,
                               "At most " + str(kMaxInventoryParameterSpecsPerAISpec) +
                                   " InventoryParameterSpecs per AISpec are supported");
    if (spec->get("ProtocolID") != kProtocolEpcGlobalC1G2)
      return fieldError(specPath, *spec, "ProtocolID", status::A_Invalid, "Only EPCGlobalClass1Gen2 is supported");
    for (const llrp::Element* configuration : spec->children())
      if (configuration->typeNumber() == par::AntennaConfiguration)
        if (Result r = checkAntennaConfiguration(specPath, *configuration)) return r;
  }
  return {};
}

// outer is the path of the enclosing ROSpec, or empty when the report spec sits directly in a
// SET_READER_CONFIG. Trigger types 0 to 2 pass; N and the content selector are not examined.
Result checkReportSpec(const Path& outer, const llrp::Element& reportSpec) {
  const uint64_t trigger = reportSpec.get("ROReportTrigger");
  if (trigger > kMaxReportTrigger)
    return fieldError(with(outer, par::ROReportSpec), reportSpec, "ROReportTrigger", status::A_OutOfRange,
                      "Unknown ROReportTrigger " + str(trigger));
  return {};
}

Result checkAccessReportSpec(const Path& outer, const llrp::Element& reportSpec) {
  const uint64_t trigger = reportSpec.get("AccessReportTrigger");
  if (trigger > kMaxAccessReportTrigger)
    return fieldError(with(outer, par::AccessReportSpec), reportSpec, "AccessReportTrigger", status::A_OutOfRange,
                      "Unknown AccessReportTrigger " + str(trigger));
  return {};
}

// Works as a list of supported operations: a type not named in the switch is refused, so a new
// operation must be added here before a client can install it. The path ends in the type of the
// operation itself.
Result checkOpSpec(const Path& commandPath, const llrp::Element& op) {
  const Path path = with(commandPath, op.typeNumber());
  switch (op.typeNumber()) {
    case par::C1G2Read:
    case par::C1G2Kill:
    case par::C1G2Lock:
      return {};
    case par::C1G2Write:
      // The data length is the only property of an operation checked here. Memory bank, pointer
      // and passwords are left alone.
      if (op.words("WriteData").empty())
        return fieldError(path, op, "WriteData", status::A_Invalid, "C1G2Write has no data to write");
      return {};
    default:
      return Status::parameter(path, status::P_UnsupportedParameter, op.name() + " is not supported");
  }
}

Result checkAccessCommand(const Path& accessPath, const llrp::Element& command) {
  const Path path = with(accessPath, par::AccessCommand);
  size_t ops = 0;
  for (const llrp::Element* child : command.children()) {
    // The tag spec says which tags to act on and does not count as an operation. Every other child
    // does, whatever its type, and must then pass checkOpSpec.
    if (child->typeNumber() == par::C1G2TagSpec) continue;
    // The limit comes before checkOpSpec, so an unsupported operation beyond the limit is answered
    // as an overflow and not as unsupported.
    if (++ops > kMaxOpSpecsPerAccessSpec)
      return Status::parameter(with(path, child->typeNumber()), status::P_OverflowParameter,
                               "At most " + str(kMaxOpSpecsPerAccessSpec) + " OpSpecs per AccessSpec are supported");
    if (Result r = checkOpSpec(path, *child)) return r;
  }
  return {};
}

// Depth-first search that uses path as its stack. On true, path leads from the first child level
// down to the Custom found; on false, it is back to what the caller passed in.
bool findCustom(const llrp::Element& element, Path& path) {
  for (const llrp::Element* child : element.children()) {
    path.push_back(child->typeNumber());
    // Returning before pop_back is what preserves the path. For an ROSpec whose AISpec holds a
    // Custom, the result is ROSpec, AISpec, Custom, while siblings searched earlier have been
    // popped again.
    if (child->typeNumber() == par::Custom || findCustom(*child, path)) return true;
    path.pop_back();
  }
  return false;
}

}  // namespace

// Checks the ROSpec's own fields first, then its boundary, then the other children in their order,
// and returns the first failure. roSpecExists must reflect the ROSpecs installed before this one,
// or the new ID would count as a duplicate of itself.
std::optional<Status> validateROSpec(const llrp::Element& roSpec, const IdExists& roSpecExists) {
  // The braces matter: they make a path with this one type number, whereas parentheses would make
  // a vector of that many zeros.
  const Path path{par::ROSpec};
  const uint64_t id = roSpec.get("ROSpecID");
  if (id == 0) return fieldError(path, roSpec, "ROSpecID", status::A_Invalid, "ROSpecID 0 is reserved");
  if (roSpecExists(uint32_t(id)))
    return fieldError(path, roSpec, "ROSpecID", status::A_Invalid, "ROSpec " + str(id) + " already exists");
  const uint64_t priority = roSpec.get("Priority");
  // Levels count from 0, so kPriorityLevels itself is already out of range, in contrast to the
  // counts of ports and antennas.
  if (priority >= kPriorityLevels)
    return fieldError(path, roSpec, "Priority", status::A_OutOfRange,
                      "Priority " + str(priority) + " is outside 0 to " + str(kPriorityLevels - 1));
  if (roSpec.get("CurrentState") != 0)
    return fieldError(path, roSpec, "CurrentState", status::A_Invalid,
                      "A ROSpec must be added in the Disabled state");
  if (const llrp::Element* boundary = roSpec.child(par::ROBoundarySpec))
    if (Result r = checkBoundary(path, *boundary)) return r;
  // Only AISpecs are counted, because an RFSurveySpec ends the validation at once and never adds
  // to the total.
  size_t specs = 0;
  for (const llrp::Element* spec : roSpec.children()) {
    switch (spec->typeNumber()) {
      case par::AISpec:
        if (++specs > kMaxSpecsPerROSpec)
          return Status::parameter(with(path, par::AISpec), status::P_OverflowParameter,
                                   "At most " + str(kMaxSpecsPerROSpec) + " specs per ROSpec are supported");
        if (Result r = checkAISpec(path, *spec)) return r;
        break;
      case par::RFSurveySpec:
        return Status::parameter(with(path, par::RFSurveySpec), status::P_UnsupportedParameter,
                                 "RF survey is not supported");
      case par::ROReportSpec:
        if (Result r = checkReportSpec(path, *spec)) return r;
        break;
      // The ROBoundarySpec also arrives here; it was checked before the loop.
      default:
        break;
    }
  }
  return {};
}

// Needs both lookups: the AccessSpec's own ID must be new, while the ROSpec it refers to must
// already exist. A client therefore has to add the ROSpec first.
std::optional<Status> validateAccessSpec(const llrp::Element& accessSpec, const IdExists& accessSpecExists,
                                         const IdExists& roSpecExists) {
  const Path path{par::AccessSpec};
  const uint64_t id = accessSpec.get("AccessSpecID");
  if (id == 0) return fieldError(path, accessSpec, "AccessSpecID", status::A_Invalid, "AccessSpecID 0 is reserved");
  if (accessSpecExists(uint32_t(id)))
    return fieldError(path, accessSpec, "AccessSpecID", status::A_Invalid, "AccessSpec " + str(id) + " already exists");
  const uint64_t antennaId = accessSpec.get("AntennaID");
  if (antennaId > kAntennaCount)
    return fieldError(path, accessSpec, "AntennaID", status::A_OutOfRange,
                      "Antenna " + str(antennaId) + " does not exist; antennas are 1 to " + str(kAntennaCount));
  if (accessSpec.get("ProtocolID") != kProtocolEpcGlobalC1G2)
    return fieldError(path, accessSpec, "ProtocolID", status::A_Invalid, "Only EPCGlobalClass1Gen2 is supported");
  if (accessSpec.get("CurrentState") != 0)
    return fieldError(path, accessSpec, "CurrentState", status::A_Invalid,
                      "An AccessSpec must be added in the Disabled state");
  const uint64_t roSpecId = accessSpec.get("ROSpecID");
  // ROSpecID 0 ties the AccessSpec to no particular ROSpec, so it must not be looked up; no ROSpec
  // can have that ID, as validateROSpec refuses it.
  if (roSpecId != 0 && !roSpecExists(uint32_t(roSpecId)))
    return fieldError(path, accessSpec, "ROSpecID", status::A_Invalid, "ROSpec " + str(roSpecId) + " does not exist");
  if (const llrp::Element* stop = accessSpec.child(par::AccessSpecStopTrigger)) {
    const Path stopPath = with(path, par::AccessSpecStopTrigger);
    const uint64_t type = stop->get("AccessSpecStopTrigger");
    if (type > kMaxAccessStopTrigger)
      return fieldError(stopPath, *stop, "AccessSpecStopTrigger", status::A_OutOfRange,
                        "Unknown AccessSpecStopTrigger " + str(type));
    // A count of 0 is refused only for the operation count trigger. With type 0 the count is not
    // looked at.
    if (type == kStopOperationCount && stop->get("OperationCountValue") == 0)
      return fieldError(stopPath, *stop, "OperationCountValue", status::A_OutOfRange,
                        "An operation count stop trigger needs a count above 0");
  }
  if (const llrp::Element* command = accessSpec.child(par::AccessCommand))
    if (Result r = checkAccessCommand(path, *command)) return r;
  if (const llrp::Element* report = accessSpec.child(par::AccessReportSpec))
    if (Result r = checkAccessReportSpec(path, *report)) return r;
  return {};
}

// Checks the parameters in the order sent and stops at the first failure. It only reads the
// request, so the settings themselves are applied elsewhere. Fields of the message itself are not
// checked here.
std::optional<Status> validateReaderConfig(const llrp::Element& request) {
  for (const llrp::Element* child : request.children()) {
    const llrp::Element& p = *child;
    const Path path{p.typeNumber()};
    switch (p.typeNumber()) {
      case par::AntennaProperties: {
        const uint64_t id = p.get("AntennaID");
        if (id > kAntennaCount)
          return fieldError(path, p, "AntennaID", status::A_OutOfRange,
                            "Antenna " + str(id) + " does not exist; antennas are 1 to " + str(kAntennaCount));
        break;
      }
      case par::AntennaConfiguration:
        // The outer path is empty because these helpers append their own type. Passing path would
        // list AntennaConfiguration twice and point at a parameter that is not in the request.
        if (Result r = checkAntennaConfiguration({}, p)) return r;
        break;
      case par::ROReportSpec:
        if (Result r = checkReportSpec({}, p)) return r;
        break;
      case par::AccessReportSpec:
        if (Result r = checkAccessReportSpec({}, p)) return r;
        break;
      case par::KeepaliveSpec: {
        const uint64_t type = p.get("KeepaliveTriggerType");
        if (type > kMaxKeepaliveTrigger)
          return fieldError(path, p, "KeepaliveTriggerType", status::A_OutOfRange,
                            "Unknown KeepaliveTriggerType " + str(type));
        // The period is required only for type 1. Type 0 turns keepalives off, and a period of 0
        // is then accepted.
        if (type == kKeepalivePeriodic && p.get("PeriodicTriggerValue") == 0)
          return fieldError(path, p, "PeriodicTriggerValue", status::A_OutOfRange,
                            "A periodic keepalive needs a period above 0");
        break;
      }
      case par::ReaderEventNotificationSpec:
        for (const llrp::Element* state : p.children()) {
          // Each notification state is checked, and the path names its type below the
          // ReaderEventNotificationSpec. Event types 0 to 8 pass, whether the state switches the
          // event on or off.
          const uint64_t type = state->get("EventType");
          if (type > kMaxEventType)
            return fieldError(with(path, par::EventNotificationState), *state, "EventType", status::A_OutOfRange,
                              "Unknown EventType " + str(type));
        }
        break;
      case par::GPOWriteData: {
        const uint64_t port = p.get("GPOPortNumber");
        // There is no port 0 that stands for all outputs, so the lower end is checked too, unlike
        // for antennas.
        if (port < 1 || port > kGpoCount)
          return fieldError(path, p, "GPOPortNumber", status::A_OutOfRange,
                            "GPO port " + str(port) + " does not exist; ports are 1 to " + str(kGpoCount));
        break;
      }
      case par::GPIPortCurrentState: {
        const uint64_t port = p.get("GPIPortNum");
        if (port < 1 || port > kGpiCount)
          return fieldError(path, p, "GPIPortNum", status::A_OutOfRange,
                            "GPI port " + str(port) + " does not exist; ports are 1 to " + str(kGpiCount));
        break;
      }
      // Parameters without a rule above are accepted as they are, so a new setting with limits
      // needs its own case.
      default:
        break;
    }
  }
  return {};
}

// The path starts at the children of request, because the request itself is the message and not a
// parameter. Only the first Custom in document order is reported, even if there are several.
std::optional<Status> findCustomParameter(const llrp::Element& request) {
  Path path;
  if (!findCustom(request, path)) return {};
  return Status::parameter(path, status::P_UnsupportedParameter, "Vendor extensions (Custom) are not supported");
}

}  // namespace sim
