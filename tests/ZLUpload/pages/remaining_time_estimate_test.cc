// The rules of a row's remaining time: a steady link, bursts, a count that
// falls back, stalls, a slow start and the end of an upload.
#include "ZLUpload/Page/RemainingTimeEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// The uploaded counts of a job's progress events, one a second.
class Script {
 public:
  // `seconds` events, each `perSecond` bytes more.
  Script& Steady(int seconds, int64_t perSecond) {
    for (int i = 0; i < seconds; ++i) Add(high_ + perSecond);
    return *this;
  }
  // One event with `bytes` more (a socket's buffer filled at once).
  Script& Burst(int64_t bytes) { return Add(high_ + bytes); }
  // `seconds` events without progress.
  Script& Hold(int seconds) {
    for (int i = 0; i < seconds; ++i) Add(high_);
    return *this;
  }
  // `seconds` events `bytes` below the highest count (a stalled block no
  // longer counted), then back where it was and `perSecond` more.
  Script& FallBack(int seconds, int64_t bytes, int64_t perSecond) {
    for (int i = 0; i < seconds; ++i) Add(high_ - bytes);
    return Add(high_ + perSecond);
  }
  // `seconds` events `bytes` below the highest count: blocks stalled.
  Script& Drop(int seconds, int64_t bytes) {
    for (int i = 0; i < seconds; ++i) Add(high_ - bytes);
    return *this;
  }
  // `seconds` events, each `perSecond` above the one before.
  Script& Rise(int seconds, int64_t perSecond) {
    for (int i = 0; i < seconds; ++i) Add(counts_.back() + perSecond);
    return *this;
  }
  // Up to `to` by `perSecond` each event.
  Script& Until(int64_t to, int64_t perSecond) {
    while (high_ < to) Add(std::min(to, high_ + perSecond));
    return *this;
  }
  const std::vector<int64_t>& counts() const { return counts_; }

 private:
  Script& Add(int64_t count) {
    counts_.push_back(count);
    high_ = std::max(high_, count);
    return *this;
  }
  std::vector<int64_t> counts_{0};  // the start's count comes first
  int64_t high_ = 0;
};

// At event `second`: known or not, and stalled or not.
struct Checkpoint {
  int second;
  bool known;
  bool stalled;
};

struct Case {
  const char* name;
  int64_t total;
  Script script;
  // Whenever known, the figure lies within [low, high] times the bytes left
  // at the link's real rate (a second more for rounding up).
  double linkRate;
  double low;
  double high;
  std::vector<Checkpoint> checkpoints;
};

constexpr int64_t kKiB = 1000;
constexpr int64_t kMiB = 1000 * 1000;

std::vector<Case> Cases() {
  return {
      {"a steady rate is shown once measured, close to the truth",
       3 * kMiB,
       Script().Steady(90, 10 * kKiB),
       10 * kKiB,
       1.0,
       1.3,
       {{4, false, false}, {5, true, false}, {90, true, false}}},
      {"a burst of one tick does not make the figure jump down",
       10 * kMiB,
       Script().Steady(40, 10 * kKiB).Burst(kMiB).Steady(40, 10 * kKiB),
       10 * kKiB,
       1.0,
       1.3,
       {{41, true, false}, {81, true, false}}},
      {"bursts at every block's start count no more than the link carries",
       10 * kMiB,
       Script()
           .Burst(300 * kKiB)
           .Steady(20, 10 * kKiB)
           .Hold(10)
           .Burst(300 * kKiB)
           .Steady(20, 10 * kKiB)
           .Hold(10)
           .Burst(300 * kKiB)
           .Steady(20, 10 * kKiB),
       // The link carries 10 kB/s while bytes wait in a buffer: 30 s per 300 kB.
       10 * kKiB,
       1.0,
       2.0,
       {{8, false, false}, {9, true, false}, {83, true, false}}},
      {"whole blocks taken at once: the latest is not counted before it drains",
       6 * kMiB,
       Script()
           .Burst(kMiB)
           .Hold(9)
           .Burst(kMiB)
           .Hold(9)
           .Burst(kMiB)
           .Hold(9)
           .Burst(kMiB)
           .Hold(9)
           .Burst(kMiB)
           .Hold(9),
       100 * kKiB,
       1.0,
       2.5,
       {{10, false, false}, {11, true, false}, {49, true, false}}},
      {"a trickle beside a burst is too little to measure: no wild figure",
       6 * kMiB,
       Script().Burst(kMiB).Hold(9).Steady(1, 100).Burst(kMiB).Hold(9).Burst(kMiB).Hold(9),
       100 * kKiB,
       1.0,
       2.5,
       {{10, false, false}, {11, false, false}, {12, true, false}, {31, true, false}}},
      {"a count that falls back and returns is no progress",
       5 * kMiB,
       Script().Steady(60, 10 * kKiB).FallBack(6, 500 * kKiB, 10 * kKiB).Steady(20, 10 * kKiB),
       10 * kKiB,
       1.0,
       1.3,
       {{63, true, false}, {87, true, false}}},
      {"a stall blanks the figure, says so, and measures anew",
       3 * kMiB,
       Script().Steady(30, 10 * kKiB).Hold(40).Steady(20, 10 * kKiB),
       10 * kKiB,
       1.0,
       2.0,
       {{44, true, false},
        {45, false, false},
        {59, false, false},
        {60, false, true},
        {70, false, true},
        {71, false, false},
        {74, false, false},
        {75, true, false},
        {90, true, false}}},
      {"a stall ends once bytes move on, while the count climbs back",
       3 * kMiB,
       Script().Steady(40, 10 * kKiB).Drop(35, 300 * kKiB).Rise(10, 10 * kKiB),
       10 * kKiB,
       1.0,
       2.0,
       {{69, false, false},
        {70, false, true},
        {75, false, true},
        {76, false, true},
        {77, false, false},
        {85, false, false}}},
      {"a slow start never claims less than the link's full rate gives",
       2 * kMiB,
       Script()
           .Hold(20)
           .Steady(1, 1 * kKiB)
           .Steady(1, 2 * kKiB)
           .Steady(1, 4 * kKiB)
           .Steady(1, 8 * kKiB)
           .Steady(60, 16 * kKiB),
       16 * kKiB,
       1.0,
       6.0,
       {{20, false, false}, {24, false, false}, {25, true, false}, {84, true, false}}},
      {"nothing moves from the start: unknown, then stalled",
       kMiB,
       Script().Hold(40),
       10 * kKiB,
       1.0,
       1.0,
       {{29, false, false}, {30, false, true}, {40, false, true}}},
      {"the end: never zero while bytes are left, nothing once all are sent",
       300 * kKiB,
       Script().Until(300 * kKiB - 1, 10 * kKiB).Until(300 * kKiB, 1).Hold(40),
       10 * kKiB,
       1.0,
       1.3,
       {{29, true, false}, {30, true, false}, {31, false, false}, {70, false, false}}},
  };
}

TEST(RemainingTimeEstimateTest, FollowsItsRules) {
  for (const Case& test : Cases()) {
    SCOPED_TRACE(test.name);
    RemainingTimeEstimate estimate;
    estimate.Reset();
    const std::vector<int64_t>& counts = test.script.counts();
    int64_t high = 0;
    size_t next = 0;
    for (size_t second = 0; second < counts.size(); ++second) {
      const int64_t ms = 1000 * static_cast<int64_t>(second) + 7;
      estimate.OnProgress(ms, counts[second], test.total);
      high = std::max(high, counts[second]);
      const std::optional<int64_t> shown = estimate.RemainingSeconds(ms);
      const double truth = std::ceil(static_cast<double>(test.total - high) / test.linkRate);
      if (shown) {
        EXPECT_GE(*shown, 1) << "at " << second << " s";
        EXPECT_GE(static_cast<double>(*shown), test.low * truth) << "at " << second << " s";
        EXPECT_LE(static_cast<double>(*shown), test.high * truth + 1) << "at " << second << " s";
      }
      if (next < test.checkpoints.size() &&
          test.checkpoints[next].second == static_cast<int>(second)) {
        const Checkpoint& point = test.checkpoints[next++];
        EXPECT_EQ(shown.has_value(), point.known) << "at " << second << " s";
        EXPECT_EQ(estimate.Stalled(ms), point.stalled) << "at " << second << " s";
      }
    }
    EXPECT_EQ(next, test.checkpoints.size()) << "checkpoints past the script's end";
  }
}

// A new start forgets what was measured: nothing shown, nothing stalled,
// and the next gain measures from the count the start reported.
TEST(RemainingTimeEstimateTest, ResetMeasuresAnew) {
  RemainingTimeEstimate estimate;
  for (int second = 0; second <= 40; ++second)
    estimate.OnProgress(1000 * second, second * 10 * kKiB, kMiB);
  ASSERT_TRUE(estimate.RemainingSeconds(40000).has_value());
  for (int second = 41; second <= 80; ++second)
    estimate.OnProgress(1000 * second, 400 * kKiB, kMiB);
  ASSERT_TRUE(estimate.Stalled(80000));

  estimate.Reset();
  EXPECT_FALSE(estimate.RemainingSeconds(81000).has_value());
  EXPECT_FALSE(estimate.Stalled(81000));
  // A resumed job reports what the service holds: no gain, no figure.
  EXPECT_FALSE(estimate.OnProgress(81000, 350 * kKiB, kMiB));
  EXPECT_FALSE(estimate.RemainingSeconds(81000).has_value());
  EXPECT_TRUE(estimate.OnProgress(82000, 360 * kKiB, kMiB));
  EXPECT_FALSE(estimate.Stalled(82000));
}

// Outside figures: an empty file, a count past the size.
TEST(RemainingTimeEstimateTest, NothingLeftShowsNothing) {
  const struct {
    const char* name;
    int64_t total;
    int64_t last;
  } cases[] = {{"empty file", 0, 0}, {"count past the size", kMiB, 2 * kMiB}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    RemainingTimeEstimate estimate;
    for (int second = 0; second <= 40; ++second)
      estimate.OnProgress(1000 * second, std::min(test.last, second * 100 * kKiB), test.total);
    EXPECT_FALSE(estimate.RemainingSeconds(40000).has_value());
    EXPECT_FALSE(estimate.Stalled(40000));
  }
}

}  // namespace
