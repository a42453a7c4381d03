// AccessSpec requests: add, delete, enable, disable, get.
#include <string>

#include "llrp/type_numbers.h"
#include "sim/reader.h"
#include "sim/request_validation.h"

namespace sim {

namespace par = llrp::par;

namespace {

// Maintains the AccessSpec list in the order added and answers the requests that change or list
// it. Deleting and enabling take ID 0 as every spec and refuse any other unknown ID before
// touching the list. Removal goes through deleteAccessSpecAt, which flushes held results before
// the spec is destroyed.
constexpr uint32_t kAllSpecs = 0;

Status noSuchAccessSpec(const llrp::Message& request, uint32_t id) {
  return Status::messageField(fieldNumber(request.type(), "AccessSpecID"), status::A_Invalid,
                              "AccessSpec " + std::to_string(id) + " does not exist");
}

}  // namespace

AccessSpec* Reader::findAccessSpec(uint32_t id) {
  for (auto& spec : accessSpecs_)
    if (spec->id == id) return spec.get();
  return nullptr;
}

void Reader::deleteAccessSpecAt(size_t index, Messages& out) {
  // An AccessSpec that reports at its end reports now.
  flushReports(std::move(accessSpecs_[index]->heldResults), out);
  accessSpecs_.erase(accessSpecs_.begin() + std::ptrdiff_t(index));
}

Reply Reader::addAccessSpec(const llrp::Message& request) {
  auto accessExists = [&](uint32_t id) { return findAccessSpec(id) != nullptr; };
  auto roExists = [&](uint32_t id) { return findROSpec(id) != nullptr; };
  // The two lambdas let the validator look up IDs without access to the reader's private lists.
  if (std::optional<Status> error = validateAccessSpec(*request.child(par::AccessSpec), accessExists, roExists))
    return answer(request, *error);
  // The request is only borrowed, so the stored spec is built from a clone that it can keep.
  accessSpecs_.push_back(parseAccessSpec(llrp::Message::clone(request)));
  return answer(request, Status::success());
}

Reply Reader::deleteAccessSpec(const llrp::Message& request) {
  const uint32_t id = uint32_t(request.get("AccessSpecID"));
  if (id != kAllSpecs && !findAccessSpec(id)) return answer(request, noSuchAccessSpec(request, id));
  Messages out;
  // Goes backwards because each deletion shifts the later elements down: with three specs it
  // visits 2, 1, 0 and skips none.
  for (size_t i = accessSpecs_.size(); i-- > 0;)
    if (id == kAllSpecs || accessSpecs_[i]->id == id) deleteAccessSpecAt(i, out);
  return answer(request, Status::success(), std::move(out));
}

Reply Reader::enableAccessSpec(const llrp::Message& request, bool enable) {
  const uint32_t id = uint32_t(request.get("AccessSpecID"));
  if (id != kAllSpecs && !findAccessSpec(id)) return answer(request, noSuchAccessSpec(request, id));
  for (auto& spec : accessSpecs_)
    if (id == kAllSpecs || spec->id == id) spec->enabled = enable;
  return answer(request, Status::success());
}

Reply Reader::getAccessSpecs(const llrp::Message& request) {
  Reply reply;
  auto response = newResponse(request, Status::success());
  // CurrentState is set on the copy from the live flag, since enabling or disabling changes only
  // that flag.
  for (const auto& spec : accessSpecs_) response->addCopy(spec->element()).set("CurrentState", spec->enabled);
  reply.messages.push_back(std::move(response));
  return reply;
}

}  // namespace sim
