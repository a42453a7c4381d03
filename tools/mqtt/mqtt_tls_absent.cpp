// TLS where OpenSSL was not at hand (the Windows build unless one is built
// in): plain MQTT works, and --mqtt-ca is refused at the door.
#include "mqtt/mqtt_channel.h"
#include "mqtt/mqtt_client.h"

namespace mqtt {

bool tlsAvailable() { return false; }

std::unique_ptr<TlsContext> TlsContext::create(const std::string&, const std::string&, const std::string&,
                                               std::string& error) {
  error = "this build has no TLS (OpenSSL was not at hand when it was built)";
  return nullptr;
}

TlsContext::~TlsContext() = default;

TlsContext::Handshake TlsContext::open(tcpsocket::Socket, const std::string&, int, const std::function<bool()>&,
                                       std::unique_ptr<Channel>&, std::string& failure) {
  failure = "this build has no TLS";
  return Handshake::Untrusted;
}

}  // namespace mqtt
