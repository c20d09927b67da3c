/*
 * Blocks in flock until an exclusive lock on a per-display file such as /tmp/zl-display:99.lock is
 * free; closing the descriptor releases it, and held() is false when open or flock failed.
 */
#include "tests/support/display_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zl::test {

DisplayLock::DisplayLock() {
  const char* display = std::getenv("DISPLAY");
  const char* tmp = std::getenv("TMPDIR");
  const std::string path =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/zl-display" + (display ? display : "") + ".lock";
  fd_ = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  held_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
}

DisplayLock::~DisplayLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace zl::test
