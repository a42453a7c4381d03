// The MQTT adapter where libmosquitto is not at hand (the Windows build, as
// Debian builds no libmosquitto for Windows): no client can be made, and
// veltrane-cli refuses --mqtt at the door.
#include "mqtt/mqtt_client.h"

namespace mqtt {

bool clientAvailable() { return false; }

void Client::Destroy::operator()(mosquitto*) const {}

const char* Client::errorText(int) { return "libmosquitto is not available"; }

Client::~Client() = default;

std::unique_ptr<Client> Client::create(const ClientSettings&, ClientEvents&, std::string& error) {
  error = errorText(0);
  return nullptr;
}

void Client::start() {}

int Client::publish(const std::string&, std::string_view, bool, int*) { return -1; }

void Client::disconnect() {}

}  // namespace mqtt
