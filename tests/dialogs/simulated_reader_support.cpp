// The simulated reader fixture of the dialog tests.
#include "simulated_reader.h"

#include <QCoreApplication>

#include <filesystem>
#include <mutex>
#include <thread>

#include "eventlog/event_log.h"
#include "session/stop_protocol.h"
#include "settings/profile.h"

namespace dlgtest {

namespace {
constexpr double kNearPathLossDb = 10.0;
constexpr uint16_t kTestReportN = 0;
constexpr uint8_t kTestSession = 2;
constexpr uint16_t kTestPopulation = 32;
// Number of characters logLines() cuts from the front of a log line; a shorter line is kept whole.
constexpr size_t kLogTimePrefix = 20;
}  // namespace

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  // The steady clock keeps the time limit independent of changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // zero timeout, and one that comes true during the last sleep still counts.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

sim::Tag nearTag(std::vector<uint16_t> epc, uint32_t accessPassword) {
  sim::Tag tag(std::move(epc), {0xE280, 0x1100, 0x2000, 0x0001}, std::vector<uint16_t>(sim::kDefaultUserWords),
               accessPassword);
  tag.pathLossDb = {kNearPathLossDb, kNearPathLossDb, kNearPathLossDb, kNearPathLossDb};
  return tag;
}

SimulatedReader::SimulatedReader()
    : previousDirectory_(std::filesystem::current_path().string()) {
  // The folder change comes before OpenEventLog() so that log.txt lands in logFolder_, where
  // logLines() reads it. The old folder was stored by the initializer above.
  std::filesystem::current_path(logFolder_.path());
  OpenEventLog();
  settings::setSettingsFilePath(settingsFolder_.file("Veltrane.ini"));
  session_ = CReaderSession::GetInstance();
}

SimulatedReader::~SimulatedReader() {
  {
    // The inner block releases the lock before DestroyInstance(), since the mutex belongs to the
    // session that goes away there.
    std::lock_guard<std::mutex> hold(session_->stateLock);
    session_->inventoryState = kNoWorker;
  }
  CReaderSession::DestroyInstance();
  if (simulator_) simulator_->stop();
  settings::setSettingsFilePath("");
  CloseEventLog();
  std::filesystem::current_path(previousDirectory_);
}

bool SimulatedReader::start(const std::string& address, std::vector<sim::Tag> tags) {
  address_ = address;
  sim::SimulatorOptions options;
  options.bindAddress = address;
  options.tags = std::move(tags);
  simulator_ = std::make_unique<sim::Simulator>(std::move(options));
  return simulator_->start() == 0;
}

bool SimulatedReader::connect() {
  session_->singulationSession = kTestSession;
  session_->tagPopulation = kTestPopulation;
  session_->reportN = kTestReportN;
  // A result of 0 from Connect() is not enough: the session must also reach kIdle, read under its
  // lock. Needs start() first, which stores address_.
  if (session_->Connect(address_, std::nullopt, 0) != 0) return false;
  return eventually([&] {
    std::lock_guard<std::mutex> hold(session_->stateLock);
    return session_->inventoryState == kIdle;
  });
}

bool SimulatedReader::runInventory() {
  session_->ClearTagRecords();
  DrainReceivedMessages(session_);
  if (session_->StartInventory() != 0) return false;
  // The stop is requested after the start has shown itself in roSpecEnabled. The flag is then set
  // back here by hand, as a 1 left over could end this wait at once in a later run.
  if (!eventually([&] { return session_->roSpecEnabled == 1; })) return false;
  requestInventoryStop(*session_);
  session_->roSpecEnabled = 0;
  return eventually([&] { return session_->workerIdle == 1; });
}

std::vector<std::string> SimulatedReader::logLines() const {
  const std::string text = logFolder_.read("log.txt");
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // Steps past the "\r\n" so it stays with its line; a last line without one ends with the text.
    // With "\r\n" at 25, end is 27, and cutting 20 characters leaves 5 of text and the "\r\n".
    end = end == std::string::npos ? text.size() : end + 2;
    const std::string line = text.substr(start, end - start);
    lines.push_back(line.size() >= kLogTimePrefix ? line.substr(kLogTimePrefix) : line);
    start = end;
  }
  return lines;
}

bool SimulatedReader::logged(const std::string& line) const {
  // Reads the file again at each call and compares whole lines, so the text asked for must end in
  // "\r\n".
  for (const std::string& logged : logLines())
    if (logged == line) return true;
  return false;
}

std::string SimulatedReader::settingsText() const { return settingsFolder_.read("Veltrane.ini"); }

void SimulatedReader::writeSettings(const std::string& text) const { settingsFolder_.write("Veltrane.ini", text); }

}  // namespace dlgtest
