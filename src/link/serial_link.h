// CSerialLink: LLRP messages in the serial frame format over a serial port.
// open writes the link-connect command, close the link-disconnect command;
// each sent frame holds one message, a received frame may hold several. The
// receiver reads byte by byte, hunting for a start byte, and drops whatever
// is not a good LLRP data frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "link/link_message_layer.h"
#include "link/serial_frame_receiver.h"
#include "link/serial_port.h"

class CSerialLink : public CLinkMessageLayer {
public:
  static constexpr size_t kBufferSize = 32768;

  explicit CSerialLink(const llrp::TypeRegistry* registry);
  ~CSerialLink() override;

  // Opens the port and writes the link-connect command. Returns 0, -1 (already
  // open, or the command could not be written) or the port's error code.
  int open(const std::string& devicePath, int baudRate);
  // Writes the link-disconnect command and closes the port: 0, or -1 when the
  // port was not open or the command could not be written (the port is
  // closed all the same).
  int close();

  bool isOpen() const override { return port_.isOpen(); }
  int sendMessage(const llrp::Message& message) override;

  // Receives one good LLRP data frame and queues its messages, or fails at
  // timeLimit (whole calendar seconds, 0 for none). Returns the result code in
  // receiveError().
  int readFrame(std::time_t timeLimit);

  bool SendLLRPConnCommand();
  bool SendLLRPDisconnCommand();

protected:
  int readInput(int waitMs, std::time_t timeLimit) override;
  bool readsWithoutWait() const override { return false; }

private:
  CSerialPort port_;
  std::unique_ptr<uint8_t[]> sendBuffer_;
  size_t sendLength_ = 0;
  SerialFrameReceiver receiver_;
};
