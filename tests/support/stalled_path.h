// Every look at one file hangs, as on a dead network mount that stops
// answering: stat, statx, access and open of the path wait until the test
// releases it. The looks are stalled by a preloaded library
// (tests/support/stall_shim.cc): in this process when the test runs with it
// preloaded (LD_PRELOAD=ZL_STALL_PRELOAD; RerunPreloaded), and in a client
// started with Environment().
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_environment.h"

namespace zl::test {

class StalledPath {
 public:
  // Stalls looks at `path` (as the client spells it) from now on.
  explicit StalledPath(std::filesystem::path path);
  // Releases the looks still waiting.
  ~StalledPath();
  StalledPath(const StalledPath&) = delete;
  StalledPath& operator=(const StalledPath&) = delete;

  // The library is preloaded into this process.
  static bool Preloaded();
  // Runs this test program again, with the same arguments, with the library
  // preloaded; returns only when it cannot (or did already).
  static void RerunPreloaded();
  // What a client needs in its environment to stall on the path.
  std::vector<std::pair<std::string, std::string>> Environment() const;

  // The looks waiting now, of any process.
  int Waiting() const { return CountWaiting("waiting-"); }
  // Not released yet: a look that waited cannot have gone on.
  bool Standing() const { return !released_; }
  // The waiting looks, and later ones, go on. Callable from any thread.
  void Release();
  // Releases on its own once a look of this process's main thread (the
  // client's UI thread, in a test that runs the client in this process) has
  // waited for `ceiling`: the test then goes on, and sees the stall fell.
  void ReleaseWhenTheMainThreadWaits(std::chrono::seconds ceiling);

 private:
  int CountWaiting(const std::string& prefix) const;

  const std::filesystem::path path_;
  TempDir control_;
  std::atomic<bool> released_{false};
  std::atomic<bool> stopping_{false};
  std::thread watchdog_;
};

}  // namespace zl::test
