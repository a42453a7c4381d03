// CReaderSession: the one process-wide object through which the application
// drives the reader. It owns the LLRP type registry, the reader connection,
// the settings the inventory ROSpec is built from, the reader's configuration
// as read at connect time, the records that reports produce and the state of
// its inventory worker thread.
//
// Threads: the user-interface thread and the worker. inventoryState,
// startResult and stopFailure are written only while holding stateLock; tagRecords,
// readResults and writeResults only while holding tagListLock; workerIdle,
// roSpecEnabled, accessMode, accessSpecsMayRemain and quitRequested are
// atomics. No thread holds stateLock and tagListLock at once. The connection
// serialises its callers itself; beyond that, the worker owns it from a start
// until it is at rest again (WorkerAtRest), and the windows use it only while
// the worker is at rest.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "llrp/types.h"
#include "link/reader_connection.h"
#include "session/manual_reset_event.h"
#include "session/records.h"
#include "session/tag_record_table.h"

// Values of inventoryState.
enum InventoryState : int32_t {
  kNoWorker = 0,
  kIdle = 1,
  kStartRequested = 2,
  kRunning = 3,
  kStopRequested = 4,
};

// Values of StartResult::outcome.
enum StartOutcome : int32_t {
  kStartSucceeded = 0,
  kStartFailed = -1,
  kStartPending = 1,
};

// The worker's answer to the latest accepted start: whether it enabled the
// inventory ROSpec, and why not.
struct StartResult {
  int32_t outcome = kStartPending;
  OperationFailure failure;
};

// Values of accessMode.
enum AccessMode : int32_t {
  kPlainInventory = 0,
  kTagMemoryRead = 1,
  kTagMemoryWrite = 2,
};

// The parts a session makes as it is constructed. A maker that fails gives
// null or throws (the thread maker throws std::system_error, as std::thread
// does); the session then goes on without that part. The defaults make the
// real parts; a caller may pass others.
struct SessionParts {
  std::function<std::unique_ptr<llrp::TypeRegistry>()> typeRegistry = [] {
    return llrp::TypeRegistry::createCore();
  };
  std::function<std::unique_ptr<CReaderConnection>(llrp::TypeRegistry*)> connection =
      [](llrp::TypeRegistry* registry) { return std::make_unique<CReaderConnection>(registry); };
  std::function<std::unique_ptr<ManualResetEvent>()> wakeEvent = [] { return std::make_unique<ManualResetEvent>(); };
  std::function<std::thread(std::function<void()> body)> workerThread = [](std::function<void()> body) {
    return std::thread(std::move(body));
  };
};

class CReaderSession {
  struct ConstructionKey {
    explicit ConstructionKey() = default;
  };

public:
  // Only GetInstance constructs a session.
  CReaderSession(ConstructionKey, const SessionParts& parts);
  // The process-wide session, created with its worker on the first call.
  // Null only when the session cannot be allocated.
  static CReaderSession* GetInstance();
  // The same, a session made of these parts when none exists yet.
  static CReaderSession* GetInstance(const SessionParts& parts);
  // Destroys the process-wide session, if any (the worker ends first, then
  // the link is closed). The next GetInstance creates a fresh one.
  static void DestroyInstance();

  CReaderSession(const CReaderSession&) = delete;
  CReaderSession& operator=(const CReaderSession&) = delete;

  // Connects to the reader: exactly one of host (TCP) and portPath (serial
  // device, with baudRate) is given. 0, or -1, -3 to -7.
  int32_t Connect(const std::optional<std::string>& host, const std::optional<std::string>& portPath,
                  int baudRate);
  // 0 when the first message within 10000 ms is a successful connection event.
  int32_t CheckConnectionEvent();
  // Factory reset, then all ROSpecs and AccessSpecs deleted: 0, -1, -2 or -3.
  int32_t ScrubReader();

  // Asks the idle worker to start an inventory: 0, -1 (no worker), -2 (not idle).
  int32_t StartInventory();
  // The worker's answer to the latest accepted start, as it stands now.
  StartResult CurrentStartResult();
  // Why the stop steps of the latest inventory could not disable the ROSpec;
  // none when they could (or have not run yet).
  std::optional<OperationFailure> CurrentStopFailure();
  // True when the worker will not use the connection before the next start:
  // it has finished the stop steps, or given up after a failed enable, and
  // no start is pending.
  bool WorkerAtRest() const;
  // True once the running inventory was asked to stop (inventoryState is no
  // longer 3) or the session is being destroyed.
  bool StopRequested();

  void ClearTagRecords();
  std::vector<TagRecord> CopyTagRecords();
  void ClearReadResults();
  void ClearWriteResults();

  std::unique_ptr<llrp::TypeRegistry> typeRegistry;
  std::unique_ptr<CReaderConnection> connection;
  TagRecordTable tagRecords;
  std::vector<ReadResult> readResults;
  std::vector<WriteResult> writeResults;
  uint32_t opSpecCounter = 1;
  uint8_t singulationSession = 0;
  uint16_t tagPopulation = 0;
  ReaderConfig readerConfig;
  AntennaSettings antennaSettings;
  std::thread workerThread;
  std::unique_ptr<ManualResetEvent> wakeEvent;
  std::mutex stateLock;
  std::atomic<int32_t> accessMode{kPlainInventory};
  uint16_t reportN = 0;
  std::atomic<int32_t> quitRequested{0};
  int32_t inventoryState = kNoWorker;  // guarded by stateLock
  std::atomic<int32_t> workerIdle{0};
  std::atomic<int32_t> roSpecEnabled{0};
  std::mutex tagListLock;
  StartResult startResult;  // guarded by stateLock
  std::optional<OperationFailure> stopFailure;  // guarded by stateLock
  // The link's result code once a report receive found the link lost (the
  // reader closed it, or its stream broke); 0 while it works.
  std::atomic<int32_t> linkFailure{0};
  // 1 from the moment an AccessSpec is sent to the reader until a delete of
  // all AccessSpecs succeeds: the reader may hold one of ours.
  std::atomic<int32_t> accessSpecsMayRemain{0};

  // Set by the destruction only: cuts the worker's pauses short.
  ManualResetEvent quitSignal;

  // Called on the worker for every TagReportData of a plain inventory, in
  // order, just before it is merged. Set before Connect and StartInventory;
  // not changed while the worker runs.
  std::function<void(const llrp::Element&)> tagReportObserver;

private:
  friend struct std::default_delete<CReaderSession>;
  ~CReaderSession();
  void runWorker();
  void runWorkerPass();
  void stopWorker();
  // The worker's stop steps: disable, then delete access specs or drain.
  void runStopSteps();
  void answerStart(int32_t outcome, const OperationFailure& failure = {});
  void deleteAccessSpecsOfRun();
  void resetWakeUnlessStartRequested();
  void readAntennaSettingsFile();

  ManualResetEvent workerReady_;
  ManualResetEvent workerEnded_;
};

// Discards every message already received: receiveMessage with a wait of 0
// until none comes.
void DrainReceivedMessages(CReaderSession* session);
