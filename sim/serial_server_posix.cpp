// The pseudo-terminal master: opening it, the frame receiver, writing frames.
#include "sim/serial_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "link/serial_frame.h"
#include "llrp/codec.h"

namespace sim {

namespace {

// While no client has the slave open, the master hangs up at once on every
// poll; this is how long the server waits before it looks again.
constexpr int kReopenPollMs = 50;
// How long a blocked write waits before it looks whether it should give up.
constexpr int kWritePollMs = 100;
// The largest payload a client's 32768-byte frame buffer can hold.
constexpr size_t kMaxPayload = 32768 - serialframe::kOverhead;
// Link commands have a fixed size; handleFrame reads the command itself from the second payload
// byte.
constexpr size_t kLinkCommandPayload = 4;
constexpr uint8_t kLinkCommandConnect = 0x00;
constexpr uint8_t kLinkCommandDisconnect = 0x01;
// Bytes sent through the wake pipe: kWakeStop ends serve(), kWakeLook makes it check whether the
// connection or the master has been closed.
constexpr char kWakeStop = 0;
constexpr char kWakeLook = 1;

// Bytes 2 to 5 of the LLRP header hold the length of the whole message, header included, high byte
// first: 00 00 01 2C is 300.
uint32_t messageLength(const uint8_t* header) {
  return uint32_t(header[2]) << 24 | uint32_t(header[3]) << 16 | uint32_t(header[4]) << 8 | header[5];
}

}  // namespace

// One LLRP connection on the line, from a link-connect until it is closed. It holds only a
// reference to the server, which must outlive it.
class SerialConnection : public ClientConnection {
public:
  explicit SerialConnection(SerialServer& server) : server_(server) {}

  // closed_ doubles as the abandon flag, so a close() from another thread also releases a send
  // that is waiting for the client to read.
  bool send(std::span<const uint8_t> message) override { return !closed_ && server_.sendFrame(message, closed_); }

  // A reader cannot hang up a serial line: it stops serving this connection
  // and leaves the line to the next link-connect.
  void close() override {
    // Only the first call goes on to wake the server. The cleanup itself is left to the serve
    // thread, because connection_ belongs to it.
    if (closed_.exchange(true)) return;
    const char look = kWakeLook;
    (void)!::write(server_.wakeWrite_, &look, 1);
  }

  bool closed() const { return closed_; }

private:
  SerialServer& server_;
  std::atomic<bool> closed_{false};
};

SerialServer::SerialServer(LinkHandler& handler, LogSink log) : handler_(handler), log_(std::move(log)) {}

SerialServer::~SerialServer() { stop(); }

int SerialServer::start(const std::string& linkName) {
  // The message is built before close(), which could overwrite errno.
  auto fail = [&](const std::string& what) {
    error_ = what + ": " + std::strerror(errno);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    return -1;
  };
  // Non-blocking, so that a full line shows up as EAGAIN and writeAll can wait in short steps and
  // check whether to give up.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  master_ = master;
  if (master < 0) return fail("cannot open a pseudo-terminal");
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) return fail("cannot unlock the pseudo-terminal");
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) return fail("no name for the pseudo-terminal");
  slavePath_ = name;
  termios raw{};
  // Raw mode keeps the terminal layer from echoing or translating bytes, which would corrupt
  // binary frames.
  if (::tcgetattr(master, &raw) == 0) {
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);
  }
  if (!linkName.empty()) {
    std::error_code error;
    // Only an existing symlink is replaced. Any other file of that name stays, and create_symlink
    // then fails; its result overwrites whatever error the two calls before it left.
    if (std::filesystem::is_symlink(linkName, error)) std::filesystem::remove(linkName, error);
    std::filesystem::create_symlink(slavePath_, linkName, error);
    if (error) {
      errno = error.value();
      return fail("cannot make the link " + linkName);
    }
    // Remembered only once the link exists, so stop() does not remove a path that start() failed
    // to create.
    linkName_ = linkName;
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) return fail("no wake pipe");
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  try {
    thread_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    // The exception does not report through errno, so fail() is not used; stop() closes the
    // descriptors opened so far.
    error_ = "cannot start the serial thread";
    return -1;
  }
  return 0;
}

void SerialServer::stop() {
  // Set before the join, since the serve thread may be inside a blocked write and not at its poll;
  // writeAll sees the flag and returns.
  stopping_ = true;
  if (thread_.joinable()) {
    const char stopByte = kWakeStop;
    (void)!::write(wakeWrite_, &stopByte, 1);
    thread_.join();
  }
  // Closed only after the join, because the serve thread polls the read end and endConnection()
  // writes to the other.
  for (int* fd : {&wakeRead_, &wakeWrite_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  // The exchange hands the descriptor to one caller only, so stop() and pullAdapter() cannot both
  // close it.
  if (const int master = master_.exchange(-1); master >= 0) ::close(master);
  if (!linkName_.empty()) {
    std::error_code error;
    std::filesystem::remove(linkName_, error);
    linkName_.clear();
  }
}

void SerialServer::injectFault(SerialFault fault) {
  std::lock_guard lock(writeMutex_);
  pendingFaults_.push_back(fault);
}

void SerialServer::pullAdapter() {
  // Must come before the lock: sendFrame holds writeMutex_ for the whole write, so setting it
  // afterwards would mean waiting for the very write it should release.
  pulled_ = true;  // releases a write held up by a full line
  std::lock_guard lock(writeMutex_);
  if (const int master = master_.exchange(-1); master >= 0) ::close(master);
  if (log_) log_("--- serial: adapter pulled");
  const char look = kWakeLook;
  (void)!::write(wakeWrite_, &look, 1);
}

bool SerialServer::sendFrame(std::span<const uint8_t> message, const std::atomic<bool>& abandon) {
  std::lock_guard lock(writeMutex_);
  std::optional<SerialFault> fault;
  // Each frame uses up at most one fault, oldest first, even if the write then fails.
  if (!pendingFaults_.empty()) {
    fault = pendingFaults_.front();
    pendingFaults_.erase(pendingFaults_.begin());
  }
  return writeAll(framedWithFault(message, fault), abandon);
}

bool SerialServer::writeAll(std::span<const uint8_t> bytes, const std::atomic<bool>& abandon) {
  size_t written = 0;
  while (written < bytes.size()) {
    // Checked again after each partial write or wait, so a stalled write notices a change within
    // about kWritePollMs.
    if (abandon || stopping_ || pulled_) return false;
    const int master = master_;
    if (master < 0) return false;
    const ssize_t n = ::write(master, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // A full line: wait until the client reads, unless it has gone.
    pollfd output{master, POLLOUT, 0};
    if (::poll(&output, 1, kWritePollMs) > 0 && (output.revents & (POLLHUP | POLLERR))) return false;
  }
  return true;
}

void SerialServer::endConnection() {
  if (!connection_) return;
  // Closing first makes a send still in progress give up before the handler is told; the reference
  // is dropped last, so the object is alive during onClosed.
  connection_->close();
  handler_.onClosed(*connection_);
  connection_.reset();
}

void SerialServer::handleFrame(uint8_t type, std::span<const uint8_t> payload) {
  auto log = [&](const std::string& text) {
    if (log_) log_(text);
  };
  if (type == serialframe::kTypeLinkCommand) {
    if (payload.size() != kLinkCommandPayload) {
      log("--- serial: link command of an unknown length dropped");
      return;
    }
    if (payload[1] == kLinkCommandConnect) {
      log("--- serial: link-connect");
      // A client may connect again without a disconnect; the old connection is then ended before
      // the new one is announced.
      endConnection();
      connection_ = std::make_shared<SerialConnection>(*this);
      handler_.onConnected(connection_);
    } else if (payload[1] == kLinkCommandDisconnect) {
      log("--- serial: link-disconnect");
      endConnection();
    } else {
      log("--- serial: unknown link command dropped");
    }
    return;
  }
  if (!connection_ || connection_->closed()) {
    log("--- serial: LLRP data without a link-connect dropped");
    return;
  }
  // Walks the messages packed in the payload: lengths 10 and 20 in a 30-byte payload give two
  // onMessage calls. Those before a bad one have already been delivered when the rest is dropped.
  size_t used = 0;
  while (used < payload.size()) {
    if (payload.size() - used < llrp::kMessageHeaderSize) {
      log("--- serial: a partial LLRP header at the end of a frame dropped");
      return;
    }
    const uint32_t length = messageLength(payload.data() + used);
    // The lower bound also guarantees progress, as a length of 0 would loop forever; comparing
    // with the bytes left avoids an overflowing sum.
    if (length < llrp::kMessageHeaderSize || length > payload.size() - used) {
      log("--- serial: a message running past its frame dropped");
      return;
    }
    handler_.onMessage(*connection_, payload.subspan(used, length));
    used += length;
    // The message that reaches the count is still handled before the adapter goes. The count runs
    // on across connections.
    if (pullAfter_ != 0 && ++messagesReceived_ == pullAfter_) {
      pullAdapter();
      return;
    }
  }
}

void SerialServer::serve() {
  std::vector<uint8_t> stream;
  uint8_t chunk[4096];
  auto log = [&](const std::string& text) {
    if (log_) log_(text);
  };
  // Cuts whole frames off the front of the stream; a start byte that leads
  // to no good frame is dropped and the hunt goes on from the byte after it.
  auto cutFrames = [&] {
    size_t at = 0;
    for (;;) {
      while (at < stream.size() && stream[at] != serialframe::kStartByte) ++at;
      if (stream.size() - at < serialframe::kHeaderSize) break;
      const uint8_t* frame = stream.data() + at;
      const uint8_t type = frame[1];
      const size_t length = serialframe::payloadLength(frame);
      // Rejected from the header alone: waiting for an announced 65535 bytes would hold up the
      // good frame behind it.
      if ((type != serialframe::kTypeLlrpData && type != serialframe::kTypeLinkCommand) || length == 0 ||
          length > kMaxPayload) {
        ++at;
        continue;
      }
      // The frame is still incomplete; its bytes stay at the front of stream until the next read
      // adds more.
      if (stream.size() - at < length + serialframe::kOverhead) break;
      if (!serialframe::checkFcc(frame)) {
        log("--- serial: frame with a bad FCC dropped");
        ++at;
        continue;
      }
      const std::vector<uint8_t> payload(frame + serialframe::kHeaderSize, frame + serialframe::kHeaderSize + length);
      at += length + serialframe::kOverhead;
      handleFrame(type, payload);
    }
    stream.erase(stream.begin(), stream.begin() + std::ptrdiff_t(at));
  };

  for (;;) {
    const int master = master_;
    // poll() ignores a negative descriptor, so once the adapter is pulled only the wake pipe is
    // watched.
    pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {master, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) {
      char wake = kWakeStop;
      if (::read(wakeRead_, &wake, 1) != 1 || wake == kWakeStop) break;
      if (connection_ && connection_->closed()) endConnection();
      if (master_ < 0) endConnection();
      // Starts over rather than using fds[1], since master may have been closed in the meantime.
      continue;
    }
    if (master < 0 || !fds[1].revents) continue;
    const ssize_t n = ::read(master, chunk, sizeof chunk);
    if (n > 0) {
      stream.insert(stream.end(), chunk, chunk + n);
      cutFrames();
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // No client has the slave open: what was half received is void, the
    // LLRP connection (if any) is over, and the next open starts afresh.
    if (connection_) {
      log("--- serial: the client closed the device");
      endConnection();
    }
    stream.clear();
    // Waits on the wake pipe alone, because the hung-up master would return at once. The byte is
    // not read here, so the next pass handles it.
    pollfd wakeOnly{wakeRead_, POLLIN, 0};
    ::poll(&wakeOnly, 1, kReopenPollMs);
  }
  endConnection();
}

}  // namespace sim
