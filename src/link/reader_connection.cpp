// The connection front: opens one transport at a time, records which in
// connectionType, and dispatches every exchange to it.
#include "link/reader_connection.h"

#include "link/serial_link.h"
#include "link/tcp_link.h"

namespace {

constexpr int kNone = 0;
constexpr int kTcp = 1;
constexpr int kSerial = 2;
constexpr int kAlreadyOpen = -1;

}  // namespace

CReaderConnection::CReaderConnection(const llrp::TypeRegistry* registry)
    : tcp_(std::make_unique<CTcpLink>(registry)), serial_(std::make_unique<CSerialLink>(registry)) {}

CReaderConnection::~CReaderConnection() {
  close();
  tcp_.reset();
  serial_.reset();
}

int CReaderConnection::openTcp(const std::string& host) {
  // One transport at a time: the other one would be orphaned until destruction.
  if (connectionType_ != kNone) return kAlreadyOpen;
  const int result = tcp_->open(host);
  if (result == 0) connectionType_ = kTcp;
  return result;
}

int CReaderConnection::openSerial(const std::string& devicePath, int baudRate) {
  if (connectionType_ != kNone) return kAlreadyOpen;
  const int result = serial_->open(devicePath, baudRate);
  if (result == 0) connectionType_ = kSerial;
  return result;
}

int CReaderConnection::close() {
  const int type = connectionType_;
  connectionType_ = kNone;
  if (type == kTcp) return tcp_->close();
  if (type == kSerial) return serial_->close();
  return 0;
}

std::unique_ptr<llrp::Message> CReaderConnection::transact(const llrp::Message& request) {
  if (connectionType_ == kTcp) return tcp_->transact(request);
  if (connectionType_ == kSerial) return serial_->transact(request);
  return nullptr;
}

const llrp::ErrorDetails* CReaderConnection::transactError() const {
  const CLinkMessageLayer* link = nullptr;
  if (connectionType_ == kTcp) link = tcp_.get();
  if (connectionType_ == kSerial) link = serial_.get();
  if (link == nullptr) return nullptr;
  return link->sendError().resultCode != 0 ? &link->sendError() : &link->receiveError();
}

std::unique_ptr<llrp::Message> CReaderConnection::receiveMessage(int timeoutMs) {
  if (connectionType_ == kTcp) return tcp_->receiveMessage(timeoutMs);
  if (connectionType_ == kSerial) return serial_->receiveMessage(timeoutMs);
  return nullptr;
}
