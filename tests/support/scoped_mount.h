// Folders on a troubled disk for a test: a small tmpfs that can be filled to
// its last byte, and a folder made read-only by a bind mount over itself.
// Mounting needs root (CAP_SYS_ADMIN); a test skips when `ok()` is false.
// Both unmount lazily when they go, so a file still open does not keep them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zl::test {

class ScopedTmpfs {
 public:
  // Mounts a tmpfs of `bytes` at `at` (made when missing). With
  // `keepContent` what the folder held is copied onto the tmpfs, so a
  // profile carries on there.
  ScopedTmpfs(const std::filesystem::path& at, std::size_t bytes, bool keepContent = false);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  bool ok() const { return mounted_; }
  // Writes a filler file until the disk has no byte left; Free deletes it.
  bool Fill();
  void Free();

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

class ScopedReadOnly {
 public:
  // Makes `folder` (and all below it) read-only.
  explicit ScopedReadOnly(const std::filesystem::path& folder);
  ~ScopedReadOnly();
  ScopedReadOnly(const ScopedReadOnly&) = delete;
  ScopedReadOnly& operator=(const ScopedReadOnly&) = delete;

  bool ok() const { return mounted_; }
  // Writable again.
  void Release();

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

// Why a mount failed, for a GTEST_SKIP.
std::string MountSkipReason();

// The trouble of a save-failure road: fills `disk` when `full` (it is not
// touched otherwise), else makes `folder` read-only through `readOnly`. False
// when that failed.
bool TroubleDisk(bool full, ScopedTmpfs* disk, const std::filesystem::path& folder,
                 std::optional<ScopedReadOnly>& readOnly);

}  // namespace zl::test
