/*
 * Keeps one scratch folder per process. Setup creates it and an atexit handler removes it. Every
 * other function here builds its paths from the stored folder name, so Setup must run first.
 * Between inputs, ClearScratchFiles removes everything except the home and XDG folders, whose
 * contents carry over. SplitParts only works on the input text and touches no files.
 */
#include "tests/fuzz/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"

namespace zl::fuzz {
namespace {

namespace fs = std::filesystem;

// These are the folders that Setup points HOME and the XDG variables at. ClearScratchFiles keeps
// them so those variables still name existing folders.
constexpr const char* kKeptFolders[] = {"home", "config", "data", "runtime"};

// A function-local static, so it is built on first use. It stays empty until Setup succeeds.
std::string& Scratch() {
  static std::string folder;
  return folder;
}

void RemoveScratch() {
  std::error_code ignored;
  if (!Scratch().empty()) fs::remove_all(Scratch(), ignored);
}

}  // namespace

void Setup() {
  // A second call does nothing, so the folder and the environment are set up once per process.
  if (!Scratch().empty()) return;
  // Memory-backed when there is one: the writers sync every file they write.
  std::error_code error;
  const fs::path base = fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0
                            ? fs::path("/dev/shm")
                            : fs::temp_directory_path();
  // mkdtemp replaces the six X's in place, through data(), with a unique suffix and creates the
  // folder.
  std::string pattern = (base / "zl-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  Scratch() = pattern;
  // The exit handler is registered only after the folder exists, so it removes only the folder
  // made here.
  std::atexit(RemoveScratch);
  const std::pair<const char*, const char*> variables[] = {{"HOME", "home"},
                                                           {"XDG_CONFIG_HOME", "config"},
                                                           {"XDG_DATA_HOME", "data"},
                                                           {"XDG_RUNTIME_DIR", "runtime"}};
  for (const auto& [variable, folder] : variables) {
    const fs::path path = fs::path(pattern) / folder;
    fs::create_directories(path);
    // Owner-only permissions, the access the XDG base directory rules require of XDG_RUNTIME_DIR.
    fs::permissions(path, fs::perms::owner_all);
    setenv(variable, path.c_str(), 1);
  }
  // Only fatal messages are logged, so the code under test does not flood the fuzzer's output.
  logging::SetMinLogLevel(logging::LOG_FATAL);
}

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

const std::string& ScratchDir() { return Scratch(); }

std::string WriteScratchFile(const std::string& name, std::string_view data) {
  const fs::path path = fs::path(Scratch()) / name;
  fs::create_directories(path.parent_path());
  // Truncates any earlier file of that name, so each input fully replaces the last one. Write
  // errors are not reported.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return path.string();
}

std::wstring WideScratchPath(const std::string& name) {
  return base::UTF8ToWide(Scratch() + "/" + name);
}

void ClearScratchFiles() {
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(Scratch(), ignored)) {
    const std::string name = entry.path().filename().string();
    bool kept = false;
    for (const char* folder : kKeptFolders) kept = kept || name == folder;
    if (!kept) fs::remove_all(entry.path(), ignored);
  }
}

// Cuts at most count - 1 times, so the last part keeps any further NULs. resize then pads with
// empty parts, or drops the single pushed part when count is 0. For example, "a\0b\0c" with count
// 2 gives "a" and "b\0c"; with count 4 it gives "a", "b", "c" and "".
std::vector<std::string_view> SplitParts(std::string_view input, std::size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const std::size_t nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    parts.push_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  parts.push_back(input);
  parts.resize(count);
  return parts;
}

}  // namespace zl::fuzz
