// Small file helpers. Paths are UTF-8 (or wide, converted to UTF-8).
#pragma once

#include <string>

namespace base {

// Reads the whole file (also /proc files, whose size reads as 0). `out` may be
// null to test readability only. False when the file cannot be opened or read.
bool ReadFileToString(const std::string& path, std::string* out);
bool ReadFileToString(const std::wstring& path, std::string* out);
bool PathExists(const std::string& path);
bool PathExists(const std::wstring& path);
bool DirectoryExists(const std::string& path);
bool DirectoryExists(const std::wstring& path);

}  // namespace base
