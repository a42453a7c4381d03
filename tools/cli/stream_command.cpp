// `veltrane-cli stream`: an inventory without end, every tag read emitted as
// it arrives, to standard output or to an MQTT broker. A lost reader is
// connected again with a backoff of 1, 2, 4 ... 30 s and the reads go on
// counting; a broker that goes away is reconnected by the MQTT adapter while
// the reads wait in the pipe's bounded queue. SIGINT or SIGTERM (or the end
// of --seconds) stops the inventory and tears the connection down as the
// connection dialog does, then waits up to 5 s for the reads still
// unacknowledged and publishes "offline".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "cli/reader_connect.h"
#include "eventlog/event_log.h"
#include "llrp/type_numbers.h"
#include "session/report_monitor.h"
#include "session/stop_protocol.h"
#include "stream/read_pipe.h"
#include "stream/stream_outputs.h"
#include "stream/stream_report.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;
using stream::StreamState;

// Reads sent to the broker and not yet acknowledged, at most.
constexpr unsigned kPublishWindow = 256;
constexpr auto kPollStep = std::chrono::milliseconds(100);
// The worker answers a start within the link's response wait of 6 s.
constexpr int kStartAnswerPolls = 100;
constexpr int kStopPolls = 100;  // 10 s for the worker to finish stopping
constexpr auto kDeliveryWait = std::chrono::seconds(5);
constexpr auto kOfflineWait = std::chrono::seconds(5);
constexpr int kFirstBackoffSeconds = 1;
constexpr int kLongestBackoffSeconds = 30;
// The stream has no use for the session's tag list; emptying it now and then
// keeps an endless inventory of ever new tags from growing it without bound.
constexpr auto kTagListLifetime = std::chrono::seconds(1);
// Dropped reads are reported together, at most this often, while the queue
// stays full.
constexpr auto kDropReportInterval = std::chrono::seconds(1);
constexpr int kExitFailure = 1;

// The end that --seconds sets, if any.
class RunTime {
public:
  explicit RunTime(int seconds) {
    if (seconds > 0) end_ = Clock::now() + std::chrono::seconds(seconds);
  }
  bool over() const { return interrupted || (end_ && Clock::now() >= *end_); }
  // Sleeps for up to length, waking early when the run is over.
  void pause(Clock::duration length) const {
    const Clock::time_point until = Clock::now() + length;
    while (!over() && Clock::now() < until)
      std::this_thread::sleep_for(std::min<Clock::duration>(kPollStep, until - Clock::now()));
  }

private:
  std::optional<Clock::time_point> end_;
};

std::string readerNameOf(const Options& options) {
  if (options.readerName) return *options.readerName;
  if (options.host) return *options.host;
  const std::string& port = *options.port;
  return port.substr(port.find_last_of('/') + 1);
}

// Starts the inventory and waits for the worker's answer: false, with the
// reader's reason reported, when the reader refused or never answered the
// enable, or when the run ended first.
bool startStreamInventory(CReaderSession& session, const RunTime& runTime) {
  if (session.StartInventory() != 0) return false;
  const StartResult started =
      waitForStartResult(session, kStartAnswerPolls, [&] { return runTime.over() || session.linkFailure != 0; });
  if (started.outcome == kStartSucceeded) return true;
  requestInventoryStop(session);
  if (started.outcome == kStartFailed)
    stream::report("WARNING: the inventory did not start: %s: %s", started.failure.operation.c_str(),
                   started.failure.reason.c_str());
  else if (!runTime.over())
    stream::report("WARNING: the inventory did not start: no answer within %d s", kStartAnswerPolls / 10);
  return false;
}

void reportDroppedReads(stream::ReadPipe& pipe, size_t bound) {
  if (std::optional<stream::DroppedReads> dropped = pipe.takeDroppedReads())
    stream::report("WARNING: read queue full (%zu reads): dropped %llu oldest reads between seq %llu and %llu; "
                   "%llu dropped in all",
                   bound, static_cast<unsigned long long>(dropped->count),
                   static_cast<unsigned long long>(dropped->firstSeq),
                   static_cast<unsigned long long>(dropped->lastSeq),
                   static_cast<unsigned long long>(pipe.droppedCount()));
}

enum class RunEnd { Stopped, ReaderLost };

// Watches a running inventory until a stop or the reader's loss.
RunEnd watchInventory(CReaderSession& session, stream::ReadPipe& pipe, const Options& options,
                      const RunTime& runTime) {
  Clock::time_point nextClear = Clock::now() + kTagListLifetime;
  Clock::time_point nextDropReport = Clock::now();
  for (;;) {
    if (runTime.over()) return RunEnd::Stopped;
    if (session.linkFailure != 0) return RunEnd::ReaderLost;
    const Clock::time_point now = Clock::now();
    if (now >= nextDropReport) {
      reportDroppedReads(pipe, options.queueBound);
      nextDropReport = now + kDropReportInterval;
    }
    if (now >= nextClear) {
      session.ClearTagRecords();
      nextClear = now + kTagListLifetime;
    }
    std::this_thread::sleep_for(kPollStep);
  }
}

// Reports that reached the link before the teardown's responses: their
// reads go the way of every other.
void takeQueuedReports(CReaderSession& session) {
  while (std::unique_ptr<llrp::Message> message = session.connection->receiveMessage(0)) {
    if (message->typeNumber() != llrp::msg::RO_ACCESS_REPORT) continue;
    message->forEach(llrp::par::TagReportData,
                     [&](const llrp::Element& tagReportData) { handleTagReportData(&session, tagReportData); });
  }
}

// The inventory window's stop, then the connection dialog's teardown.
void stopAndTearDown(CReaderSession& session) {
  requestInventoryStop(session);
  session.roSpecEnabled = 0;
  if (!waitForWorkerAtRest(session, kStopPolls))
    stream::report("WARNING: the inventory did not stop within %d s", kStopPolls / 10);
  tearDownReader(session);
  takeQueuedReports(session);
  session.connection->close();
}

// A new session, connected, with the inventory running; null otherwise.
CReaderSession* connectAndStart(const Options& options, stream::ReadPipe& pipe, const RunTime& runTime) {
  CReaderSession* session = CReaderSession::GetInstance();
  if (!session) return nullptr;
  applyConnectionSettings(*session);
  // With N 0 the reader would keep every report until the ROSpec ends.
  session->reportN = std::max<uint16_t>(session->reportN, 1);
  session->tagReportObserver = [&pipe](const llrp::Element& tagReportData) {
    pipe.push(stream::tagReadOf(tagReportData, stream::utcMicrosNow()));
  };
  const int32_t connected = connectReader(*session, options);
  if (connected != 0) {
    stream::report("Connect to RFID reader error: %s", connectFailureText(*session, options, connected).c_str());
  } else if (startStreamInventory(*session, runTime)) {
    return session;
  }
  destroySession(*session);
  return nullptr;
}

// States go to the broker, when there is one, and to the event log.
class StateBoard {
public:
  explicit StateBoard(stream::MqttOutput* mqtt) : mqtt_(mqtt) {}
  void show(StreamState state) {
    if (shown_ == state) return;
    shown_ = state;
    LogMessage("NOTICE: stream %s\r\n", stream::stateText(state));
    if (mqtt_) mqtt_->publishState(state);
  }

private:
  stream::MqttOutput* mqtt_;
  std::optional<StreamState> shown_;
};

// Runs inventories until the run is over, connecting again after every loss.
// True when an inventory ever ran.
bool streamFromReader(const Options& options, stream::ReadPipe& pipe, StateBoard& states, const RunTime& runTime) {
  bool everRan = false;
  int backoffSeconds = kFirstBackoffSeconds;
  while (!runTime.over()) {
    if (CReaderSession* session = connectAndStart(options, pipe, runTime)) {
      everRan = true;
      backoffSeconds = kFirstBackoffSeconds;
      states.show(StreamState::Online);
      if (watchInventory(*session, pipe, options, runTime) == RunEnd::Stopped) {
        stopAndTearDown(*session);
        destroySession(*session);
        return everRan;
      }
      stream::report("WARNING: reader connection lost (link result %d)", static_cast<int>(session->linkFailure));
      destroySession(*session);
    }
    if (runTime.over()) break;
    states.show(StreamState::ReaderLost);
    stream::report("NOTICE: connecting to the reader again in %d s", backoffSeconds);
    runTime.pause(std::chrono::seconds(backoffSeconds));
    backoffSeconds = std::min(backoffSeconds * 2, kLongestBackoffSeconds);
  }
  return everRan;
}

}  // namespace

int runStream(const Options& options) {
  const RunTime runTime(options.seconds);
  const std::string readerName = readerNameOf(options);

  stream::ReadPipe pipe(readerName, options.queueBound, kPublishWindow);
  std::unique_ptr<stream::MqttOutput> mqtt;
  stream::StdoutOutput standardOutput;
  if (options.mqttHost) {
    std::string error;
    mqtt = stream::MqttOutput::create({*options.mqttHost, options.mqttPort, options.topicPrefix, readerName,
                                       kPublishWindow},
                                      pipe, error);
    if (!mqtt) {
      stream::report("%s", error.c_str());
      return kExitFailure;
    }
    mqtt->start();
  }
  if (!pipe.start(mqtt ? static_cast<stream::ReadOutput&>(*mqtt) : standardOutput)) {
    stream::report("cannot start the read pipe");
    return kExitFailure;
  }

  StateBoard states(mqtt.get());
  const bool everRan = streamFromReader(options, pipe, states, runTime);

  const bool delivered = pipe.waitUntilDelivered(Clock::now() + kDeliveryWait);
  pipe.stop();
  reportDroppedReads(pipe, options.queueBound);
  states.show(StreamState::Offline);
  if (mqtt) {
    mqtt->waitForStates(Clock::now() + kOfflineWait);
    mqtt->disconnect();
  }

  const unsigned long long reads = pipe.readCount();
  const unsigned long long dropped = pipe.droppedCount();
  const unsigned long long undelivered = delivered ? 0 : pipe.undeliveredCount();
  stream::report("NOTICE: stream ended: %llu reads, %llu dropped, %llu not delivered", reads, dropped, undelivered);
  if (!everRan) return kExitFailure;
  return dropped == 0 && undelivered == 0 ? 0 : kExitFailure;
}

}  // namespace cli
