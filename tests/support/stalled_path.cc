/*
 * Drives a preloaded stall library from the test side. Each StalledPath owns a temporary control
 * folder and hands the stalled path and that folder to the library, either in this process when
 * the library is loaded or to a client through Environment. It counts the entries named
 * "waiting-…" in that folder. Release writes a "release" file there and calls the library's
 * in-process release. A watchdog thread started by ReleaseWhenTheMainThreadWaits can trigger
 * Release, and the destructor stops and joins that thread first.
 */
#include "tests/support/stalled_path.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/support/wait.h"

namespace zl::test {
namespace {

using Configure = void (*)(const char* path, const char* dir);
using ReleaseAll = void (*)();

template <typename F>
F ShimFunction(const char* name) {
  // RTLD_DEFAULT searches every loaded object, so the result is null unless the library is in this
  // process.
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

StalledPath::StalledPath(std::filesystem::path path) : path_(std::move(path)) {
  // Without the library in this process nothing is configured here; only clients started with
  // Environment() stall.
  if (const auto configure = ShimFunction<Configure>("zl_stall_configure"))
    configure(path_.c_str(), control_.path().c_str());
}

StalledPath::~StalledPath() {
  stopping_ = true;
  // stopping_ makes the watchdog's waits return, and joining before Release keeps the thread from
  // touching this object after it is gone.
  if (watchdog_.joinable()) watchdog_.join();
  Release();
}

bool StalledPath::Preloaded() { return ShimFunction<Configure>("zl_stall_configure") != nullptr; }

void StalledPath::RerunPreloaded() {
  // ZL_STALL_RERUN stops a second rerun when the rerun still finds no library, which would
  // otherwise exec again and again.
  if (Preloaded() || getenv("ZL_STALL_RERUN")) return;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(cmdline), {}};
  std::vector<std::string> args;
  // Arguments are NUL-terminated, so "prog\0--gtest_filter=A\0" gives {"prog",
  // "--gtest_filter=A"}; a last argument without a NUL is taken to the end.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\0', start);
    args.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  setenv("LD_PRELOAD", ZL_STALL_PRELOAD, 1);
  setenv("ZL_STALL_RERUN", "1", 1);
  // execv replaces the process without flushing stdio buffers, so any pending output would be
  // lost.
  std::fflush(nullptr);
  execv("/proc/self/exe", argv.data());
  // Reached only when execv failed. LD_PRELOAD is removed so that child processes started later
  // don't get the library.
  unsetenv("LD_PRELOAD");
}

std::vector<std::pair<std::string, std::string>> StalledPath::Environment() const {
  // These are the same path and control folder that the in-process library got in the constructor.
  return {{"LD_PRELOAD", ZL_STALL_PRELOAD},
          {"ZL_STALL_PATH", path_.string()},
          {"ZL_STALL_DIR", control_.path().string()}};
}

int StalledPath::CountWaiting(const std::string& prefix) const {
  int waiting = 0;
  std::error_code error;
  // The error_code overload gives an empty range instead of throwing when the folder can't be
  // read, which counts as zero.
  for (const auto& entry : std::filesystem::directory_iterator(control_.path(), error))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ++waiting;
  return waiting;
}

void StalledPath::Release() {
  // exchange lets only the first call write and release; for example, the destructor's call after
  // the watchdog's does nothing.
  if (released_.exchange(true)) return;
  std::ofstream(control_.path() / "release") << "released\n";
  if (const auto release = ShimFunction<ReleaseAll>("zl_stall_release")) release();
}

void StalledPath::ReleaseWhenTheMainThreadWaits(std::chrono::seconds ceiling) {
  // The shim names a waiting look "waiting-<pid>-<tid>-<n>"; the main
  // thread's id is the process id.
  const std::string mainThread =
      "waiting-" + std::to_string(getpid()) + "-" + std::to_string(getpid()) + "-";
  watchdog_ = std::thread([this, ceiling, mainThread] {
    const auto waits = [&] { return CountWaiting(mainThread) > 0; };
    // A look that ends before the ceiling sends the loop back here, so each new look gets the full
    // ceiling again.
    while (!stopping_) {
      // When nothing waits before WaitUntil gives up, the loop only checks stopping_ and waits
      // again.
      if (!WaitUntil([&] { return stopping_ || waits(); }) || stopping_) continue;
      // Held for the whole ceiling, without a moment's break: released.
      if (!WaitUntil([&] { return stopping_ || !waits(); }, ceiling)) {
        Release();
        // The thread ends here, since everything after the release goes on.
        return;
      }
    }
  });
}

}  // namespace zl::test
