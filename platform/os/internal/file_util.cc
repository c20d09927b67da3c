/*
 * POSIX helpers: a move-only owner that closes its descriptor, loops that read or write a whole
 * descriptor and retry EINTR, and a folder-name helper that ignores trailing slashes.
 */
#include "platform/os/internal/file_util.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace os::internal {

ScopedFd& ScopedFd::operator=(ScopedFd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

// Hands the descriptor to the caller without closing it; this object then holds -1.
int ScopedFd::Release() { return std::exchange(fd_, -1); }

void ScopedFd::Reset() { Close(); }

bool ScopedFd::Close() {
  if (fd_ < 0) return true;
  // Linux releases the descriptor even when close() reports EINTR: never retry.
  return ::close(std::exchange(fd_, -1)) == 0;
}

bool ReadFdToString(int fd, std::string* data, std::size_t max_size) {
  std::string result;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    // Going past max_size fails and leaves *data untouched; a result of exactly max_size is
    // accepted.
    if (result.size() + static_cast<std::size_t>(n) > max_size) return false;
    result.append(buffer, static_cast<std::size_t>(n));
  }
  *data = std::move(result);
  return true;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Trailing slashes are skipped at both steps: "a/b//" gives "a", "//x" gives "/", and "x" and ""
// both give ".".
std::string DirName(const std::string& path) {
  std::string::size_type end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? "." : "/";
  const std::string::size_type slash = path.rfind('/', end);
  if (slash == std::string::npos) return ".";
  end = path.find_last_not_of('/', slash);
  if (end == std::string::npos) return "/";
  return path.substr(0, end + 1);
}

}  // namespace os::internal
