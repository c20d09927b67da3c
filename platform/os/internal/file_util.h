// Small POSIX helpers shared by the OS layer; not part of its interface.
#pragma once

#include <string>

namespace os::internal {

// Owns a file descriptor and closes it.
class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() { Reset(); }
  ScopedFd(ScopedFd&& other) noexcept : fd_(other.Release()) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept;
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release();
  void Reset();
  // Closes the descriptor and reports whether close() succeeded.
  bool Close();

 private:
  int fd_ = -1;
};

// Reads everything from an open descriptor, up to `max_size` bytes.
bool ReadFdToString(int fd, std::string* data, std::size_t max_size);

// Writes all of `data`, retrying short writes and EINTR.
bool WriteAll(int fd, const char* data, std::size_t size);

// The folder part of a path ("." when there is none, "/" for the root).
std::string DirName(const std::string& path);

}  // namespace os::internal
