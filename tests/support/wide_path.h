// A path as the wide string the client's interfaces take.
#pragma once

#include <filesystem>
#include <string>

#include "platform/fundo/strings.h"

inline std::wstring Wide(const std::filesystem::path& path) {
  return base::UTF8ToWide(path.string());
}
