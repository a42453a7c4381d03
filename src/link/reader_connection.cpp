// The connection front: opens one transport at a time, records which in
// connectionType, and dispatches every exchange to it, one thread at a time.
#include "link/reader_connection.h"

#include <cstring>
#include <mutex>

#include "link/link_result.h"
#include "link/serial_link.h"
#include "link/tcp_link.h"

namespace {

constexpr int kNone = 0;
constexpr int kTcp = 1;
constexpr int kSerial = 2;
// Negative, so it cannot be mistaken for the positive errno values that openSerial passes on from
// the serial transport.
constexpr int kAlreadyOpen = -1;

using LinkTurn = std::lock_guard<TurnLock>;

}  // namespace

CReaderConnection::CReaderConnection(const llrp::TypeRegistry* registry)
    : tcp_(std::make_unique<CTcpLink>(registry)), serial_(std::make_unique<CSerialLink>(registry)) {}

// Closes through close(), which takes the turn, so an exchange still running in another thread
// finishes before the transports are destroyed.
CReaderConnection::~CReaderConnection() {
  close();
  tcp_.reset();
  serial_.reset();
}

int CReaderConnection::openTcp(const std::string& host) {
  LinkTurn turn(turns_);
  // One transport at a time: the other one would be orphaned until destruction.
  if (connectionType_ != kNone) {
    openFailure_ = "a link is already open";
    return kAlreadyOpen;
  }
  const int result = tcp_->open(host);
  openFailure_ = tcp_->openFailure();
  if (result == 0) {
    // Set only after a successful open: a failed attempt leaves kNone, and either transport can be
    // tried next.
    connectionType_ = kTcp;
    heardNow();
  }
  return result;
}

int CReaderConnection::openSerial(const std::string& devicePath, int baudRate) {
  LinkTurn turn(turns_);
  if (connectionType_ != kNone) {
    openFailure_ = "a link is already open";
    return kAlreadyOpen;
  }
  const int result = serial_->open(devicePath, baudRate);
  if (result == 0) {
    openFailure_.clear();
    connectionType_ = kSerial;
    heardNow();
  } else if (result > 0) {
    // A positive result is an errno value and gets the system's text; a negative one has no errno
    // behind it, hence the fixed text below.
    openFailure_ = std::strerror(result);
  } else {
    openFailure_ = "the link-connect command could not be written";
  }
  return result;
}

std::string CReaderConnection::openFailure() const {
  LinkTurn turn(turns_);
  return openFailure_;
}

int CReaderConnection::close() {
  LinkTurn turn(turns_);
  // The type is reset before the transport closes, so the front counts as closed whatever the
  // transport's close returns, and a second close() returns 0.
  const int type = connectionType_.exchange(kNone);
  if (type == kTcp) return tcp_->close();
  if (type == kSerial) return serial_->close();
  return 0;
}

std::unique_ptr<llrp::Message> CReaderConnection::transact(const llrp::Message& request,
                                                            llrp::ErrorDetails* failure) {
  LinkTurn turn(turns_);
  std::unique_ptr<llrp::Message> response;
  if (connectionType_ == kTcp) response = tcp_->transact(request);
  if (connectionType_ == kSerial) response = serial_->transact(request);
  if (response) heardNow();
  // The record is copied while the turn is still held, because another thread's next exchange
  // could overwrite it.
  if (!response && failure) {
    // Without a link there is no record: no reason is given.
    const llrp::ErrorDetails* error = transactErrorLocked();
    *failure = error ? *error : llrp::ErrorDetails{};
  }
  return response;
}

// The pointer leads into the transport's own record, which later exchanges rewrite; transact's
// failure argument gives a lasting copy instead.
const llrp::ErrorDetails* CReaderConnection::transactError() const {
  LinkTurn turn(turns_);
  return transactErrorLocked();
}

// The caller must hold the turn. A send error comes first: when sending failed no response was
// awaited, so the receive record may stem from an earlier exchange.
const llrp::ErrorDetails* CReaderConnection::transactErrorLocked() const {
  const CLinkMessageLayer* link = nullptr;
  if (connectionType_ == kTcp) link = tcp_.get();
  if (connectionType_ == kSerial) link = serial_.get();
  if (link == nullptr) return nullptr;
  return link->sendError().resultCode != 0 ? &link->sendError() : &link->receiveError();
}

// The turn is held for the whole wait, so other exchanges and close() wait as well, with a
// negative timeoutMs possibly without limit.
std::unique_ptr<llrp::Message> CReaderConnection::receiveMessage(int timeoutMs, llrp::ErrorDetails* failure) {
  LinkTurn turn(turns_);
  CLinkMessageLayer* link = nullptr;
  if (connectionType_ == kTcp) link = tcp_.get();
  if (connectionType_ == kSerial) link = serial_.get();
  std::unique_ptr<llrp::Message> message = link ? link->receiveMessage(timeoutMs) : nullptr;
  if (message) heardNow();
  if (!message && failure) {
    // Needed because recordFailure leaves a record alone that already holds a failure, such as one
    // from the caller's previous call.
    failure->clear();
    if (link)
      *failure = link->receiveError();
    else
      linkresult::recordFailure(*failure, linkresult::kMiscFailure, linkresult::kTextNotConnected);
  }
  return message;
}

int CReaderConnection::send(const llrp::Message& message, llrp::ErrorDetails* failure) {
  LinkTurn turn(turns_);
  CLinkMessageLayer* link = nullptr;
  if (connectionType_ == kTcp) link = tcp_.get();
  if (connectionType_ == kSerial) link = serial_.get();
  if (!link) {
    if (failure) linkresult::recordFailure(*failure, linkresult::kMiscFailure, linkresult::kTextNotConnected);
    return linkresult::kMiscFailure;
  }
  // Success does not restart the silence count, since sending shows nothing about the peer; only
  // an open or a received message does.
  const int result = link->sendMessage(message);
  if (result != 0 && failure) *failure = link->sendError();
  return result;
}

void CReaderConnection::heardNow() { heardAt_ = std::chrono::steady_clock::now().time_since_epoch().count(); }

// Takes no turn, so it answers even while another thread waits in an exchange. With the last
// message at 5 s on the steady clock and now at 12 s, it gives 7 s.
std::chrono::steady_clock::duration CReaderConnection::silence() const {
  return std::chrono::steady_clock::now() -
         std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(heardAt_.load()));
}

bool CReaderConnection::enableTcpKeepalive(int idleMs, int probes) {
  LinkTurn turn(turns_);
  // The type is tested first, so a serial or closed link gives false without touching the TCP
  // transport.
  return connectionType_ == kTcp && tcp_->enableKeepaliveProbes(idleMs, probes) == 0;
}
