#include "ZLUpload/Model/BlockFlowControl.h"

#include <algorithm>

BlockFlowControl::BlockFlowControl(int configured)
    : configured_(std::max(configured, 1)), limit_(configured_) {}

bool BlockFlowControl::OnTimeout() {
  confirmed_ = 0;
  if (limit_ == 1 || ++timeouts_ < limit_) return false;
  timeouts_ = 0;
  limit_ = std::max(1, limit_ / 2);
  return true;
}

bool BlockFlowControl::OnConfirmed() {
  timeouts_ = 0;
  if (limit_ == configured_ || ++confirmed_ < kConfirmedToGrow) return false;
  confirmed_ = 0;
  ++limit_;
  return true;
}

void BlockFlowControl::Reset() {
  limit_ = configured_;
  timeouts_ = 0;
  confirmed_ = 0;
}
