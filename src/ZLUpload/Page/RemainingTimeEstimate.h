// The remaining time an upload row shows, from the uploaded bytes of its
// job's progress events, and whether the job has stalled.
//
// Rules:
//  - Progress is the highest count seen since the start: a count that falls
//    back (a block no longer counted while it stalls, or failed and sent
//    again) and climbs to where it was is no progress.
//  - The rate is the progress over the last kWindowMs, less the largest gain
//    of a single event in that window, over the time the window spans: a
//    burst (bytes a socket's buffer takes at once, to drain later) never
//    counts as speed, and where bytes only move in bursts (a whole block
//    taken at once) the latest is not counted before it has drained. What
//    is counted must come to 1/kBurstShare of the gain left out, else too
//    little is measured. It is smoothed exponentially over kSmoothMs.
//  - The time is known once progress has been measured for kMeasuredMs and
//    while bytes are left. After kQuietMs without progress it is unknown and
//    measured anew from the next gain: a figure from before a gap says
//    nothing about what follows it.
//  - Stalled: no movement for kStalledMs since the start. Movement is a gain,
//    or the count rising on two events in a row: bytes that move again end
//    a stall at once, also while the count climbs back to where it was; a
//    single rise (a request's first bytes taken into a socket's buffer, to
//    stand still there) does not.
//
// Times are milliseconds of a monotonic clock. UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

class RemainingTimeEstimate {
 public:
  static constexpr int64_t kWindowMs = 30000;
  static constexpr int64_t kSmoothMs = 10000;
  static constexpr int64_t kMeasuredMs = 5000;
  static constexpr int64_t kQuietMs = 15000;
  static constexpr int64_t kStalledMs = 30000;
  static constexpr int64_t kBurstShare = 4;

  // A new start: nothing measured.
  void Reset();
  // A progress event with the job's uploaded count; true when bytes moved
  // (see Stalled).
  bool OnProgress(int64_t nowMs, int64_t uploaded, int64_t total);
  // Whole seconds left (at least 1), or nothing while unknown.
  std::optional<int64_t> RemainingSeconds(int64_t nowMs) const;
  bool Stalled(int64_t nowMs) const;

 private:
  struct Sample {
    int64_t ms;
    int64_t progress;
  };

  // Takes the count into the rate (not the first event's).
  void Measure(int64_t nowMs, int64_t uploaded);
  // Bytes per second over the window, the largest single gain left out.
  double WindowRate() const;

  std::deque<Sample> samples_;  // the window, oldest first
  int64_t progress_ = -1;       // -1 before the first event
  int64_t total_ = 0;
  int64_t measuredSinceMs_ = -1;  // -1 while measuring has not begun
  int64_t lastGainMs_ = 0;        // or the first event's time
  int64_t uploaded_ = -1;         // the previous event's count
  bool rosePrevious_ = false;     // the previous event's count rose
  int64_t lastMoveMs_ = 0;        // of the last movement, or the first event
  double rate_ = 0;               // smoothed; 0 while unknown
};
