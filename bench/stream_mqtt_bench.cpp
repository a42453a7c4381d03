// veltrane-cli stream end to end: the simulator's report storm into the
// stream (a process of its own) into a local Mosquitto broker, read back by
// a QoS 1 subscriber.
// - StreamToBroker: reads per second delivered to the subscriber under a
//   storm of 60,000 reads per second, with one report per read (N 1) and
//   with reports of 100, and the CPU the stream and the broker spent; then
//   storms nearer what the road carries (15,000 and 5,000 per second), where
//   the simulator's own work takes less of the machine; and with --batch 500
//   (a JSON array of up to 500 reads per message) beside --batch 1 under a
//   storm of 150,000 reads per second.
// - StreamToStandardOutput: the same storm through one stream process
//   without a broker: what the session's per-report path and the read pipe
//   carry on their own.
// - PublisherAlone: a bare publisher with the stream's window and one typical
//   read per message into the same broker and subscriber, in one run for
//   each client: libmosquitto, Eclipse Paho's C client (asynchronous) and the
//   stream's own (tools/mqtt). What the broker carries on this machine, and
//   how the stream's client compares with the libraries.
// - StreamLatency: at 1,000 reads per second, with --batch 1 and 100, the delay from the reader's
//   time stamp of a read to its arrival at the subscriber (median and 99th
//   percentile). The stamp is taken when the reader reads the tag, a little
//   before the report reaches the stream, so the figures bound the stream's
//   and the broker's delay from above. The simulator reads in rounds of
//   50 ms, 50 reads with one stamp, sent at once: the first read of a round
//   shows the road's own delay, the others also wait for those before them.
//
// The stream runs from a copy of veltrane-cli in a folder of its own, so
// that the Veltrane.ini beside it sets the ROReportSpec's N.
#include <benchmark/benchmark.h>
#include <MQTTAsync.h>
#include <mosquitto.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/temporary_folder.h"
#include "mqtt/mqtt_client.h"
#include "mqtt_broker.h"
#include "mqtt_subscriber.h"
#include "sim/simulator.h"
#include "subprocess.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kReaderAddress = "127.17.1.1";
constexpr auto kGenerous = 60s;
constexpr auto kWindow = 5s;
constexpr uint64_t kWarmUpReads = 2000;
constexpr double kStormReadsPerSecond = 60000;
constexpr double kLatencyReadsPerSecond = 1000;
constexpr size_t kLatencySamples = 5000;
constexpr unsigned kPublishWindow = 256;  // the stream's
constexpr const char* kTypicalPayload =
    R"({"reader": "127.17.1.1", "seq": 123456, "epc": "DEAD570E0000000000012345", "antenna": 1, "rssi": -55, )"
    R"("time": "2026-12-15T17:00:00.123456Z"})";

// CPU time a process has used so far (user and system), from /proc.
double cpuSecondsOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; fields >> field && index <= 15; ++index)
    if (index >= 14) ticks += std::stod(field);
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// "2026-12-15T17:00:00.123456Z" in a payload, as microseconds since 1970.
std::optional<int64_t> readTimeOf(std::string_view payload) {
  static const std::string kTimeKey = "\"time\": \"";
  const size_t at = payload.find(kTimeKey);
  if (at == std::string_view::npos || payload.size() < at + kTimeKey.size() + 26) return std::nullopt;
  std::tm utc{};
  std::istringstream text(std::string(payload.substr(at + kTimeKey.size(), 19)));
  text >> std::get_time(&utc, "%Y-%m-%dT%H:%M:%S");
  if (text.fail()) return std::nullopt;
  const int64_t micros = std::stoll(std::string(payload.substr(at + kTimeKey.size() + 20, 6)));
  return static_cast<int64_t>(::timegm(&utc)) * 1000000 + micros;
}

// The reads in a payload: one object, or an array of them.
uint64_t readsIn(std::string_view payload) {
  uint64_t reads = 0;
  for (size_t at = payload.find("\"seq\": "); at != std::string_view::npos; at = payload.find("\"seq\": ", at + 1))
    ++reads;
  return reads;
}

// Counts what arrives and lets a benchmark wait for a count.
class Counter {
public:
  void add(uint64_t count = 1) {
    const uint64_t before = count_.fetch_add(count);
    if (awaited_ == 0 || before >= awaited_ || before + count < awaited_) return;
    std::lock_guard<std::mutex> hold(mutex_);
    changed_.notify_all();
  }
  uint64_t count() const { return count_; }
  bool waitFor(uint64_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    awaited_ = count;
    return changed_.wait_for(lock, kGenerous, [&] { return count_ >= count; });
  }

private:
  std::atomic<uint64_t> count_{0};
  std::atomic<uint64_t> awaited_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

// The broker and its subscriber to the reads.
class BrokerRig {
public:
  explicit BrokerRig(mqtttest::MqttSubscriber::Sink sink) {
    if (!broker_.start()) {
      error_ = "mosquitto did not start: " + broker_.output();
      return;
    }
    subscriber_ = std::make_unique<mqtttest::MqttSubscriber>(broker_.port(), readsTopic(), "veltrane-bench",
                                                             std::move(sink));
    if (!subscriber_->waitUntilSubscribed(kGenerous)) error_ = "the subscription was not confirmed";
  }
  ~BrokerRig() {
    subscriber_.reset();
    broker_.stop();
  }
  static std::string readsTopic() { return std::string("veltrane/") + kReaderAddress + "/reads"; }
  const std::string& error() const { return error_; }
  const mqtttest::MqttBroker& broker() const { return broker_; }

private:
  TemporaryFolder folder_;
  mqtttest::MqttBroker broker_{folder_.path()};
  std::unique_ptr<mqtttest::MqttSubscriber> subscriber_;
  std::string error_;
};

// The simulator with a report storm and no tags of its own, and the stream
// from a copy of veltrane-cli with N in its Veltrane.ini.
class StreamRig {
public:
  StreamRig(double stormReadsPerSecond, int reportN, const BrokerRig* broker, int batch = 1) {
    sim::SimulatorOptions options;
    options.bindAddress = kReaderAddress;
    options.reportRate = stormReadsPerSecond;
    simulator_ = std::make_unique<sim::Simulator>(std::move(options));
    if (simulator_->start() != 0) {
      error_ = "simulator: " + simulator_->error();
      return;
    }
    const std::string program = programFolder_.file("veltrane-cli");
    std::filesystem::copy_file(VELTRANE_CLI_PATH, program);
    programFolder_.write("Veltrane.ini", "[ROReportSpec]\r\nN=" + std::to_string(reportN) + "\r\n");
    std::vector<std::string> arguments = {"stream", "--host", kReaderAddress};
    if (broker) arguments.insert(arguments.end(), {"--mqtt", broker->broker().address()});
    if (batch > 1) arguments.insert(arguments.end(), {"--batch", std::to_string(batch)});
    stream_ = std::make_unique<testtools::Subprocess>(program, arguments, streamFolder_.path());
  }
  ~StreamRig() {
    if (stream_) {
      stream_->terminate();
      stream_->wait();
    }
    simulator_.reset();
  }
  const std::string& error() const { return error_; }
  pid_t pid() const { return stream_->pid(); }
  // Lines the stream has written to its standard output so far.
  uint64_t outputLines() {
    std::ifstream file(streamFolder_.file("stdout.txt"), std::ios::binary);
    file.seekg(static_cast<std::streamoff>(scanned_));
    char buffer[1 << 16];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
      lines_ += static_cast<uint64_t>(std::count(buffer, buffer + file.gcount(), '\n'));
      scanned_ += static_cast<uint64_t>(file.gcount());
    }
    return lines_;
  }

private:
  TemporaryFolder programFolder_;
  TemporaryFolder streamFolder_;
  std::unique_ptr<sim::Simulator> simulator_;
  std::unique_ptr<testtools::Subprocess> stream_;
  uint64_t scanned_ = 0;
  uint64_t lines_ = 0;
  std::string error_;
};

// Measures over the window: items arrived per second, and the CPU of the
// processes given, in cores (CPU seconds per second).
template <class CountNow>
void measureWindow(benchmark::State& state, CountNow countNow, std::vector<std::pair<const char*, pid_t>> processes) {
  const uint64_t startCount = countNow();
  std::vector<double> startCpu;
  for (const auto& process : processes) startCpu.push_back(cpuSecondsOf(process.second));
  const auto start = Clock::now();
  std::this_thread::sleep_for(kWindow);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto items = static_cast<double>(countNow() - startCount);
  state.SetIterationTime(seconds);
  state.counters["reads_per_s"] = items / seconds;
  for (size_t i = 0; i < processes.size(); ++i) {
    const double cpu = cpuSecondsOf(processes[i].second) - startCpu[i];
    state.counters[std::string(processes[i].first) + "_cores"] = cpu / seconds;
    if (items > 0) state.counters[std::string(processes[i].first) + "_us_per_read"] = cpu / items * 1e6;
  }
  state.SetItemsProcessed(static_cast<int64_t>(items));
}

void BM_StreamToBroker(benchmark::State& state) {
  Counter delivered;
  BrokerRig broker([&](const mqtttest::ReceivedMessage& message) { delivered.add(readsIn(message.payload)); });
  StreamRig stream(static_cast<double>(state.range(0)), static_cast<int>(state.range(1)), &broker,
                   static_cast<int>(state.range(2)));
  if (!broker.error().empty() || !stream.error().empty()) {
    state.SkipWithError((broker.error() + stream.error()).c_str());
    return;
  }
  for (auto _ : state) {
    if (!delivered.waitFor(kWarmUpReads)) {
      state.SkipWithError("no reads arrived");
      return;
    }
    measureWindow(state, [&] { return delivered.count(); },
                  {{"stream", stream.pid()}, {"broker", broker.broker().pid()}});
  }
}
BENCHMARK(BM_StreamToBroker)
    ->ArgNames({"storm", "N", "batch"})
    ->Args({60000, 1, 1})
    ->Args({60000, 100, 1})
    ->Args({15000, 1, 1})
    ->Args({5000, 1, 1})
    ->Args({150000, 100, 1})
    ->Args({150000, 100, 500})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_StreamToStandardOutput(benchmark::State& state) {
  StreamRig stream(kStormReadsPerSecond, static_cast<int>(state.range(0)), nullptr);
  if (!stream.error().empty()) {
    state.SkipWithError(stream.error().c_str());
    return;
  }
  for (auto _ : state) {
    const auto giveUp = Clock::now() + kGenerous;
    while (stream.outputLines() < kWarmUpReads && Clock::now() < giveUp) std::this_thread::sleep_for(10ms);
    measureWindow(state, [&] { return stream.outputLines(); }, {{"stream", stream.pid()}});
  }
}
BENCHMARK(BM_StreamToStandardOutput)
    ->ArgName("N")
    ->Arg(1)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Keeps the stream's window full of typical read payloads, as fast as the
// broker acknowledges them: each client below says when a message went out
// (sendOne) and calls acknowledged() on its PUBACK.
class WindowedPublisher {
public:
  virtual ~WindowedPublisher() = default;

protected:
  void startPublishing() { thread_ = std::thread([this] { publish(); }); }
  void stopPublishing() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void acknowledged() {
    std::lock_guard<std::mutex> hold(mutex_);
    --inFlight_;
    changed_.notify_all();
  }
  virtual void sendOne(const std::string& topic) = 0;

private:
  void publish() {
    const std::string topic = BrokerRig::readsTopic();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      if (inFlight_ >= kPublishWindow) {
        changed_.wait(lock);
        continue;
      }
      ++inFlight_;
      lock.unlock();
      sendOne(topic);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned inFlight_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

class MosquittoPublisher : public WindowedPublisher {
public:
  explicit MosquittoPublisher(int port) {
    client_ = mosquitto_new(nullptr, true, this);
    mosquitto_int_option(client_, MOSQ_OPT_SEND_MAXIMUM, kPublishWindow);
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_publish_callback_set(client_,
                                   [](mosquitto*, void* self, int) { static_cast<MosquittoPublisher*>(self)->acknowledged(); });
    mosquitto_connect(client_, "127.0.0.1", port, 30);
    mosquitto_loop_start(client_);
    startPublishing();
  }
  ~MosquittoPublisher() override {
    stopPublishing();
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
  }

private:
  void sendOne(const std::string& topic) override {
    mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(std::strlen(kTypicalPayload)),
                      kTypicalPayload, 1, false);
  }

  mosquitto* client_ = nullptr;
};

// Paho's asynchronous client, its window as large as the others'.
class PahoPublisher : public WindowedPublisher {
public:
  explicit PahoPublisher(int port) {
    const std::string uri = "tcp://127.0.0.1:" + std::to_string(port);
    MQTTAsync_create(&client_, uri.c_str(), "veltrane-bench-paho", MQTTCLIENT_PERSISTENCE_NONE, nullptr);
    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    options.keepAliveInterval = 30;
    options.cleansession = 1;
    options.maxInflight = static_cast<int>(kPublishWindow);
    options.context = this;
    options.onSuccess = [](void* self, MQTTAsync_successData*) {
      auto* publisher = static_cast<PahoPublisher*>(self);
      std::lock_guard<std::mutex> hold(publisher->connectMutex_);
      publisher->connected_ = true;
      publisher->connectedChanged_.notify_all();
    };
    MQTTAsync_connect(client_, &options);
    std::unique_lock<std::mutex> lock(connectMutex_);
    if (connectedChanged_.wait_for(lock, kGenerous, [this] { return connected_; })) startPublishing();
  }
  ~PahoPublisher() override {
    stopPublishing();
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    MQTTAsync_disconnect(client_, &options);
    MQTTAsync_destroy(&client_);
  }

private:
  void sendOne(const std::string& topic) override {
    MQTTAsync_responseOptions response = MQTTAsync_responseOptions_initializer;
    response.context = this;
    response.onSuccess = [](void* self, MQTTAsync_successData*) { static_cast<PahoPublisher*>(self)->acknowledged(); };
    MQTTAsync_message message = MQTTAsync_message_initializer;
    message.payload = const_cast<char*>(kTypicalPayload);
    message.payloadlen = static_cast<int>(std::strlen(kTypicalPayload));
    message.qos = 1;
    if (MQTTAsync_sendMessage(client_, topic.c_str(), &message, &response) != MQTTASYNC_SUCCESS) acknowledged();
  }

  MQTTAsync client_ = nullptr;
  std::mutex connectMutex_;
  std::condition_variable connectedChanged_;
  bool connected_ = false;
};

// The stream's own client, one flush per message (the stream flushes once
// per run of reads, which only helps it).
class OwnClientPublisher : public WindowedPublisher, private mqtt::ClientEvents {
public:
  explicit OwnClientPublisher(int port) {
    mqtt::ClientSettings settings;
    settings.clientId = "veltrane-bench-own";
    settings.host = "127.0.0.1";
    settings.port = port;
    settings.maxInflight = kPublishWindow;
    std::string error;
    client_ = mqtt::Client::create(settings, *this, error);
    client_->start();
    startPublishing();
  }
  ~OwnClientPublisher() override {
    stopPublishing();
    client_->disconnect();
  }

private:
  void sendOne(const std::string& topic) override {
    client_->publish(topic, kTypicalPayload, false, nullptr);
    client_->flush();
  }
  void connected() override {}
  void refused(const char*, bool) override {}
  void untrusted(const char*) override {}
  void unreachable(const char*) override {}
  void disconnected(bool, const char*) override {}
  void published(int) override { acknowledged(); }

  std::unique_ptr<mqtt::Client> client_;
};

enum PublisherKind { kLibmosquitto, kPaho, kOwnClient };

std::unique_ptr<WindowedPublisher> makePublisher(int64_t kind, int port) {
  switch (kind) {
    case kLibmosquitto: return std::make_unique<MosquittoPublisher>(port);
    case kPaho: return std::make_unique<PahoPublisher>(port);
    default: return std::make_unique<OwnClientPublisher>(port);
  }
}

void BM_PublisherAlone(benchmark::State& state) {
  Counter delivered;
  BrokerRig broker([&](const mqtttest::ReceivedMessage&) { delivered.add(); });
  if (!broker.error().empty()) {
    state.SkipWithError(broker.error().c_str());
    return;
  }
  const std::unique_ptr<WindowedPublisher> publisher = makePublisher(state.range(0), broker.broker().port());
  for (auto _ : state) {
    if (!delivered.waitFor(kWarmUpReads)) {
      state.SkipWithError("no messages arrived");
      return;
    }
    measureWindow(state, [&] { return delivered.count(); }, {{"broker", broker.broker().pid()}});
  }
}
// 0 libmosquitto, 1 Paho, 2 the stream's own client.
BENCHMARK(BM_PublisherAlone)
    ->ArgName("client")
    ->Arg(kLibmosquitto)
    ->Arg(kPaho)
    ->Arg(kOwnClient)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

struct Delay {
  int64_t stamp = 0;  // the reader's, in microseconds
  double ms = 0;
};

// The median and the 99th percentile of delays, in milliseconds.
std::pair<double, double> medianAndP99(std::vector<double> delaysMs) {
  std::sort(delaysMs.begin(), delaysMs.end());
  return {delaysMs[delaysMs.size() / 2], delaysMs[delaysMs.size() * 99 / 100]};
}

void BM_StreamLatency(benchmark::State& state) {
  std::mutex mutex;
  std::vector<Delay> delays;
  Counter arrived;
  BrokerRig broker([&](const mqtttest::ReceivedMessage& message) {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::microseconds>(message.arrived.time_since_epoch()).count();
    // Every read of the message, one object or an array.
    uint64_t reads = 0;
    for (size_t at = message.payload.find("\"time\": "); at != std::string::npos;
         at = message.payload.find("\"time\": ", at + 1)) {
      const std::optional<int64_t> stamped = readTimeOf(std::string_view(message.payload).substr(at));
      if (!stamped) continue;
      std::lock_guard<std::mutex> hold(mutex);
      delays.push_back({*stamped, static_cast<double>(now - *stamped) / 1000.0});
      ++reads;
    }
    arrived.add(reads);
  });
  StreamRig stream(kLatencyReadsPerSecond, 1, &broker, static_cast<int>(state.range(0)));
  if (!broker.error().empty() || !stream.error().empty()) {
    state.SkipWithError((broker.error() + stream.error()).c_str());
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!arrived.waitFor(kWarmUpReads + kLatencySamples)) {
      state.SkipWithError("too few reads arrived");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    std::vector<double> all;
    std::vector<double> firstOfRound;
    {
      std::lock_guard<std::mutex> hold(mutex);
      for (size_t i = kWarmUpReads; i < kWarmUpReads + kLatencySamples; ++i) {
        all.push_back(delays[i].ms);
        if (delays[i].stamp != delays[i - 1].stamp) firstOfRound.push_back(delays[i].ms);
      }
    }
    const auto [median, p99] = medianAndP99(all);
    const auto [firstMedian, firstP99] = medianAndP99(firstOfRound);
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = *std::max_element(all.begin(), all.end());
    state.counters["first_of_round_median_ms"] = firstMedian;
    state.counters["first_of_round_p99_ms"] = firstP99;
    state.SetItemsProcessed(static_cast<int64_t>(all.size()));
  }
}
BENCHMARK(BM_StreamLatency)->ArgName("batch")->Arg(1)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
