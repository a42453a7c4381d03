// Loopback addresses of this test process's own. The client always connects
// to port 5084, so tests that run at the same time (ctest's parallel jobs, or
// two copies of the suite on one machine) keep apart by address: each process
// reserves a block 127.A.B.0/24 for its lifetime and its tests bind hosts in
// it. Within one process the tests still give each case its own host number,
// because one executable run by hand runs all its cases in one process.
#pragma once

#include <string>

namespace loopback {

// "127.A.B.host" in this process's block; host is 1 to 254.
std::string address(int host);

}  // namespace loopback
