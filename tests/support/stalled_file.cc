/*
 * Takes a write lease on an existing file so that every open of it blocks, and reads /proc/locks
 * to tell whether that lease still stands and how many opens wait below it. The constructor
 * records the file's device and inode in the form /proc/locks prints them, and ReadLease matches
 * lines against that text. WaitingOpens and Standing are both readings of ReadLease. Release drops
 * the lease, after which the destructor closes the descriptor.
 */
#include "tests/support/stalled_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <utility>

namespace zl::test {

StalledFile::StalledFile(std::filesystem::path path) : path_(std::move(path)) {
  // This comes before the lease is taken, so no waiting open can signal the process while SIGIO
  // still has its default action.
  std::signal(SIGIO, SIG_IGN);
  struct stat status {};
  if (stat(path_.c_str(), &status) != 0) return;
  char id[64];
  // The spaces on both sides keep inode 1234 from matching inode 12345; device 8:1 with inode 1234
  // gives " 08:01:1234 ".
  std::snprintf(id, sizeof id, " %02x:%02x:%lu ", major(status.st_dev), minor(status.st_dev),
                static_cast<unsigned long>(status.st_ino));
  id_ = id;
  fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  // If the lease can't be taken, the descriptor is closed and fd_ stays -1, so ok() is false; a
  // failed stat above also leaves it at -1.
  if (fd_ >= 0 && fcntl(fd_, F_SETLEASE, F_WRLCK) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

StalledFile::~StalledFile() {
  // Without Release the descriptor stays open, and so does the lease.
  if (released_ && fd_ >= 0) close(fd_);
}

StalledFile::LeaseState StalledFile::ReadLease() const {
  // "<n>: LEASE  BREAKING  READ <pid> <major>:<minor>:<inode> ...", then one
  // "<n>: -> LEASE  BREAKER ..." line for each open that waits. Held, the
  // lease is "ACTIVE    WRITE"; broken by the kernel, "ACTIVE    READ".
  std::ifstream locks("/proc/locks");
  std::string line;
  std::string lease;  // "<n>: " of the lease on this file
  LeaseState state;
  while (std::getline(locks, line)) {
    if (line.find(" LEASE ") == std::string::npos) continue;
    if (line.find("->") == std::string::npos) {
      // A line without "->" is a lease itself. If it names this file, lease becomes its "<n>: "
      // prefix, such as "3: "; otherwise lease is emptied, so blocker lines count only below this
      // file's own lease.
      lease =
          line.find(id_) == std::string::npos ? std::string() : line.substr(0, line.find(' ') + 1);
      if (!lease.empty())
        state.standing = line.find(" BREAKING ") != std::string::npos ||
                         line.find(" WRITE ") != std::string::npos;
    } else if (!lease.empty() && line.rfind(lease + "->", 0) == 0) {
      // A blocker line that starts with this lease's prefix and "->", such as "3: ->", is one
      // waiting open.
      ++state.waiting;
    }
  }
  return state;
}

int StalledFile::WaitingOpens() const {
  int waiting = ReadLease().waiting;
  // Reads again until two readings in a row agree: readings of 2, 3, 3 return 3.
  for (int again = ReadLease().waiting; again != waiting; again = ReadLease().waiting)
    waiting = again;
  return waiting;
}

bool StalledFile::Standing() const { return ReadLease().standing; }

void StalledFile::Release() {
  // Marks the descriptor for closing in the destructor; F_UNLCK then lets every waiting open go
  // on.
  released_ = true;
  if (fd_ >= 0) fcntl(fd_, F_SETLEASE, F_UNLCK);
}

}  // namespace zl::test
