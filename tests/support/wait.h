// Waiting for the state a test needs, never for a fixed time.
//
//   ASSERT_TRUE(zl::test::WaitUntil([&] { return fs::exists(done_file); }));
//
// The ceiling is generous on purpose: CI may run the sanitized tests on two
// loaded cores, where a start or a paint can take many seconds. A test never
// asserts an elapsed time that assumes a fast machine; where a bound is the
// behaviour under test, it compares against the behaviour's own constant with
// a wide margin, or proves the property by the order of events.
#pragma once

#include <chrono>
#include <functional>

namespace zl::test {

inline constexpr std::chrono::milliseconds kWaitCeiling{std::chrono::seconds(60)};

// Checks `done` until it holds or `ceiling` passes, calling `between` (when
// given) before each check; answers whether it held. Sleeps briefly between
// checks; use UiDriver::PumpUntil where the UI loop must run meanwhile.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds ceiling = kWaitCeiling,
               const std::function<void()>& between = {});

// The exit status of child `pid` once it has ended (128 + the signal when a
// signal ended it), or -1 when it still runs after `ceiling` or is no child.
int WaitForExit(int pid, std::chrono::milliseconds ceiling = kWaitCeiling);

}  // namespace zl::test
