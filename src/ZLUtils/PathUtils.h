// Path, file, folder, library and registry-string helpers. Paths are wide
// strings; "/" separates folders (a "\" is read as a separator too).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/dll_module.h"
#include "platform/os/registry.h"

class PathString {
 public:
  PathString() = default;
  explicit PathString(std::wstring path) : path_(std::move(path)) {}
  // A path with its trailing separators removed.
  static PathString WithoutTrailingSeparators(std::wstring path);

  const std::wstring& value() const { return path_; }
  bool empty() const { return path_.empty(); }

  // Drops the last component and the separators before it. "/a/b" gives
  // "/a", "/file" gives "/", "file.txt" gives the empty path.
  PathString& ParentDirectory();
  // Appends a relative path, resolving leading "." and ".." segments only.
  PathString& Append(const std::wstring& relative);
  PathString& RemoveTrailingSeparators();
  // Name without folder and without its last extension.
  std::wstring FileTitle() const;

 private:
  std::wstring path_;
};

// The folder of the module that holds `address` (a function or object of that
// module), without trailing separator; null means the program itself.
std::wstring get_module_dir(const void* address);

// One open file; closed by the destructor.
class FileHandle {
 public:
  enum Flags { kRead = 1, kWrite = 2, kReadWrite = 3 };
  enum SeekMethod { kBegin = 0, kCurrent = 1, kEnd = 2 };

  FileHandle() = default;
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // kRead opens an existing file; kWrite creates or truncates; kReadWrite opens
  // or creates.
  bool Open(const std::wstring& path, int flags);
  uint32_t Read(void* buffer, uint32_t count);
  int64_t Seek(int64_t distance, SeekMethod method);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

using DllModule = os::DllModule;

class RegistryValue {
 public:
  RegistryValue(os::RegistryRoot root, std::wstring keyPath, std::wstring name);
  // The string value, or empty text when it is missing or not a string.
  std::wstring Read() const;
  void Write(const std::wstring& text) const;

 private:
  os::RegistryRoot root_;
  std::wstring keyPath_;
  std::wstring name_;
};

class RegistryKey {
 public:
  RegistryKey(os::RegistryRoot root, std::wstring keyPath)
      : root_(root), keyPath_(std::move(keyPath)) {}
  RegistryValue operator[](const std::wstring& name) const {
    return RegistryValue(root_, keyPath_, name);
  }

 private:
  os::RegistryRoot root_;
  std::wstring keyPath_;
};

// Files of `folder` whose names match the shell pattern (case-insensitive), as
// full paths, sorted by name within each folder. With `recursive`, subfolders
// whose names match are searched too; with `withFolders` they are listed.
std::vector<std::wstring> find_files(const std::wstring& folder, const std::wstring& pattern,
                                     bool recursive, bool withFolders);

// Creates every missing folder of an absolute path (mode `mode`); with
// `notLast` the last component names a file and is left alone.
bool create_directory_tree(const wchar_t* path, bool notLast, unsigned mode = 0700);
