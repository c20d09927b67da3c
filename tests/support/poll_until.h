// Waits for a state a test needs by polling, never by a fixed sleep.
#pragma once

#include <chrono>
#include <functional>

namespace zl::test {

// Polls `done` every 20 ms, calling `between` (when given) in each round,
// until it holds or `timeout` has passed; true when it held. Give generous
// ceilings: CI may run on two loaded cores.
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               const std::function<void()>& between = {});

}  // namespace zl::test
