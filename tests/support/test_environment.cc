/*
 * Builds the temporary folders and environment that the test fixtures rest on. TempDir makes a
 * unique folder and later removes it. ScopedUserEnvironment lays out a home tree inside one and
 * points HOME and the XDG variables at it until it is destroyed. The free functions write and read
 * files, build a skin folder with one file left out, and tell whether a library is mapped.
 * ScopedUserEnvironment saves the old values before changing anything, so its destructor can put
 * each one back.
 */
#include "tests/support/test_environment.h"

#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zl::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "zltest-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in the buffer itself, which is why path_ is taken from
  // pattern afterwards; failure throws, so a constructed TempDir names a folder that was made.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

namespace {
const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                  "XDG_RUNTIME_DIR"};
}

ScopedUserEnvironment::ScopedUserEnvironment() {
  for (const char* name : kVariables) {
    const char* value = getenv(name);
    // nullopt marks a variable that was unset, so the destructor unsets it instead of setting it
    // to an empty string.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  const fs::path home = root_.path();
  fs::create_directories(data_home());
  fs::create_directories(config_home());
  fs::create_directories(home / ".cache");
  fs::create_directories(runtime_dir());
  // The runtime folder is restricted to its owner, as the XDG base directory rules require.
  chmod(runtime_dir().c_str(), 0700);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", data_home().c_str(), 1);
  setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime_dir().c_str(), 1);
}

ScopedUserEnvironment::~ScopedUserEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

void WriteTextFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  // trunc replaces an existing file; the parent folders were made just above.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // This is checked after writing, so both a failed open and a failed write throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadTextFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A missing file inserts nothing, so the result is an empty string rather than an error.
  text << in.rdbuf();
  return text.str();
}

fs::path StageDir() { return ZL_STAGE_DIR; }

void LinkSkinGroupWithout(const fs::path& folder, const std::string& group,
                          const std::string& leftOut) {
  // fs::remove drops a link without touching its target, and does nothing when the path is absent.
  fs::remove(folder);
  fs::create_directories(folder);
  // Each staged file of the group becomes a link of the same name in folder, except leftOut.
  for (const auto& entry : fs::directory_iterator(StageDir() / "skin" / group))
    if (entry.path().filename() != leftOut)
      fs::create_symlink(entry.path(), folder / entry.path().filename());
}

bool LibraryMapped(std::string_view prefix) {
  // The lambda captures nothing, so it converts to the plain function pointer that dl_iterate_phdr
  // takes; the prefix comes in through data.
  auto visit = [](dl_phdr_info* info, size_t, void* data) {
    const std::string name =
        std::filesystem::path(info->dlpi_name ? info->dlpi_name : "").filename().string();
    return name.starts_with(*static_cast<std::string_view*>(data)) ? 1 : 0;
  };
  // dl_iterate_phdr stops at the first callback that answers nonzero and returns that value, so
  // any match gives true.
  return dl_iterate_phdr(visit, &prefix) != 0;
}

}  // namespace zl::test
