/*
 * Implements the path, file, folder and registry-string helpers over POSIX calls, turning wide
 * paths into UTF-8 only at the system boundary through Native. PathString edits its text in place
 * and returns itself, so calls chain, as get_module_dir does. find_files and create_directory_tree
 * use it to trim separators before they walk folders. FileHandle owns one descriptor, which Open
 * and the destructor close first, and RegistryValue only forwards its three stored names to the os
 * registry calls.
 */
#include "ZLUtils/PathUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "platform/fundo/strings.h"
#include "platform/os/paths.h"

namespace {

// Both separators are read, so "a\\b" splits like "a/b", but only "/" is ever written.
bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

std::string Native(const std::wstring& path) { return base::WideToUTF8(path); }

}  // namespace

PathString PathString::WithoutTrailingSeparators(std::wstring path) {
  PathString result(std::move(path));
  result.RemoveTrailingSeparators();
  return result;
}

// Finds the last separator of either kind, then walks back over a run of separators, so "/a//b"
// gives "/a" and not "/a/".
PathString& PathString::ParentDirectory() {
  const auto last = path_.find_last_of(L"/\\");
  if (last == std::wstring::npos) {
    path_.clear();
    return *this;
  }
  std::size_t end = last;
  while (end > 0 && IsSeparator(path_[end - 1])) --end;
  // The root folder stays: the parent of "/file" is "/".
  path_.resize(end == 0 ? 1 : end);
  // A root written as "\" or "//" becomes "/" here.
  if (end == 0) path_[0] = L'/';
  return *this;
}

// Consumes leading separators and "." and ".." segments one at a time, with each ".." taking one
// ParentDirectory, then appends the rest after one "/". Example: "/a/b" with "../c" gives "/a/c",
// but "./x/../y" gives "/a/b/x/../y", because segments after the first plain one are copied as
// text.
PathString& PathString::Append(const std::wstring& relative) {
  std::size_t pos = 0;
  const std::size_t size = relative.size();
  while (pos < size) {
    if (IsSeparator(relative[pos])) {
      ++pos;
    } else if (relative.compare(pos, 2, L"..") == 0 &&
               (pos + 2 == size || IsSeparator(relative[pos + 2]))) {
      ParentDirectory();
      if (pos + 2 == size) return *this;
      pos += 3;
    } else if (relative[pos] == L'.' && (pos + 1 == size || IsSeparator(relative[pos + 1]))) {
      if (pos + 1 == size) return *this;
      pos += 2;
    } else {
      break;
    }
  }
  if (pos < size) {
    if (!path_.empty() && !IsSeparator(path_.back())) path_ += L'/';
    path_.append(relative, pos, std::wstring::npos);
  }
  return *this;
}

PathString& PathString::RemoveTrailingSeparators() {
  while (!path_.empty() && IsSeparator(path_.back())) path_.pop_back();
  return *this;
}

// Cuts at the last dot only when that dot lies in the name: "/x/archive.tar.gz" gives
// "archive.tar", "/x.d/file" gives "file", and ".profile" gives empty text.
std::wstring PathString::FileTitle() const {
  const auto slash = path_.find_last_of(L"/\\");
  const std::size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  const auto dot = path_.rfind(L'.');
  if (dot == std::wstring::npos || dot < start) return path_.substr(start);
  return path_.substr(start, dot - start);
}

std::wstring get_module_dir(const void* address) {
  if (!address) return os::ProgramDir();
  return PathString(os::ModulePath(address)).ParentDirectory().value();
}

FileHandle::~FileHandle() { Close(); }

// Only the two low bits of `flags` choose the mode, and 0 there fails. O_CLOEXEC keeps the
// descriptor out of started programs, and 0644 applies only when a file is created.
bool FileHandle::Open(const std::wstring& path, int flags) {
  Close();
  if (path.empty()) return false;
  int mode = 0;
  switch (flags & kReadWrite) {
    case kRead:
      mode = O_RDONLY;
      break;
    case kWrite:
      mode = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case kReadWrite:
      mode = O_RDWR | O_CREAT;
      break;
    default:
      return false;
  }
  fd_ = ::open(Native(path).c_str(), mode | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

// Loops because read may return fewer bytes than asked. It stops at end of file or on an error, so
// a result below `count` means one of these.
uint32_t FileHandle::Read(void* buffer, uint32_t count) {
  if (fd_ < 0 || count == 0) return 0;
  uint32_t total = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (total < count) {
    const ssize_t got = ::read(fd_, bytes + total, count - total);
    if (got <= 0) break;
    total += static_cast<uint32_t>(got);
  }
  return total;
}

int64_t FileHandle::Seek(int64_t distance, SeekMethod method) {
  if (fd_ < 0) return 0;
  const int whence = method == kBegin ? SEEK_SET : method == kCurrent ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(fd_, distance, whence);
  return position < 0 ? 0 : position;
}

void FileHandle::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

RegistryValue::RegistryValue(os::RegistryRoot root, std::wstring keyPath, std::wstring name)
    : root_(root), keyPath_(std::move(keyPath)), name_(std::move(name)) {}

std::wstring RegistryValue::Read() const {
  std::wstring data;
  if (!os::RegistryReadString(root_, keyPath_, name_, &data)) return {};
  return data;
}

void RegistryValue::Write(const std::wstring& text) const {
  os::RegistryWriteString(root_, keyPath_, name_, text);
}

// Walks breadth-first from the trimmed `folder`, so a folder's matches come before its subfolders'
// matches. The pattern is tested on subfolder names too, so with `recursive` a subfolder whose
// name does not match is never entered. A folder that cannot be opened is skipped.
std::vector<std::wstring> find_files(const std::wstring& folder, const std::wstring& pattern,
                                     bool recursive, bool withFolders) {
  std::vector<std::wstring> result;
  if (folder.empty()) return result;
  const std::string nativePattern = Native(pattern);
  std::deque<std::wstring> queue{PathString::WithoutTrailingSeparators(folder).value()};
  while (!queue.empty()) {
    const std::wstring current = queue.front();
    queue.pop_front();
    DIR* dir = ::opendir(Native(current).c_str());
    if (!dir) continue;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (::fnmatch(nativePattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::wstring full = current + L"/" + base::UTF8ToWide(name);
      struct stat info {};
      // stat follows symbolic links, and an entry that is gone since readdir is skipped.
      if (::stat(Native(full).c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        if (recursive) queue.push_back(full);
        if (withFolders) result.push_back(full);
      } else if (S_ISREG(info.st_mode)) {
        result.push_back(full);
      }
    }
  }
  return result;
}

// Checks each prefix that ends before a "/" after the root, then the whole target, so "/a/b/c"
// checks "/a", "/a/b" and "/a/b/c" in turn. A prefix that exists as anything but a folder fails. A
// path made only of separators trims to empty and succeeds without making anything.
bool create_directory_tree(const wchar_t* path, bool notLast, unsigned mode) {
  if (!path || path[0] != L'/') return false;
  std::wstring target = PathString::WithoutTrailingSeparators(path).value();
  if (notLast) target = PathString(target).ParentDirectory().value();
  std::size_t pos = 0;
  while (pos != std::wstring::npos) {
    pos = target.find(L'/', pos + 1);
    const std::string prefix = Native(target.substr(0, pos));
    if (prefix.empty()) continue;
    struct stat info {};
    if (::stat(prefix.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return false;
      continue;
    }
    // EEXIST counts as success because the folder may appear between stat and mkdir.
    if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return true;
}
