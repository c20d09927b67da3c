#include "platform/fundo/waitable_event.h"

#include <algorithm>
#include <chrono>

namespace base {

WaitableEvent::WaitableEvent(ResetPolicy reset_policy, InitialState initial_state)
    : manual_reset_(reset_policy == ResetPolicy::MANUAL),
      signaled_(initial_state == InitialState::SIGNALED) {}

WaitableEvent::WaitableEvent(ResetPolicy reset_policy, bool initially_signaled)
    : manual_reset_(reset_policy == ResetPolicy::MANUAL), signaled_(initially_signaled) {}

WaitableEvent::WaitableEvent(bool manual_reset, bool initially_signaled)
    : manual_reset_(manual_reset), signaled_(initially_signaled) {}

void WaitableEvent::Signal() {
  // Notified with the lock held: a waiter may destroy the event as soon as
  // its Wait returns (Thread::Start's is on its stack), and it cannot return
  // before the lock is let go, after which this touches nothing of the event.
  std::lock_guard lock(mutex_);
  signaled_ = true;
  if (manual_reset_) {
    condition_.notify_all();
  } else {
    condition_.notify_one();
  }
}

void WaitableEvent::Reset() {
  std::lock_guard lock(mutex_);
  signaled_ = false;
}

bool WaitableEvent::ConsumeLocked() {
  if (!signaled_) return false;
  if (!manual_reset_) signaled_ = false;
  return true;
}

void WaitableEvent::Wait() {
  std::unique_lock lock(mutex_);
  condition_.wait(lock, [this] { return signaled_; });
  ConsumeLocked();
}

bool WaitableEvent::TimedWait(TimeDelta max_time) {
  std::unique_lock lock(mutex_);
  if (max_time > TimeDelta()) {
    // Clamped so the deadline cannot overflow the clock's nanoseconds.
    const TimeDelta wait = std::min(max_time, TimeDelta::FromDays(10000));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::microseconds(wait.InMicroseconds());
    condition_.wait_until(lock, deadline, [this] { return signaled_; });
  }
  return ConsumeLocked();
}

bool WaitableEvent::IsSignaled() {
  std::lock_guard lock(mutex_);
  return ConsumeLocked();
}

}  // namespace base
