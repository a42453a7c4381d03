// ROSpec requests and the ROSpec state machine: Disabled, Inactive, Active,
// with start and stop triggers and priorities (one ROSpec is active at a
// time; a higher priority one preempts, others wait their turn).
#include <algorithm>
#include <string>

#include "llrp/type_numbers.h"
#include "sim/reader.h"
#include "sim/request_validation.h"

namespace sim {

namespace msg = llrp::msg;
namespace par = llrp::par;

namespace {

enum ROSpecEventType : uint8_t { kStartOfROSpec = 0, kEndOfROSpec = 1, kPreemptionOfROSpec = 2 };

// Enable, disable and delete take this ID to mean all ROSpecs. Start and stop have no such case
// and look it up like any other ID.
constexpr uint32_t kAllSpecs = 0;

Status noSuchROSpec(const llrp::Message& request, uint32_t id) {
  return Status::messageField(fieldNumber(request.type(), "ROSpecID"), status::A_Invalid,
                              "ROSpec " + std::to_string(id) + " does not exist");
}

}  // namespace

// The pointer stays good when other ROSpecs are added, because the list holds pointers to them,
// but not once this ROSpec is erased.
ROSpec* Reader::findROSpec(uint32_t id) {
  for (auto& spec : roSpecs_)
    if (spec->id == id) return spec.get();
  return nullptr;
}

ROSpec* Reader::activeROSpec() const {
  for (const auto& spec : roSpecs_)
    if (spec->state == ROSpecState::Active) return spec.get();
  return nullptr;
}

void Reader::addROSpecEvent(Messages& out, uint8_t eventType, uint32_t roSpecId, uint32_t preemptingId) {
  if (!eventEnabled(kROSpecEvent)) return;
  llrp::Element* data = nullptr;
  out.push_back(newEvent(data));
  // newEvent has pointed data at the element inside the message just queued, so the event is
  // filled in place. The preempting ID is 0 except for a preemption.
  data->add(par::ROSpecEvent).set("EventType", eventType).set("ROSpecID", roSpecId).set("PreemptingROSpecID", preemptingId);
}

// Resets the timers, counters and seen tags of the previous run, but not unreported: entries that
// a run without a report trigger left there are kept. The caller must have made sure that no other
// ROSpec is Active.
void Reader::activate(ROSpec& spec, Messages& out, Clock::time_point now) {
  spec.state = ROSpecState::Active;
  // ReaderService compares this count to tell one inventory from the next.
  ++activations_;
  spec.run.startRequested = false;
  spec.run.startedAt = now;
  // Due at once: the first round runs in this tick if the start came from its periodic check,
  // otherwise in the next.
  spec.run.nextRoundAt = now;
  spec.run.aiIndex = 0;
  spec.run.aiStartedAt = now;
  spec.run.aiRounds = 0;
  spec.run.aiSeen.clear();
  spec.run.lastNewTagAt = now;
  addROSpecEvent(out, kStartOfROSpec, spec.id, 0);
}

void Reader::requestStart(ROSpec& spec, Messages& out, Clock::time_point now) {
  if (spec.state != ROSpecState::Inactive) return;
  // Set before the active ROSpec is ended, because endROSpec itself calls startPending, which has
  // to find this request.
  spec.run.startRequested = true;
  ROSpec* active = activeROSpec();
  // A lower number is a higher priority: a request with 1 preempts an active 3, while an equal
  // number waits. The preempted ROSpec does not join the waiting ones, since endROSpec clears its
  // request.
  if (active && spec.priority < active->priority) endROSpec(*active, ROSpecState::Inactive, out, now, spec.id);
  startPending(out, now);
}

// Picks the waiting ROSpec with the lowest priority number. The strict comparison lets the earlier
// one in the list win a tie.
void Reader::startPending(Messages& out, Clock::time_point now) {
  if (activeROSpec()) return;
  ROSpec* next = nullptr;
  for (auto& spec : roSpecs_)
    if (spec->state == ROSpecState::Inactive && spec->run.startRequested && (!next || spec->priority < next->priority))
      next = spec.get();
  if (next) activate(*next, out, now);
}

// Common exit for stop, disable, delete, preemption and the stop triggers. For a ROSpec that is
// not Active, it just sets the state and withdraws a waiting start, with no report or event.
void Reader::endROSpec(ROSpec& spec, ROSpecState next, Messages& out, Clock::time_point now, uint32_t preemptedBy) {
  const bool wasActive = spec.state == ROSpecState::Active;
  // Changed before startPending runs below, which would otherwise still find this ROSpec Active
  // and start nothing.
  spec.state = next;
  spec.run.startRequested = false;
  if (!wasActive) return;
  // Both report triggers report when the ROSpec ends (its AISpec ends with it).
  if (reportSpecOf(spec).trigger != kReportNone) flushReports(spec.run.unreported.take(), out);
  // Follows the final reports and precedes startPending, so the client sees reports, end, then the
  // start of the next ROSpec.
  if (preemptedBy != 0) addROSpecEvent(out, kPreemptionOfROSpec, spec.id, preemptedBy);
  else addROSpecEvent(out, kEndOfROSpec, spec.id, 0);
  // Periods count from start to start. With a start at 0 and a period of 1000 ms, a run that ends
  // at 400 starts again at 1000; one that ends at 1500 is due at once.
  if (next == ROSpecState::Inactive && spec.startTrigger == kStartPeriodic)
    spec.run.nextPeriodicStart = std::max(now, spec.run.startedAt + std::chrono::milliseconds(spec.periodMs));
  startPending(out, now);
}

void Reader::deleteAllROSpecs(Messages& out, Clock::time_point now) {
  // Ending one ROSpec may activate a waiting one. That one must lie later in the list, as the
  // earlier ones are already Disabled, so this loop reaches and ends it too.
  for (auto& spec : roSpecs_) endROSpec(*spec, ROSpecState::Disabled, out, now);
  // What endROSpec did not flush, as with kReportNone, moves out of the ROSpecs before they are
  // destroyed.
  for (auto& spec : roSpecs_)
    for (ReportEntry& entry : spec->run.unreported.take()) unreportedOfDeletedSpecs_.push_back(std::move(entry));
  roSpecs_.clear();
}

Reply Reader::addROSpec(const llrp::Message& request) {
  const llrp::Element* element = request.child(par::ROSpec);
  auto exists = [&](uint32_t id) { return findROSpec(id) != nullptr; };
  if (std::optional<Status> error = validateROSpec(*element, exists)) return answer(request, *error);
  // The ROSpec gets its own copy of the message, because its parsed form keeps pointing at
  // elements such as the antenna configurations, and the request belongs to the caller.
  roSpecs_.push_back(parseROSpec(llrp::Message::clone(request)));
  return answer(request, Status::success());
}

Reply Reader::deleteROSpec(const llrp::Message& request, Clock::time_point now) {
  const uint32_t id = uint32_t(request.get("ROSpecID"));
  Messages out;
  if (id == kAllSpecs) {
    deleteAllROSpecs(out, now);
  } else {
    ROSpec* spec = findROSpec(id);
    if (!spec) return answer(request, noSuchROSpec(request, id));
    // Ended while still in the list, so that its last reports and event can be built; then its
    // leftover entries are saved, and the erase comes last because it invalidates spec.
    endROSpec(*spec, ROSpecState::Disabled, out, now);
    for (ReportEntry& entry : spec->run.unreported.take()) unreportedOfDeletedSpecs_.push_back(std::move(entry));
    std::erase_if(roSpecs_, [&](const auto& s) { return s.get() == spec; });
  }
  return answer(request, Status::success(), std::move(out));
}

Reply Reader::enableROSpec(const llrp::Message& request, Clock::time_point now) {
  const uint32_t id = uint32_t(request.get("ROSpecID"));
  if (id != kAllSpecs && !findROSpec(id)) return answer(request, noSuchROSpec(request, id));
  Messages out;
  for (auto& spec : roSpecs_) {
    // A ROSpec that is already enabled is passed over, so enabling it again neither restarts it
    // nor moves its periodic start.
    if ((id != kAllSpecs && spec->id != id) || spec->state != ROSpecState::Disabled) continue;
    spec->state = ROSpecState::Inactive;
    // Runs in list order: enabling all with immediate priorities 2 and then 1 starts the first,
    // preempts it and starts the second, with an event for each step.
    if (spec->startTrigger == kStartImmediate) requestStart(*spec, out, now);
    if (spec->startTrigger == kStartPeriodic)
      spec->run.nextPeriodicStart = now + std::chrono::milliseconds(spec->periodicOffsetMs);
  }
  return answer(request, Status::success(), std::move(out));
}

Reply Reader::disableROSpec(const llrp::Message& request, Clock::time_point now) {
  const uint32_t id = uint32_t(request.get("ROSpecID"));
  if (id != kAllSpecs && !findROSpec(id)) return answer(request, noSuchROSpec(request, id));
  Messages out;
  for (auto& spec : roSpecs_) {
    if (id != kAllSpecs && spec->id != id) continue;
    // Going to Disabled makes endROSpec set no new periodic start, so none is left after this.
    spec->run.nextPeriodicStart.reset();
    endROSpec(*spec, ROSpecState::Disabled, out, now);
  }
  return answer(request, Status::success(), std::move(out));
}

Reply Reader::startROSpec(const llrp::Message& request, Clock::time_point now) {
  const uint32_t id = uint32_t(request.get("ROSpecID"));
  ROSpec* spec = findROSpec(id);
  if (!spec) return answer(request, noSuchROSpec(request, id));
  if (spec->state == ROSpecState::Disabled) {
    return answer(request, Status::messageField(fieldNumber(request.type(), "ROSpecID"), status::A_Invalid,
                                                "ROSpec " + std::to_string(id) + " is disabled; enable it first"));
  }
  Messages out;
  // Success means that the request was accepted. The ROSpec may still wait behind an active one,
  // and for one that is already Active nothing changes.
  requestStart(*spec, out, now);
  return answer(request, Status::success(), std::move(out));
}

Reply Reader::stopROSpec(const llrp::Message& request, Clock::time_point now) {
  const uint32_t id = uint32_t(request.get("ROSpecID"));
  ROSpec* spec = findROSpec(id);
  if (!spec) return answer(request, noSuchROSpec(request, id));
  // A ROSpec that is waiting for its turn can be stopped as well, which withdraws its request
  // without an event.
  if (spec->state != ROSpecState::Active && !spec->run.startRequested) {
    return answer(request, Status::messageField(fieldNumber(request.type(), "ROSpecID"), status::A_Invalid,
                                                "ROSpec " + std::to_string(id) + " is not active"));
  }
  Messages out;
  // Ends the current run but leaves the ROSpec enabled; if it was Active with a periodic trigger,
  // its next start is scheduled.
  endROSpec(*spec, ROSpecState::Inactive, out, now);
  return answer(request, Status::success(), std::move(out));
}

Reply Reader::getROSpecs(const llrp::Message& request) {
  Reply reply;
  auto response = newResponse(request, Status::success());
  // The stored element is as the client sent it, so the present state is written into the copy.
  // The values of ROSpecState go out as they are.
  for (const auto& spec : roSpecs_)
    response->addCopy(spec->element()).set("CurrentState", uint8_t(spec->state));
  reply.messages.push_back(std::move(response));
  return reply;
}

}  // namespace sim
