// When an upload's connection counts as stalled, and how long its set-up may
// take. Pure rules; times in milliseconds.
#pragma once

#include <algorithm>
#include <cstdint>

namespace nvane::internal {

// TCP sends a lost segment again after its retransmission timeout and doubles
// the timeout each time it expires (back-off), up to two minutes. `rto` is the
// connection's current, backed-off timeout: since the last acknowledgement the
// kernel has waited less than twice that before the retransmission now
// pending, whose acknowledgement takes one more round trip. A connection
// inside that span is alive however long it has been quiet (a slow link
// behind a queue that drops leaves gaps of 15 s and more); `timeout` is the
// least a request waits.
constexpr int64_t StallLimitMs(int64_t timeout, int64_t rto, int64_t rtt) {
  return std::max(timeout, 2 * rto + 2 * rtt);
}

// The TCP and TLS handshakes of an upload's fresh connection: a SYN dropped
// twice by a full queue already costs 3 s + 7 s, and the handshake's
// certificates and round trips queue behind other data for many seconds on a
// 64 kbit/s link. No stretch of it may go quiet longer than StallLimitMs.
inline constexpr int64_t kMinConnectLimitMs = 60000;
constexpr int64_t ConnectLimitMs(int64_t timeout) { return std::max(timeout, kMinConnectLimitMs); }

}  // namespace nvane::internal
