// The session object: the process-wide instance, construction and
// destruction in their fixed order, and the operations on the record lists.
#include "session/session.h"

#include <chrono>
#include <new>
#include <system_error>

#include "eventlog/event_log.h"
#include "session/message_box_hook.h"

namespace {

constexpr auto kWorkerEndWait = std::chrono::milliseconds(5000);
constexpr auto kWorkerReadyWait = std::chrono::milliseconds(5000);

std::mutex instanceLock;
std::unique_ptr<CReaderSession>& instanceSlot() {
  static std::unique_ptr<CReaderSession> instance;
  return instance;
}

}  // namespace

CReaderSession* CReaderSession::GetInstance() {
  static const SessionParts realParts;
  return GetInstance(realParts);
}

CReaderSession* CReaderSession::GetInstance(const SessionParts& parts) {
  std::lock_guard<std::mutex> hold(instanceLock);
  std::unique_ptr<CReaderSession>& instance = instanceSlot();
  if (!instance) {
    try {
      instance = std::make_unique<CReaderSession>(ConstructionKey{}, parts);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return instance.get();
}

void CReaderSession::DestroyInstance() {
  std::unique_ptr<CReaderSession> doomed;
  {
    std::lock_guard<std::mutex> hold(instanceLock);
    doomed = std::move(instanceSlot());
  }
  doomed.reset();
}

CReaderSession::CReaderSession(ConstructionKey, const SessionParts& parts) {
  typeRegistry = parts.typeRegistry();
  if (!typeRegistry) session::showMessageBox("タイプレジストリ", "ERROR");

  // Without a registry a connection could decode nothing: it counts as not created.
  if (typeRegistry) {
    try {
      connection = parts.connection(typeRegistry.get());
    } catch (const std::exception&) {
      connection.reset();
    }
  }
  if (!connection) session::showMessageBox("セッションクラス", "ERROR");

  try {
    wakeEvent = parts.wakeEvent();
  } catch (const std::exception&) {
    wakeEvent.reset();
  }
  if (!wakeEvent) session::showMessageBox("CreateEvent", "ERROR");

  // A worker without its wake event could never be woken or stopped: it is
  // not started, so inventoryState stays 0 and StartInventory refuses.
  if (!wakeEvent) {
    LogMessage("Error: Can not create inventory thread\r\n");
    return;
  }
  try {
    workerThread = parts.workerThread([this] { runWorker(); });
  } catch (const std::system_error&) {
    LogMessage("Error: Can not create inventory thread\r\n");
    return;
  }
  // A start requested before the worker has taken up its idle state would be
  // refused and lost, so the session is handed out only once the worker is
  // ready (on a loaded machine a new thread can take a while to run).
  workerReady_.waitFor(kWorkerReadyWait);
}

CReaderSession::~CReaderSession() {
  stopWorker();
  wakeEvent.reset();
  if (connection) {
    connection->close();
    connection.reset();
  }
  typeRegistry.reset();
  ClearTagRecords();
  ClearReadResults();
  ClearWriteResults();
}

// Ends the worker: it gets 5000 ms; a worker still busy then is finishing a
// link call whose own time limit bounds it, and its loops end once
// quitRequested is set, so the destruction waits for it rather than tear
// the session down under it.
void CReaderSession::stopWorker() {
  if (!workerThread.joinable()) return;
  quitRequested = 1;
  quitSignal.set();
  wakeEvent->set();
  if (!workerEnded_.waitFor(kWorkerEndWait))
    LogMessage("WARNING: inventory thread did not end within 5000 ms, waiting for it\r\n");
  workerThread.join();
}

void CReaderSession::ClearTagRecords() {
  std::lock_guard<std::mutex> hold(tagListLock);
  tagRecords.clear();
}

std::vector<TagRecord> CReaderSession::CopyTagRecords() {
  std::lock_guard<std::mutex> hold(tagListLock);
  return tagRecords.records();
}

void CReaderSession::ClearReadResults() {
  std::lock_guard<std::mutex> hold(tagListLock);
  readResults.clear();
}

void CReaderSession::ClearWriteResults() {
  std::lock_guard<std::mutex> hold(tagListLock);
  writeResults.clear();
}

void DrainReceivedMessages(CReaderSession* session) {
  if (!session || !session->connection) return;
  while (session->connection->receiveMessage(0)) {
  }
}
