// Small file helpers. Paths are UTF-8 (or wide, converted to UTF-8).
#pragma once

#include <cstddef>
#include <string>

namespace base {

// What ReadRegularFile found at a path.
enum class FileReadResult {
  kOk,
  kMissing,     // nothing there
  kUnreadable,  // there, but it cannot be opened or read now (permissions, I/O)
  kNotRegular,  // a folder, FIFO, socket or device
  kTooLarge,    // a regular file over the cap
};

// Reads a whole regular file of at most `max_size` bytes, the one way to read
// a state file, cache or other file that outside hands may have replaced. It
// never blocks on what is at the path (a FIFO is opened non-blocking and
// refused), never reads a device, and checks the size before reading. `out` is
// set only on kOk.
FileReadResult ReadRegularFile(const std::string& path, std::size_t max_size, std::string* out);
FileReadResult ReadRegularFile(const std::wstring& path, std::size_t max_size, std::string* out);
// A folder, FIFO, device or oversized file: it will never read as the file
// expected there, so a caller treats it as damaged (sets it aside).
bool IsUnusableFile(FileReadResult result);

// Reads the whole file (also /proc files, whose size reads as 0). `out` may be
// null to test readability only. False when the file cannot be opened or read.
bool ReadFileToString(const std::string& path, std::string* out);
bool ReadFileToString(const std::wstring& path, std::string* out);
bool PathExists(const std::string& path);
bool PathExists(const std::wstring& path);
bool DirectoryExists(const std::string& path);
bool DirectoryExists(const std::wstring& path);

}  // namespace base
