// The lock that lets one test at a time use an X display: the display tests
// share its pointer and focus.
#pragma once

namespace zl::test {

// Holds the display named by $DISPLAY while it lives.
class DisplayLock {
 public:
  DisplayLock();
  ~DisplayLock();
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace zl::test
