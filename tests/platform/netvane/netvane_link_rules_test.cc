// When a watched upload's connection counts as stalled, and how long its
// set-up may take.
#include "platform/netvane/internal/link_rules.h"

#include <gtest/gtest.h>

namespace nvane::internal {
namespace {

// Each row gives the request timeout, TCP's retransmission timeout and round-trip time in
// milliseconds, and whether the peer must answer next, with the stall limit expected from them.
TEST(NetvaneLinkRulesTest, AConnectionInTcpBackOffIsNotStalled) {
  const struct {
    const char* name;
    int64_t timeout, rto, rtt;
    bool peersTurn;
    int64_t limit;
  } rows[] = {
      {"a quick link: the timeout", 15000, 200, 1, false, 15000},
      {"a quick link waiting for the answer: the timeout", 15000, 200, 1, true, 15000},
      {"not measured yet: the timeout", 15000, 0, 0, false, 15000},
      {"64 kbit/s, a full queue: its round trip", 15000, 3000, 2500, false, 15000},
      {"the third retransmission pending", 15000, 12000, 2500, false, 29000},
      {"back-off at TCP's two minutes", 15000, 120000, 3000, false, 246000},
      {"64 kbit/s, the peer's answer lost four times", 15000, 3000, 2500, true, 47500},
      {"a longer timeout stands", 60000, 8000, 1000, false, 60000},
  };
  // The row name is printed when a row fails.
  for (const auto& row : rows)
    EXPECT_EQ(StallLimitMs(row.timeout, row.rto, row.rtt, row.peersTurn), row.limit) << row.name;
}

TEST(NetvaneLinkRulesTest, TheSetUpOfAnUploadGetsAMinute) {
  // The set-up limit is never below 60,000 ms; a longer timeout is kept as it is.
  EXPECT_EQ(ConnectLimitMs(15000), 60000);
  EXPECT_EQ(ConnectLimitMs(10000), 60000);
  EXPECT_EQ(ConnectLimitMs(90000), 90000);
}

}  // namespace
}  // namespace nvane::internal
