/*
 * Puts the test process into a new network namespace once, brings its loopback up with a 1500-byte
 * MTU, and uses tc to shape it with a tbf queue. It also reads the kernel's TCP socket tables, so
 * tests can check what sockets still hold.
 */
#include "tests/support/shaped_link.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/run_program.h"

namespace zl::test {

namespace {

// Set once unshare succeeds, so later calls only replace the queue and never unshare again.
bool in_namespace = false;

std::string EnterNamespace() {
  if (in_namespace) return {};
  if (geteuid() != 0) return "shaping the loopback needs root (a network namespace and tc)";
  if (!RunProgram({"sh", "-c", "command -v ip >/dev/null && command -v tc >/dev/null"}))
    return "shaping the loopback needs the ip and tc programs";
  // The calling thread's namespace; threads and children it starts later
  // inherit it.
  if (unshare(CLONE_NEWNET) != 0)
    return std::string("no network namespace of our own: ") + std::strerror(errno);
  in_namespace = true;
  if (!RunProgram({"ip", "link", "set", "lo", "mtu", "1500", "up"}))
    return "the namespace's loopback cannot be brought up";
  return {};
}

}  // namespace

std::string ShapeLoopback(const LinkShape& shape) {
  if (std::string why = EnterNamespace(); !why.empty()) return why;
  // replace creates the root queue on the first call and swaps it on later ones.
  if (!RunProgram({"tc", "qdisc", "replace", "dev", "lo", "root", "tbf", "rate", shape.rate,
                   "burst", shape.burst, "latency", shape.latency}))
    return "tc cannot put a tbf queue on the loopback";
  return {};
}

std::vector<TcpSocketRow> TcpSockets() {
  std::vector<TcpSocketRow> rows;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, state, queues;
      TcpSocketRow row;
      // A table that cannot be opened, or a line that does not parse, adds no row.
      if (!(fields >> slot >> row.local >> row.remote >> state >> queues)) continue;
      row.state = static_cast<int>(std::strtol(state.c_str(), nullptr, 16));
      // "tx:rx" in hex.
      row.queued = std::strtoull(queues.substr(0, queues.find(':')).c_str(), nullptr, 16);
      rows.push_back(row);
    }
  }
  return rows;
}

}  // namespace zl::test
