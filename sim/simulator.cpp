// The simulator facade: a registry, the reader service and the TCP server.
#include "sim/simulator.h"

#include "sim/reader.h"
#include "sim/tcp_server.h"

namespace sim {

Simulator::Simulator(SimulatorOptions options) : options_(std::move(options)), registry_(llrp::TypeRegistry::createCore()) {
  // service_ and server_ stay null, which start(), stop() and boundPort() check for.
  if (!registry_) return;
  auto reader = std::make_unique<Reader>(*registry_, options_.tags, options_.seed);
  // Antennas that were never connected announce nothing.
  for (uint16_t antenna : options_.disconnectedAntennas) reader->setAntennaConnected(antenna, false);
  reader->setStormRate(options_.reportRate);
  // The service takes over the reader; from here on it is reached through withReader().
  service_ = std::make_unique<ReaderService>(*registry_, std::move(reader), options_.faults, options_.log);
  server_ = std::make_unique<TcpServer>(*service_, options_.log);
}

Simulator::~Simulator() { stop(); }

int Simulator::start() {
  // A constructor cannot return an error, so a failed registry is reported here.
  if (!service_) {
    error_ = "the LLRP type registry is unavailable";
    return -1;
  }
  if (server_->start(options_.bindAddress, options_.port) != 0) {
    error_ = server_->error();
    return -1;
  }
  // The server is already listening at this point, so it is stopped again if the engine fails, and
  // a failed start leaves no open port.
  if (service_->start() != 0) {
    server_->stop();
    error_ = "cannot start the inventory engine";
    return -1;
  }
  return 0;
}

void Simulator::stop() {
  // Closing the client first frees a send blocked on a client that reads nothing.
  if (service_) service_->dropClient();
  // The server was built on a reference to the service, so it stops first. The null checks matter
  // because the destructor comes here even when the constructor returned early.
  if (server_) server_->stop();
  if (service_) service_->stop();
}

// Without a server there is no port, and 0 says so.
uint16_t Simulator::boundPort() const { return server_ ? server_->boundPort() : 0; }
// This and the calls below dereference service_ unchecked, so they need a simulator whose registry
// was created.
const MessageRecord& Simulator::received() const { return service_->received(); }
bool Simulator::clientConnected() const { return service_->clientConnected(); }
void Simulator::setFaults(Faults faults) { service_->setFaults(std::move(faults)); }
Faults Simulator::faults() const { return service_->faults(); }

void Simulator::setTags(std::vector<Tag> tags) {
  service_->withReader([&](Reader& reader) {
    reader.setTags(std::move(tags));
    // An empty list: changing the tags produces no message for the client.
    return Messages{};
  });
}

std::vector<Tag> Simulator::tags() const {
  std::vector<Tag> copy;
  service_->withReader([&](Reader& reader) {
    // Copied inside the callback, so that no reference into the reader is used after withReader()
    // returns.
    copy = reader.tags();
    return Messages{};
  });
  return copy;
}

void Simulator::setReportRate(double tagsPerSecond) {
  service_->withReader([&](Reader& reader) {
    reader.setStormRate(tagsPerSecond);
    return Messages{};
  });
}

void Simulator::sendReaderException(const std::string& text) {
  // Here the reader's own messages are returned, handing the event to the service instead of an
  // empty list.
  service_->withReader([&](Reader& reader) { return reader.raiseReaderException(text); });
}

void Simulator::setAntennaConnected(uint16_t antennaId, bool connected) {
  // Unlike the constructor, which discards the result, this passes on what the reader returns for
  // the change.
  service_->withReader([&](Reader& reader) { return reader.setAntennaConnected(antennaId, connected); });
}

void Simulator::sendMalformed(MalformedKind kind) { service_->sendMalformed(kind); }
void Simulator::dropClient() { service_->dropClient(); }

}  // namespace sim
