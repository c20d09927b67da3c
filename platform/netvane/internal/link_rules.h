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
// pending, whose acknowledgement takes one more round trip. When nothing of
// ours is outstanding (`peersTurn`: the peer's handshake flight or answer is
// due), the peer's back-off is the one that counts; it is not seen from here,
// so its base is taken as ours and up to kPeerLosses losses in a row are
// allowed for. A connection inside that span is alive however long it has
// been quiet (a slow link behind a queue that drops leaves gaps of 15 s and
// more); `timeout` is the least a request waits.
inline constexpr int kPeerLosses = 4;
constexpr int64_t StallLimitMs(int64_t timeout, int64_t rto, int64_t rtt, bool peersTurn) {
  const int64_t backOff =
      peersTurn ? ((int64_t{1} << kPeerLosses) - 1) * rto + rtt : 2 * rto + 2 * rtt;
  return std::max(timeout, backOff);
}

// The TCP and TLS handshakes of an upload's fresh connection: a SYN dropped
// twice by a full queue already costs 3 s + 7 s, and the handshake's
// certificates and round trips queue behind other data for many seconds on a
// 64 kbit/s link. No stretch of it may go quiet longer than StallLimitMs.
inline constexpr int64_t kMinConnectLimitMs = 60000;
constexpr int64_t ConnectLimitMs(int64_t timeout) { return std::max(timeout, kMinConnectLimitMs); }

}  // namespace nvane::internal
