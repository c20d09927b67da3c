#include "ZLUpload/Page/RemainingTimeEstimate.h"

#include <algorithm>
#include <cmath>

void RemainingTimeEstimate::Reset() { *this = RemainingTimeEstimate(); }

bool RemainingTimeEstimate::OnProgress(int64_t nowMs, int64_t uploaded, int64_t total) {
  total_ = total;
  const bool rose = uploaded_ >= 0 && uploaded > uploaded_;
  const bool first = uploaded_ < 0;
  uploaded_ = uploaded;
  if (first) {
    progress_ = std::max<int64_t>(uploaded, 0);
    lastGainMs_ = lastMoveMs_ = nowMs;
    samples_ = {{nowMs, progress_}};
    return false;
  }
  const bool gained = uploaded > progress_;
  // One rise alone may be a request's first bytes taken into a socket's
  // buffer, to stand still there; a rise after a rise is bytes on the move.
  const bool moved = gained || (rose && rosePrevious_);
  rosePrevious_ = rose;
  if (moved) lastMoveMs_ = nowMs;
  Measure(nowMs, uploaded);
  return moved;
}

void RemainingTimeEstimate::Measure(int64_t nowMs, int64_t uploaded) {
  const bool gained = uploaded > progress_;
  if (!gained && measuredSinceMs_ >= 0 && nowMs - lastGainMs_ >= kQuietMs) {
    // A gap: measuring begins again with the next gain.
    measuredSinceMs_ = -1;
    rate_ = 0;
  }
  if (measuredSinceMs_ < 0) {
    // Measuring begins at the last event before a gain.
    samples_ = {{samples_.back().ms, progress_}};
    if (!gained) {
      samples_.back().ms = nowMs;
      return;
    }
    measuredSinceMs_ = samples_.back().ms;
  }
  const int64_t previousMs = samples_.back().ms;
  if (gained) {
    progress_ = uploaded;
    lastGainMs_ = nowMs;
  }
  samples_.push_back({nowMs, progress_});
  while (samples_.size() > 2 && samples_[1].ms <= nowMs - kWindowMs) samples_.pop_front();
  const double windowRate = WindowRate();
  if (windowRate <= 0 || rate_ <= 0 || nowMs - measuredSinceMs_ <= kMeasuredMs) {
    rate_ = windowRate;
  } else {
    const double step = std::clamp(static_cast<double>(nowMs - previousMs) / kSmoothMs, 0.0, 1.0);
    rate_ += (windowRate - rate_) * step;
  }
}

double RemainingTimeEstimate::WindowRate() const {
  const int64_t span = samples_.back().ms - samples_.front().ms;
  if (span <= 0) return 0;
  int64_t largest = 0;
  for (size_t i = 1; i < samples_.size(); ++i)
    largest = std::max(largest, samples_[i].progress - samples_[i - 1].progress);
  const int64_t counted = samples_.back().progress - samples_.front().progress - largest;
  // A trickle beside a burst is too little to measure a rate by.
  if (counted < largest / kBurstShare) return 0;
  return static_cast<double>(counted) * 1000.0 / static_cast<double>(span);
}

std::optional<int64_t> RemainingTimeEstimate::RemainingSeconds(int64_t nowMs) const {
  const int64_t left = total_ - progress_;
  if (measuredSinceMs_ < 0 || progress_ < 0 || left <= 0 || rate_ <= 0) return std::nullopt;
  if (nowMs - measuredSinceMs_ < kMeasuredMs || nowMs - lastGainMs_ >= kQuietMs)
    return std::nullopt;
  const double seconds = std::ceil(static_cast<double>(left) / rate_);
  // Beyond what a row can say (about 31 years): not a figure worth showing.
  if (!(seconds < 1e9)) return std::nullopt;
  return std::max<int64_t>(1, static_cast<int64_t>(seconds));
}

bool RemainingTimeEstimate::Stalled(int64_t nowMs) const {
  return progress_ >= 0 && progress_ < total_ && nowMs - lastMoveMs_ >= kStalledMs;
}
