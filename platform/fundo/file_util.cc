/*
 * Reads files and checks paths through POSIX calls; each wide overload converts the path to UTF-8
 * and calls the narrow one. ReadFileToString reads until end of file whatever size the file
 * reports. ReadRegularFile checks the opened descriptor's type and size first and caps how much it
 * reads. ScopedFd closes each descriptor on every return path.
 */
#include "platform/fundo/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/fundo/strings.h"

namespace base {
namespace {

// Closes the descriptor when leaving the scope.
class ScopedFd {
 public:
  // Takes ownership of fd; a negative value, which open returns on failure, is never closed.
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  const int fd_;
};

}  // namespace

bool ReadFileToString(const std::string& path, std::string* out) {
  const ScopedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  std::string content;
  // Reading until read() returns 0, instead of using the file size, is what lets /proc files,
  // which report size 0, be read whole; EINTR retries the read.
  char buffer[64 * 1024];
  while (true) {
    const ssize_t count = read(fd.get(), buffer, sizeof(buffer));
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) break;
    content.append(buffer, static_cast<std::size_t>(count));
  }
  // out is assigned only after the whole file is read, so on failure it keeps its old contents.
  if (out) *out = std::move(content);
  return true;
}

bool ReadFileToString(const std::wstring& path, std::string* out) {
  return ReadFileToString(WideToUTF8(path), out);
}

FileReadResult ReadRegularFile(const std::string& path, std::size_t max_size, std::string* out) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const ScopedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  // ENOENT and ENOTDIR mean nothing is at the path; any other open failure counts as unreadable.
  if (fd.get() < 0)
    return errno == ENOENT || errno == ENOTDIR ? FileReadResult::kMissing
                                               : FileReadResult::kUnreadable;
  struct stat info {};
  // fstat on the open descriptor rather than stat on the path, so the type and size checked belong
  // to the very file that is read.
  if (fstat(fd.get(), &info) != 0) return FileReadResult::kUnreadable;
  if (!S_ISREG(info.st_mode)) return FileReadResult::kNotRegular;
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > max_size)
    return FileReadResult::kTooLarge;
  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  while (true) {
    const ssize_t count = read(fd.get(), buffer, sizeof(buffer));
    if (count < 0) {
      if (errno == EINTR) continue;
      return FileReadResult::kUnreadable;
    }
    if (count == 0) break;
    // The file may grow while it is read.
    if (content.size() + static_cast<std::size_t>(count) > max_size)
      return FileReadResult::kTooLarge;
    content.append(buffer, static_cast<std::size_t>(count));
  }
  *out = std::move(content);
  return FileReadResult::kOk;
}

FileReadResult ReadRegularFile(const std::wstring& path, std::size_t max_size, std::string* out) {
  return ReadRegularFile(WideToUTF8(path), max_size, out);
}

// kMissing and kUnreadable are left out, since a file there may appear or become readable later.
bool IsUnusableFile(FileReadResult result) {
  return result == FileReadResult::kNotRegular || result == FileReadResult::kTooLarge;
}

bool PathExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool PathExists(const std::wstring& path) { return PathExists(WideToUTF8(path)); }

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::wstring& path) { return DirectoryExists(WideToUTF8(path)); }

}  // namespace base
