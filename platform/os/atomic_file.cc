#include "platform/os/atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/internal/file_util.h"

namespace os {
namespace {

using internal::ScopedFd;

thread_local int last_write_error = 0;

// Records `error` (EIO when the failing call left none) and fails.
bool Failed(int error) {
  last_write_error = error != 0 ? error : EIO;
  return false;
}

// Keeps the temporary name within NAME_MAX however long the target's name is.
std::string TemporaryPattern(const std::string& target) {
  const std::string dir = internal::DirName(target);
  const std::string::size_type slash = target.rfind('/');
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.size() > 200) name.resize(200);
  return (dir == "/" ? std::string() : dir) + "/." + name + ".tmp-XXXXXX";
}

bool WriteAndPublish(int fd, const std::string& temp, const std::string& target,
                     std::string_view data, unsigned mode) {
  if (!internal::WriteAll(fd, data.data(), data.size())) return false;
  if (::fsync(fd) != 0) return false;
  if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) return false;
  return ::rename(temp.c_str(), target.c_str()) == 0;
}

// Makes the rename itself durable; a failure here no longer affects the content.
void SyncFolder(const std::string& target) {
  const ScopedFd dir(::open(internal::DirName(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path) == 0 ? 0 : -1;
}

// Removes `path` and, when it is a folder, everything in it, following no link.
bool RemoveTree(const std::string& path) {
  return ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

// What rename() answers when something already at the new name cannot be
// replaced by what is moved there (a folder over a file or over a folder that
// is not empty, a file over a folder).
bool InTheWay(int error) {
  return error == EEXIST || error == ENOTEMPTY || error == EISDIR || error == ENOTDIR;
}

}  // namespace

bool WriteFileAtomically(const std::wstring& path, std::string_view data, unsigned mode) {
  const std::string target = base::WideToUTF8(path);
  if (target.empty() || target.back() == '/') return Failed(EINVAL);
  std::string temp = TemporaryPattern(target);
  ScopedFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return Failed(errno);
  errno = 0;
  const bool written = WriteAndPublish(fd.get(), temp, target, data, mode);
  const int error = errno;
  fd.Reset();  // The content was synced before the rename; close() adds nothing.
  if (!written) {
    ::unlink(temp.c_str());
    return Failed(error);
  }
  SyncFolder(target);
  last_write_error = 0;
  return true;
}

int LastWriteError() { return last_write_error; }

bool SetAsideDamagedFile(const std::wstring& path) {
  const std::wstring aside = path + L".bad";
  const std::string from = base::WideToUTF8(path);
  const std::string to = base::WideToUTF8(aside);
  bool moved = ::rename(from.c_str(), to.c_str()) == 0;
  // Only the latest damaged copy is kept: an older one gives way.
  if (!moved && InTheWay(errno) && RemoveTree(to)) moved = ::rename(from.c_str(), to.c_str()) == 0;
  if (moved) {
    LOG(ERROR) << "damaged file " << path << " set aside as " << aside;
    return true;
  }
  LOG(ERROR) << "damaged file " << path << " cannot be set aside";
  return false;
}

}  // namespace os
