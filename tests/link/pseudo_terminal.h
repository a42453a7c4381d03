// A pseudo-terminal pair for serial link tests: the link opens the device
// path (the slave side) as its port, and the test plays the reader on the
// master side. Reads are bounded generously.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PseudoTerminal {
public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& devicePath() const { return devicePath_; }

  bool write(const std::vector<uint8_t>& bytes);
  // The next count bytes the link wrote, fewer when it stops writing.
  std::vector<uint8_t> read(size_t count);

private:
  int master_ = -1;
  std::string devicePath_;
};
