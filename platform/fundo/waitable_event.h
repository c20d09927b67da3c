// An event threads can wait on, signalled from any thread.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/fundo/time.h"

namespace base {

class WaitableEvent {
 public:
  enum class ResetPolicy { MANUAL, AUTOMATIC };
  enum class InitialState { SIGNALED, NOT_SIGNALED };

  WaitableEvent(ResetPolicy reset_policy, InitialState initial_state);
  WaitableEvent(ResetPolicy reset_policy, bool initially_signaled);
  WaitableEvent(bool manual_reset, bool initially_signaled);
  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;

  // Wakes the waiters: all of them for a manual-reset event (which stays
  // signalled until Reset), one for an automatic one (which the wake consumes).
  void Signal();
  void Reset();
  void Wait();
  // True when signalled within `max_time`; a zero or negative time only polls.
  bool TimedWait(TimeDelta max_time);
  // For an automatic event a true answer consumes the signal, as a Wait would.
  bool IsSignaled();

 private:
  bool ConsumeLocked();

  const bool manual_reset_;
  bool signaled_;
  std::mutex mutex_;
  std::condition_variable condition_;
};

}  // namespace base
