/*
 * Polls a condition every 10 ms until it holds or a steady-clock deadline passes, and uses that
 * for a non-blocking wait on a child process.
 */
#include "tests/support/wait.h"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

namespace zl::test {
namespace {
constexpr std::chrono::milliseconds kPollInterval{10};
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds ceiling,
               const std::function<void()>& between) {
  const auto deadline = std::chrono::steady_clock::now() + ceiling;
  for (;;) {
    if (between) between();
    if (done()) return true;
    // The deadline is checked only after `done`, so even a zero ceiling checks the condition once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

int WaitForExit(int pid, std::chrono::milliseconds ceiling) {
  int code = -1;
  WaitUntil(
      [&] {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
          // A child ended by signal 9 gives 128 + 9 = 137.
          code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        }
        return ended < 0 && errno != EINTR;  // not (or no longer) our child
      },
      ceiling);
  return code;
}

}  // namespace zl::test
