// Shared fixtures: temporary user folders and small file helpers.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zl::test {

// A fresh folder under the system temporary folder, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points HOME and the XDG folders (data, config, cache, runtime) at a new
// temporary tree for its lifetime, then restores the old values.
class ScopedUserEnvironment {
 public:
  ScopedUserEnvironment();
  ~ScopedUserEnvironment();
  ScopedUserEnvironment(const ScopedUserEnvironment&) = delete;
  ScopedUserEnvironment& operator=(const ScopedUserEnvironment&) = delete;

  const std::filesystem::path& home() const { return root_.path(); }
  std::filesystem::path data_home() const { return root_.path() / ".local/share"; }
  std::filesystem::path config_home() const { return root_.path() / ".config"; }
  std::filesystem::path runtime_dir() const { return root_.path() / "run"; }

 private:
  TempDir root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Sets (or with nullopt unsets) an environment variable for its lifetime.
class ScopedEnvVar {
 public:
  ScopedEnvVar(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = getenv(name_.c_str())) saved_ = old;
    if (value)
      setenv(name_.c_str(), value->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ~ScopedEnvVar() {
    if (saved_)
      setenv(name_.c_str(), saved_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ScopedEnvVar(const ScopedEnvVar&) = delete;
  ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

void WriteTextFile(const std::filesystem::path& path, const std::string& content);
std::string ReadTextFile(const std::filesystem::path& path);

// The staged program tree of this build (bin, data, skin).
std::filesystem::path StageDir();

// Makes `folder` (a link to a skin group or absent) a folder of links to the
// files of the staged skin group `group`, without the file `leftOut`: the
// page of that skin cannot be made.
void LinkSkinGroupWithout(const std::filesystem::path& folder, const std::string& group,
                          const std::string& leftOut);

// True when this process has a library mapped whose file name starts with
// `prefix` ("libcurl.so").
bool LibraryMapped(std::string_view prefix);

}  // namespace zl::test
