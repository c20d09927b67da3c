// How an upload job sizes its blocks and how many it keeps in flight.
//
// Measure before committing: a job starts with one block of kProbeBlockSize
// and measures the rate at which the service acknowledges its bytes (over the
// last kRateWindowMs). Each confirmed block sizes what follows from that rate:
//  - the block size is the largest of kLeastBlockSize doubled (up to the
//    configured size) that passes at the measured rate within kBlockMs, or,
//    for a block of at most the minimum size, within kSlowBlockMs: a slow
//    link gets blocks that end in bounded time, a fast one full blocks;
//  - the blocks in flight: one, plus as many more as pass within kAheadMs.
// A link may serve one connection before the others (a kernel queue in front
// of a slow link does): the block served last then waits for those ahead of
// it, with no byte acknowledged, and fails on the no-progress timeout of a
// block request (15 s) when they take longer. Keeping what is ahead of any
// block well inside that timeout means no block is sent twice on a slow link,
// while a fast link reaches the configured size and parallelism after its
// first block.
//
// Timeouts still shrink what is in flight: once as many blocks in a row have
// timed out as may be in flight, with none confirmed between, the limit
// halves (down to one). Confirmed blocks earn it back, one block more after
// each run of kConfirmedToGrow confirmed in a row, up to the configured
// parallelism. After a failed block the block size stays at most the minimum
// until the next start. Times are in milliseconds of a monotonic clock. Upload
// thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

class BlockFlowControl {
 public:
  static constexpr int kConfirmedToGrow = 8;
  static constexpr int64_t kRateWindowMs = 5000;
  static constexpr int64_t kBlockMs = 4000;
  static constexpr int64_t kAheadMs = 6000;
  static constexpr int64_t kSlowBlockMs = 40000;
  static constexpr int64_t kLeastBlockSize = 64 * 1024;
  static constexpr int64_t kProbeBlockSize = 128 * 1024;

  BlockFlowControl(int configuredParallel, int64_t configuredBlockSize, int64_t minBlockSize);

  // Blocks that may be in flight: the measured and the timeout limit, the
  // smaller.
  int limit() const;
  int64_t blockSize() const { return blockSize_; }

  // A block request starts; the first after a start opens the measurement.
  void OnSending(int64_t nowMs);
  // The service acknowledged `bytes` more of a block.
  void OnAcknowledged(int64_t bytes, int64_t nowMs);
  // A block was confirmed; true when the limit or the block size changed.
  bool OnConfirmed(int64_t nowMs);
  // A block timed out; true when the limit fell.
  bool OnTimeout();
  // A block failed: at most the minimum block size until the next start.
  void OnFailed();
  // Back to one block of the probe's size, measured anew (a new start).
  void Reset();

  // Bytes per second acknowledged over the last kRateWindowMs; -1 before
  // anything was measured.
  int64_t Rate(int64_t nowMs) const;

 private:
  void Measure(int64_t nowMs);
  // The largest block size that passes at `rate` bytes per second.
  int64_t SizeFor(int64_t rate) const;

  const int configured_;
  const int64_t configuredBlockSize_;
  const int64_t minBlockSize_;
  int timeoutLimit_;
  int measuredLimit_ = 1;
  int64_t blockSize_;
  bool pinnedToMinimum_ = false;
  int timeouts_ = 0;   // in a row, since the last confirmed block or change
  int confirmed_ = 0;  // in a row, since the last timeout or change
  int64_t acknowledged_ = 0;
  // (time, bytes acknowledged by then): the last kRateWindowMs and one
  // sample before them.
  std::deque<std::pair<int64_t, int64_t>> samples_;
};
