// The plain channel: the socket unit's non-blocking sends and receives.
#include "mqtt/mqtt_channel.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace mqtt {

// Maps the socket unit's results to the channel's own and keeps the reason for a failure. The
// reason comes from errno, so it must be fetched before another call changes it.
std::string connectionFailure() {
  if (errno == 0) return "the broker closed the connection";
  return "connection failed: " + std::generic_category().message(errno);
}

Channel::~Channel() { tcpsocket::close(socket_); }

long Channel::write(const char* bytes, size_t size) {
  const long sent = tcpsocket::sendSome(socket_, reinterpret_cast<const uint8_t*>(bytes), size);
  if (sent < 0) failure_ = connectionFailure();
  return sent;
}

long Channel::read(char* bytes, size_t size) {
  const long got = tcpsocket::receiveSome(socket_, reinterpret_cast<uint8_t*>(bytes), size);
  // Zero changes meaning here: from receiveSome it is the connection's end, to the caller it means
  // nothing yet.
  if (got == tcpsocket::kNothingYet) return 0;
  if (got == 0) failure_ = "the broker closed the connection";
  if (got < 0) failure_ = connectionFailure();
  return got > 0 ? got : -1;
}

}  // namespace mqtt
