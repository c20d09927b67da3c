/*
 * Runs between, then done, then checks a steady-clock deadline, so done is tried at least once
 * even with a zero timeout.
 */
#include "tests/support/poll_until.h"

#include <thread>

namespace zl::test {

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               const std::function<void()>& between) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (between) between();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace zl::test
