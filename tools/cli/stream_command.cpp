// `veltrane-cli stream`: an inventory without end, every tag read emitted as
// it arrives, to standard output or to an MQTT broker. A lost reader is
// connected again with a backoff of 1, 2, 4 ... 30 s and the reads go on
// counting; a reader asked for keepalives that stays silent for three of
// their periods counts as lost too; a broker that goes away is reconnected by the MQTT adapter while
// the reads wait in the pipe's bounded queue. SIGINT or SIGTERM (or the end
// of --seconds) stops the inventory and tears the connection down as the
// connection dialog does, then waits up to 5 s for the reads still
// unacknowledged and publishes "offline".
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "cli/commands.h"
#include "cli/reader_connect.h"
#include "eventlog/event_log.h"
#include "llrp/type_numbers.h"
#include "mqtt/mqtt_packets.h"
#include "session/operations.h"
#include "session/reader_watch.h"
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
constexpr int kExitUsage = 2;
// The broker refused who we are (credentials, client ID, our certificate),
// or its certificate or name did not verify: a restart cannot mend it.
constexpr int kExitRefused = 3;

// The end that --seconds sets, if any, or that a broker that can never be
// used sets.
class RunTime {
public:
  explicit RunTime(int seconds) {
    if (seconds > 0) end_ = Clock::now() + std::chrono::seconds(seconds);
  }
  void endWhen(std::function<bool()> failed) { failed_ = std::move(failed); }
  bool over() const { return interrupted || (end_ && Clock::now() >= *end_) || (failed_ && failed_()); }
  // Sleeps for up to length, waking early when the run is over.
  void pause(Clock::duration length) const {
    const Clock::time_point until = Clock::now() + length;
    while (!over() && Clock::now() < until)
      std::this_thread::sleep_for(std::min<Clock::duration>(kPollStep, until - Clock::now()));
  }

private:
  std::optional<Clock::time_point> end_;
  std::function<bool()> failed_;
};

constexpr int kPlainMqttPort = 1883;
constexpr int kTlsMqttPort = 8883;
// Under systemd, LoadCredential= hands the password over in this file.
constexpr const char* kPasswordCredential = "mqtt-password";

// The password: the first line of a file that only its owner may read.
// False with the reason when the file cannot be used: a file that gives no
// password (empty, a blank first line, a folder) is refused rather than
// sending none.
bool readPassword(const std::string& file, std::string& password, std::string& error) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) {
    error = "cannot read the password file " + file + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = "the password file " + file + " is not a file";
    return false;
  }
  if ((status.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    error = "the password file " + file + " can be read by its group or others (mode " + mode +
            "); allow only its owner (chmod 600)";
    return false;
  }
  std::ifstream in(file);
  if (!in) {
    error = "cannot read the password file " + file + ": " + std::strerror(errno);
    return false;
  }
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    error = "the password file " + file + " gives no password: it is empty or its first line is blank";
    return false;
  }
  if (password.size() > mqtt::packets::kLongestString) {
    error = "the password in " + file + " is longer than MQTT's 65535 bytes";
    return false;
  }
  return true;
}

// The broker as the options give it, with the password read; false with the
// reason when the password file cannot be used.
bool brokerTarget(const Options& options, const std::string& readerName, stream::MqttTarget& target,
                  std::string& error) {
  target.host = *options.mqttHost;
  target.port = options.mqttPort != 0 ? options.mqttPort : options.mqttCaFile ? kTlsMqttPort : kPlainMqttPort;
  target.topicPrefix = options.topicPrefix;
  target.readerName = readerName;
  target.window = kPublishWindow;
  target.caFile = options.mqttCaFile.value_or("");
  target.certFile = options.mqttCertFile.value_or("");
  target.keyFile = options.mqttKeyFile.value_or("");
  target.user = options.mqttUser.value_or("");
  target.keepaliveSeconds = static_cast<unsigned>(options.mqttKeepaliveSeconds);
  // The status topic is the longest; the client ID holds the name and a process ID.
  if (target.topicPrefix.size() + readerName.size() + sizeof "//status" > mqtt::packets::kLongestString ||
      readerName.size() + sizeof "veltrane--4294967295" > mqtt::packets::kLongestString) {
    error = "--topic and the reader's name make topics longer than MQTT's 65535 bytes";
    return false;
  }
  std::string passwordFile = options.mqttPasswordFile.value_or("");
  if (passwordFile.empty() && options.mqttUser) {
    if (const char* credentials = std::getenv("CREDENTIALS_DIRECTORY")) {
      const std::string candidate = std::string(credentials) + "/" + kPasswordCredential;
      if (::access(candidate.c_str(), F_OK) == 0) passwordFile = candidate;
    }
  }
  return passwordFile.empty() || readPassword(passwordFile, target.password, error);
}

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
    stream::report("WARNING: read queue full (%llu reads): dropped %llu oldest reads between seq %llu and %llu; "
                   "%llu dropped in all",
                   static_cast<unsigned long long>(bound), static_cast<unsigned long long>(dropped->count),
                   static_cast<unsigned long long>(dropped->firstSeq),
                   static_cast<unsigned long long>(dropped->lastSeq),
                   static_cast<unsigned long long>(pipe.droppedCount()));
}

// How the loss of a reader that goes silent without closing its connection
// is noticed: by its keepalives, or where it refuses them by TCP's.
struct SilenceWatch {
  bool keepalivesRefusedOnce = false;  // the refusal is logged once
  bool byKeepalives = false;           // this connection's
};

// Asks the reader for a KEEPALIVE every --keepalive-ms; a refusal (TCP
// keepalive probes watch that reader) is said once per run.
void watchReader(CReaderSession& session, const Options& options, SilenceWatch& watch) {
  watch.byKeepalives = requestKeepalives(session, options.keepaliveMs);
  if (watch.byKeepalives || watch.keepalivesRefusedOnce) return;
  stream::report("WARNING: the reader refused keepalives; TCP keepalive watches the connection instead");
  watch.keepalivesRefusedOnce = true;
}

enum class RunEnd { Stopped, ReaderLost };

// Watches a running inventory until a stop or the reader's loss.
RunEnd watchInventory(CReaderSession& session, stream::ReadPipe& pipe, const Options& options,
                      const SilenceWatch& silenceWatch, const RunTime& runTime) {
  Clock::time_point nextClear = Clock::now() + kTagListLifetime;
  Clock::time_point nextDropReport = Clock::now();
  for (;;) {
    if (runTime.over()) return RunEnd::Stopped;
    if (session.linkFailure != 0) {
      stream::report("WARNING: reader connection lost (link result %d)", static_cast<int>(session.linkFailure));
      return RunEnd::ReaderLost;
    }
    if (silenceWatch.byKeepalives && readerSilent(session, options.keepaliveMs)) {
      stream::report("WARNING: reader connection lost: nothing received for %d ms",
                     kSilentKeepalivePeriods * options.keepaliveMs);
      return RunEnd::ReaderLost;
    }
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
CReaderSession* connectAndStart(const Options& options, stream::ReadPipe& pipe, SilenceWatch& silenceWatch,
                                const RunTime& runTime) {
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
  } else {
    watchReader(*session, options, silenceWatch);
    if (startStreamInventory(*session, runTime)) return session;
  }
  destroySession(*session);
  return nullptr;
}

// States go to the broker, when there is one, and to the event log.
class StateBoard {
public:
  explicit StateBoard(stream::MqttOutput* mqtt) : mqtt_(mqtt) {}
  void show(StreamState state) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (shown_ == state) return;
    shown_ = state;
    LogMessage("NOTICE: stream %s\r\n", stream::stateText(state));
    if (mqtt_) mqtt_->publishState(state);
  }
  // The state shown, "connecting" before the first.
  const char* shownText() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return shown_ ? stream::stateText(*shown_) : "connecting";
  }

private:
  stream::MqttOutput* mqtt_;
  mutable std::mutex mutex_;
  std::optional<StreamState> shown_;
};

// The retained PREFIX/NAME/stats message every 10 s, from a thread of its
// own: a dashboard sees from its time that a stream stopped reporting, even
// when the broker outlived the stream.
class StatsPublisher {
public:
  StatsPublisher(stream::MqttOutput& mqtt, const stream::ReadPipe& pipe, const StateBoard& states,
                 const std::string& readerName)
      : mqtt_(mqtt), pipe_(pipe), states_(states), readerName_(stream::jsonEscaped(readerName)) {
    thread_ = std::thread([this] { run(); });
  }
  ~StatsPublisher() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

private:
  static constexpr auto kInterval = std::chrono::seconds(10);

  void run() {
    uint64_t lastReads = 0;
    Clock::time_point last = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!changed_.wait_for(lock, kInterval, [this] { return stopping_; })) {
      const uint64_t reads = pipe_.readCount();
      const Clock::time_point now = Clock::now();
      const double seconds = std::chrono::duration<double>(now - last).count();
      publish(reads, seconds > 0 ? static_cast<double>(reads - lastReads) / seconds : 0);
      lastReads = reads;
      last = now;
    }
  }

  void publish(uint64_t reads, double readsPerSecond) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char time[32];
    std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", readsPerSecond);
    const std::string payload = R"({"reader": ")" + readerName_ + R"(", "state": ")" + states_.shownText() +
                                R"(", "reads": )" + std::to_string(reads) + R"(, "reads_per_s": )" + rate +
                                R"(, "dropped": )" + std::to_string(pipe_.droppedCount()) +
                                R"(, "queued": )" + std::to_string(pipe_.queuedCount()) +
                                R"(, "unacked": )" + std::to_string(pipe_.unacknowledgedCount()) +
                                R"(, "time": ")" + time + R"("})";
    mqtt_.publishStats(payload);
  }

  stream::MqttOutput& mqtt_;
  const stream::ReadPipe& pipe_;
  const StateBoard& states_;
  const std::string readerName_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::thread thread_;
};

// Runs inventories until the run is over, connecting again after every loss.
// True when an inventory ever ran.
bool streamFromReader(const Options& options, stream::ReadPipe& pipe, StateBoard& states, const RunTime& runTime) {
  bool everRan = false;
  int backoffSeconds = kFirstBackoffSeconds;
  SilenceWatch silenceWatch;
  while (!runTime.over()) {
    if (CReaderSession* session = connectAndStart(options, pipe, silenceWatch, runTime)) {
      everRan = true;
      backoffSeconds = kFirstBackoffSeconds;
      states.show(StreamState::Online);
      if (watchInventory(*session, pipe, options, silenceWatch, runTime) == RunEnd::Stopped) {
        stopAndTearDown(*session);
        destroySession(*session);
        return everRan;
      }
      // Said before the session ends: a hung reader's worker takes a receive wait to leave.
      states.show(StreamState::ReaderLost);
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
  RunTime runTime(options.seconds);
  const std::string readerName = readerNameOf(options);

  stream::ReadPipe pipe(readerName, options.queueBound, kPublishWindow, options.batch,
                        std::chrono::milliseconds(options.batchMs));
  std::unique_ptr<stream::MqttOutput> mqtt;
  stream::StdoutOutput standardOutput;
  if (options.mqttHost) {
    std::string error;
    stream::MqttTarget target;
    if (!brokerTarget(options, readerName, target, error)) {
      stream::report("ERROR: %s", error.c_str());
      return kExitUsage;
    }
    mqtt = stream::MqttOutput::create(target, pipe, error);
    if (!mqtt) {
      stream::report("%s", error.c_str());
      return kExitFailure;
    }
    runTime.endWhen([&mqtt] { return !mqtt->finalFailure().empty(); });
    mqtt->start();
  }
  if (!pipe.start(mqtt ? static_cast<stream::ReadOutput&>(*mqtt) : standardOutput)) {
    stream::report("cannot start the read pipe");
    return kExitFailure;
  }

  StateBoard states(mqtt.get());
  std::optional<StatsPublisher> stats;
  if (mqtt) stats.emplace(*mqtt, pipe, states, readerName);
  const bool everRan = streamFromReader(options, pipe, states, runTime);
  stats.reset();
  if (mqtt && !mqtt->finalFailure().empty()) {
    // Nothing can reach this broker: said at once, for the service's journal.
    pipe.stop();
    mqtt->disconnect();
    stream::report("ERROR: stream ended: %s", mqtt->finalFailure().c_str());
    return kExitRefused;
  }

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
