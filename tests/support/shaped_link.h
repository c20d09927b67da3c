// A slow link for tests: the test process moves into a network namespace of
// its own (unnamed, so nothing collides with other namespaces and nothing is
// left behind: it ends with the process) whose loopback has a 1500-byte MTU
// and a kernel tbf queue in front of it.
//
//   if (const std::string why = zl::test::ShapeLoopback({"64kbit", "8kb", "1000ms"}); !why.empty())
//     GTEST_SKIP() << why;
//
// Call it on the main thread before anything starts a thread that opens
// sockets (the HTTP library's thread, the simulator): threads and programs
// started afterwards share the namespace, those started before do not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zl::test {

// tc's words for a tbf queue: "rate", "burst" and "latency".
struct LinkShape {
  std::string rate;
  std::string burst;
  std::string latency;
};

// Shapes the loopback (the first call moves the process into its namespace;
// later calls change the queue). Empty when done, otherwise why it cannot be
// (not root, no ip or tc program, namespaces unavailable), for GTEST_SKIP.
std::string ShapeLoopback(const LinkShape& shape);

// A TCP socket of the namespace as /proc/net/tcp and /proc/net/tcp6 list it.
struct TcpSocketRow {
  std::string local;  // address:port, in the table's hex
  std::string remote;
  int state = 0;        // the kernel's TCP_* number (1 established, 4 FIN-WAIT-1, ...)
  uint64_t queued = 0;  // bytes in its send queue (not yet acknowledged)
  // Its program closed it (FIN-WAIT-1/2, TIME-WAIT, LAST-ACK, CLOSING): what
  // it still holds, the kernel sends on its own.
  bool ClosedByOwner() const {
    return state == 4 || state == 5 || state == 6 || state == 9 || state == 11;
  }
};
std::vector<TcpSocketRow> TcpSockets();

}  // namespace zl::test
