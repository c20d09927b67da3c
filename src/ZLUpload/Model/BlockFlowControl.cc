/*
 * Sizes upload blocks and caps the blocks in flight. OnSending opens a list of (time, cumulative
 * acknowledged bytes) samples, and OnAcknowledged extends and trims it. Each OnConfirmed runs
 * Measure, which turns Rate into a block size through SizeFor and into a measured limit. OnTimeout
 * and runs of confirmed blocks move a separate timeout limit, and limit() takes the smaller of the
 * two.
 */
#include "ZLUpload/Model/BlockFlowControl.h"

#include <algorithm>

// There is always at least one block in flight, and the configured size is never below the
// minimum. The first block is the probe size unless the minimum is smaller.
BlockFlowControl::BlockFlowControl(int configuredParallel, int64_t configuredBlockSize,
                                   int64_t minBlockSize)
    : configured_(std::max(configuredParallel, 1)),
      configuredBlockSize_(std::max(configuredBlockSize, minBlockSize)),
      minBlockSize_(minBlockSize),
      timeoutLimit_(configured_),
      blockSize_(std::min(kProbeBlockSize, minBlockSize)) {}

int BlockFlowControl::limit() const { return std::min(timeoutLimit_, measuredLimit_); }

void BlockFlowControl::OnSending(int64_t nowMs) {
  if (samples_.empty()) samples_.emplace_back(nowMs, acknowledged_);
}

void BlockFlowControl::OnAcknowledged(int64_t bytes, int64_t nowMs) {
  if (bytes <= 0 || samples_.empty()) return;
  acknowledged_ += bytes;
  samples_.emplace_back(nowMs, acknowledged_);
  // One sample at or before the window's start stays as its base.
  while (samples_.size() > 2 && samples_[1].first <= nowMs - kRateWindowMs) samples_.pop_front();
}

int64_t BlockFlowControl::Rate(int64_t nowMs) const {
  if (samples_.empty()) return -1;
  const auto& [since, base] = samples_.front();
  // At least 1 ms, so a sample taken at nowMs itself cannot divide by zero.
  const int64_t elapsed = std::max<int64_t>(nowMs - since, 1);
  return (acknowledged_ - base) * 1000 / elapsed;
}

int64_t BlockFlowControl::SizeFor(int64_t rate) const {
  const int64_t largest = pinnedToMinimum_ ? minBlockSize_ : configuredBlockSize_;
  const auto passes = [&](int64_t bytes) {
    return bytes * 1000 <= rate * (bytes <= minBlockSize_ ? kSlowBlockMs : kBlockMs);
  };
  int64_t size = std::min(kLeastBlockSize, largest);
  while (size < largest && passes(std::min(size * 2, largest))) size = std::min(size * 2, largest);
  return size;
}

void BlockFlowControl::Measure(int64_t nowMs) {
  const int64_t rate = Rate(nowMs);
  if (rate < 0) return;
  const int64_t size = SizeFor(rate);
  blockSize_ = size;
  // Same example: 600000 bytes pass in kAheadMs, which is two whole blocks, so the limit is 3
  // (capped at the configured count). A rate of 0 gives a limit of 1.
  const int64_t ahead = rate * kAheadMs / 1000 / size;
  measuredLimit_ = static_cast<int>(std::clamp<int64_t>(1 + ahead, 1, configured_));
}

bool BlockFlowControl::OnConfirmed(int64_t nowMs) {
  const int limitBefore = limit();
  const int64_t sizeBefore = blockSize_;
  Measure(nowMs);
  timeouts_ = 0;
  if (timeoutLimit_ < configured_ && ++confirmed_ >= kConfirmedToGrow) {
    confirmed_ = 0;
    ++timeoutLimit_;
  }
  return limit() != limitBefore || blockSize_ != sizeBefore;
}

bool BlockFlowControl::OnTimeout() {
  confirmed_ = 0;
  const int inFlight = limit();
  // Example: with limit 4, the fourth timeout in a row sets the timeout limit to 2.
  if (inFlight == 1 || ++timeouts_ < inFlight) return false;
  timeouts_ = 0;
  timeoutLimit_ = std::max(1, inFlight / 2);
  return true;
}

void BlockFlowControl::OnFailed() {
  pinnedToMinimum_ = true;
  blockSize_ = std::min(blockSize_, minBlockSize_);
}

void BlockFlowControl::Reset() {
  timeoutLimit_ = configured_;
  measuredLimit_ = 1;
  blockSize_ = std::min(kProbeBlockSize, minBlockSize_);
  pinnedToMinimum_ = false;
  timeouts_ = 0;
  confirmed_ = 0;
  acknowledged_ = 0;
  samples_.clear();
}
