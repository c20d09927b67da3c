/*
 * Holds a non-blocking exclusive flock on a lock file for as long as its descriptor stays open.
 * Acquire opens the file and takes the lock, and Release or the destructor closes the descriptor.
 * A second Acquire while the lock is held changes nothing.
 */
#include "KavoUpdate2/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"

namespace kavo {

SingleInstance::SingleInstance(std::wstring lock_path) : lock_path_(std::move(lock_path)) {}

SingleInstance::~SingleInstance() { Release(); }

SingleInstance::Result SingleInstance::Acquire() {
  if (fd_ >= 0) return Result::kAcquired;
  const int fd =
      ::open(base::WideToUTF8(lock_path_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    PLOG(ERROR) << "cannot open lock file " << lock_path_;
    return Result::kUnavailable;
  }
  int locked;
  // Retries only when a signal interrupted the call; EWOULDBLOCK means another process holds the
  // lock, and any other error makes the lock unusable.
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? Result::kHeldElsewhere : Result::kUnavailable;
  }
  fd_ = fd;
  return Result::kAcquired;
}

void SingleInstance::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // drops the lock; the file stays for the next run
  fd_ = -1;
}

}  // namespace kavo
