// A file whose opening stalls, as on a dead network mount: a write lease held
// by the test makes every open of the file, by this process or another, wait
// until the lease is released (or the kernel breaks it, after
// /proc/sys/fs/lease-break-time, 45 s by default).
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

namespace zl::test {

class StalledFile {
 public:
  // Leases `path`, an existing regular file that nothing has open. The
  // process then ignores SIGIO, with which the kernel tells a lease holder of
  // an open that waits (its default ends the process).
  explicit StalledFile(std::filesystem::path path);
  // A lease still held is kept: an open still waiting then waits through the
  // process's exit.
  ~StalledFile();
  StalledFile(const StalledFile&) = delete;
  StalledFile& operator=(const StalledFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }

  // The opens of the file waiting now, of any process (the kernel lists each
  // below the lease in /proc/locks), as two readings in a row count them: a
  // single reading can count a waiter twice for a moment. Callable from any
  // thread.
  int WaitingOpens() const;
  // The lease still stands: neither released nor broken by the kernel (which
  // downgrades it once the break time has passed). An open that waited could
  // only go on once it fell.
  bool Standing() const;
  // The waiting opens, and later ones, go on. Callable from any thread.
  void Release();

 private:
  struct LeaseState {
    bool standing = false;
    int waiting = 0;
  };
  LeaseState ReadLease() const;

  const std::filesystem::path path_;
  std::string id_;  // " <major>:<minor>:<inode> " as /proc/locks shows the file
  int fd_ = -1;
  std::atomic<bool> released_{false};
};

}  // namespace zl::test
