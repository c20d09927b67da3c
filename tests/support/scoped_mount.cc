/*
 * Mounts and unmounts test file systems with mount(2): a size-limited tmpfs that Fill packs until
 * writes fail with ENOSPC, and a recursive bind mount of a folder onto itself, remounted
 * read-only. Each failed mount leaves its errno for MountSkipReason.
 */
#include "tests/support/scoped_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace zl::test {

namespace {

namespace fs = std::filesystem;

constexpr char kFiller[] = "filler";

// The errno of the latest failed Mount, shared by every object in the process.
int lastMountError = 0;

bool Mount(const char* source, const fs::path& target, const char* type, unsigned long flags,
           const char* options) {
  if (::mount(source, target.c_str(), type, flags, options) == 0) return true;
  lastMountError = errno;
  return false;
}

// Appends blocks of `size` bytes until the disk refuses one.
void WriteUntilFull(int fd, std::size_t size) {
  static const std::array<char, 65536> kZeros{};
  while (::write(fd, kZeros.data(), size) > 0) {
  }
}

}  // namespace

std::string MountSkipReason() {
  return std::string("mounting a test file system needs root: ") + std::strerror(lastMountError);
}

ScopedTmpfs::ScopedTmpfs(const fs::path& at, std::size_t bytes, bool keepContent) : at_(at) {
  std::error_code error;
  fs::create_directories(at_, error);
  // Mounting hides what the folder held, so it is parked in a sibling, e.g. /tmp/p.held for
  // /tmp/p, and then copied back onto the tmpfs.
  const fs::path held = at_.string() + ".held";
  if (keepContent) {
    fs::remove_all(held, error);
    fs::copy(at_, held, fs::copy_options::recursive, error);
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  mounted_ = Mount("tmpfs", at_, "tmpfs", 0, options.c_str());
  if (keepContent) {
    if (mounted_) fs::copy(held, at_, fs::copy_options::recursive, error);
    fs::remove_all(held, error);
  }
}

ScopedTmpfs::~ScopedTmpfs() {
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

bool ScopedTmpfs::Fill() {
  if (!mounted_) return false;
  const int fd = ::open((at_ / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Large blocks first, then single bytes for what a page left.
  for (const std::size_t size : {std::size_t{65536}, std::size_t{4096}, std::size_t{1}})
    WriteUntilFull(fd, size);
  const bool full = errno == ENOSPC;
  ::close(fd);
  return full;
}

void ScopedTmpfs::Free() {
  std::error_code error;
  fs::remove(at_ / kFiller, error);
}

ScopedReadOnly::ScopedReadOnly(const fs::path& folder) : folder_(folder) {
  // A new bind mount ignores MS_RDONLY, so the folder is first bound onto itself and then made
  // read-only by a remount; when that remount fails, the bind is undone.
  if (!Mount(folder_.c_str(), folder_, nullptr, MS_BIND | MS_REC, nullptr)) return;
  mounted_ = true;
  if (!Mount(nullptr, folder_, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr)) Release();
}

ScopedReadOnly::~ScopedReadOnly() { Release(); }

void ScopedReadOnly::Release() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  mounted_ = false;
}

bool TroubleDisk(bool full, ScopedTmpfs* disk, const std::filesystem::path& folder,
                 std::optional<ScopedReadOnly>& readOnly) {
  // With full the folder is left as it is and readOnly stays empty.
  if (full) return disk && disk->Fill();
  readOnly.emplace(folder);
  return readOnly->ok();
}

}  // namespace zl::test
