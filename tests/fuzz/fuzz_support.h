// Shared pieces of the fuzz targets: a private scratch folder for the files a
// target writes its input into, with HOME and the XDG folders pointed into it,
// quiet logging, and the split of one input into several parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zl::fuzz {

// Makes the scratch folder (removed at exit), points HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME and XDG_RUNTIME_DIR into it and silences the log. Call from
// LLVMFuzzerInitialize.
void Setup();
// The scratch folder, without a trailing '/'.
const std::string& ScratchDir();
// Writes `data` to `name` (relative to the scratch folder; folders are made)
// and gives its full path.
std::string WriteScratchFile(const std::string& name, std::string_view data);
std::wstring WideScratchPath(const std::string& name);
// Removes what the last input left in the scratch folder, except the XDG folders.
void ClearScratchFiles();

// Aborts with `what` on stderr when `condition` fails: a broken property
// counts as a crash.
void Check(bool condition, const char* what);

// The input as text.
inline std::string_view AsText(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}
// The input cut at NUL bytes into exactly `count` parts (missing ones empty,
// the last one takes the rest, NULs included).
std::vector<std::string_view> SplitParts(std::string_view input, std::size_t count);

}  // namespace zl::fuzz
