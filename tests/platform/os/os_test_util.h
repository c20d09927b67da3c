// Small helpers for the OS layer's tests.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/fundo/strings.h"
#include "tests/support/test_environment.h"
#include "tests/support/wide_path.h"

namespace os_test {

using ::Wide;

inline std::filesystem::path PathOf(const std::wstring& path) { return base::WideToUTF8(path); }

// Permission bits of a file or folder (symlinks not followed); -1 when missing.
inline int FileMode(const std::filesystem::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Sets (or with nullopt unsets) an environment variable for its lifetime.
using zl::test::ScopedEnvVar;

}  // namespace os_test
