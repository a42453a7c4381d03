// The seam between the reader and a transport. A transport (TCP now, a
// pseudo-terminal with the serial frame format later) turns its byte stream
// into whole LLRP messages for a LinkHandler and offers each accepted client
// as a ClientConnection that takes whole encoded LLRP messages back.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sim {

class ClientConnection {
public:
  virtual ~ClientConnection() = default;
  // Sends one encoded LLRP message; false once the link is gone.
  virtual bool send(std::span<const uint8_t> message) = 0;
  // Ends the link from any thread; the transport then calls onClosed.
  virtual void close() = 0;
};

class LinkHandler {
public:
  virtual ~LinkHandler() = default;
  // A client is connected and becomes the reader's client.
  virtual void onConnected(const std::shared_ptr<ClientConnection>& connection) = 0;
  // The message that turns away a client while another is connected.
  virtual std::vector<uint8_t> refusal() = 0;
  // One whole LLRP message from the client (its header's length, at least 10 bytes).
  virtual void onMessage(ClientConnection& connection, std::span<const uint8_t> message) = 0;
  virtual void onClosed(ClientConnection& connection) = 0;
};

}  // namespace sim
