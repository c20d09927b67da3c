// How many blocks an upload job keeps in flight. A link that stalls shows as
// blocks timing out: once as many blocks in a row have timed out as may be in
// flight, with none confirmed between, the limit halves (down to one), so that
// fewer blocks share the link and each can complete. Confirmed blocks earn the
// limit back, one block more after each run of kConfirmedToGrow confirmed in a
// row, up to the configured parallelism. Upload thread only.
#pragma once

class BlockFlowControl {
 public:
  static constexpr int kConfirmedToGrow = 8;

  explicit BlockFlowControl(int configured);

  int limit() const { return limit_; }
  // A block timed out; true when the limit fell.
  bool OnTimeout();
  // A block was confirmed; true when the limit rose.
  bool OnConfirmed();
  // Back to the configured parallelism (a new start).
  void Reset();

 private:
  const int configured_;
  int limit_;
  int timeouts_ = 0;   // in a row, since the last confirmed block or change
  int confirmed_ = 0;  // in a row, since the last timeout or change
};
