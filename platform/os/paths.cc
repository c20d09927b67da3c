/*
 * Resolves per-user and program folders on Linux from XDG variables, $HOME or the password
 * database, and /proc/self/exe, and returns them as wide strings converted from UTF-8. Environment
 * values count only when absolute. Values from the environment and the password database lose
 * trailing slashes, so "/home/a/" becomes "/home/a" while "/" stays "/". A static struct guarded
 * by a mutex lets tests replace the program folder and the parent of the fallback runtime folder;
 * readers hold the lock only while copying the override out. Folders meant for private data are
 * created 0700 and checked for type and owner.
 */
#include "platform/os/paths.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <link.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fundo/strings.h"
#include "platform/os/internal/file_util.h"

namespace os {
namespace {

constexpr wchar_t kProductFolder[] = L"IKAVO Video";

struct TestingOverrides {
  std::mutex mutex;
  std::wstring program_dir;
  std::wstring runtime_parent;
};

TestingOverrides& Overrides() {
  // Built on first use, so the mutex exists whenever a setter or reader first touches it.
  static TestingOverrides overrides;
  return overrides;
}

// The loop keeps at least one character, so "///" becomes "/" rather than an empty string.
std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string AbsoluteEnv(const char* name) {
  const char* value = getenv(name);
  if (!value || value[0] != '/') return {};
  return StripTrailingSlashes(value);
}

std::string HomeDir() {
  if (const char* home = getenv("HOME"); home && home[0] == '/') return StripTrailingSlashes(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when there is no fixed limit; a 16384-byte buffer is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry;
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir && result->pw_dir[0] == '/') {
    return StripTrailingSlashes(result->pw_dir);
  }
  // With neither an absolute $HOME nor a password entry, the root is used, and InHome avoids a
  // double slash: "/" and "Videos" give "/Videos".
  return "/";
}

std::string InHome(const char* relative) {
  const std::string home = HomeDir();
  return (home == "/" ? home : home + '/') + relative;
}

std::string XdgDir(const char* variable, const char* home_relative) {
  const std::string dir = AbsoluteEnv(variable);
  return dir.empty() ? InHome(home_relative) : dir;
}

// Opens (creating if needed) a folder that must be a real folder of this user,
// and makes it 0700. Empty when anything about it is off.
std::string PrivateRuntimeFolder(const std::string& path) {
  // EEXIST lets an existing folder through to the checks below, which decide whether it can be
  // used.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  const internal::ScopedFd fd(
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return {};
  struct stat info;
  if (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    return {};
  }
  // Only permission bits are compared, so a 0755 folder of this user is tightened to 0700; if
  // fchmod fails, the folder is not used.
  if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) return {};
  return path;
}

std::string ReadSelfExe() {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    // readlink neither terminates the result nor reports truncation, so a result that fills the
    // buffer may be cut short; the buffer doubles and the read repeats until the target fits.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string CanonicalPath(const char* path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path, nullptr), &free);
  // When realpath fails, the path is returned unchanged.
  return resolved ? std::string(resolved.get()) : std::string(path);
}

}  // namespace

std::wstring UserDataDir() { return base::UTF8ToWide(XdgDir("XDG_DATA_HOME", ".local/share")); }

std::wstring UserConfigDir() { return base::UTF8ToWide(XdgDir("XDG_CONFIG_HOME", ".config")); }

std::wstring UserRuntimeDir() {
  const std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return base::UTF8ToWide(runtime);
  std::string parent = "/tmp";
  {
    TestingOverrides& overrides = Overrides();
    const std::lock_guard lock(overrides.mutex);
    if (!overrides.runtime_parent.empty()) parent = base::WideToUTF8(overrides.runtime_parent);
  }
  return base::UTF8ToWide(
      PrivateRuntimeFolder(parent + "/ikavo-" + std::to_string(static_cast<unsigned>(::getuid()))));
}

std::wstring UserVideosDir() {
  if (const char* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS); videos && videos[0]) {
    return base::UTF8ToWide(StripTrailingSlashes(videos));
  }
  return base::UTF8ToWide(InHome("Videos"));
}

std::wstring ProductConfigDir() {
  const std::wstring dir = UserConfigDir() + L"/" + kProductFolder;
  return CreatePrivateDirectory(dir) ? dir : std::wstring();
}

std::wstring ProgramPath() { return base::UTF8ToWide(ReadSelfExe()); }

std::wstring ProgramDir() {
  {
    TestingOverrides& overrides = Overrides();
    const std::lock_guard lock(overrides.mutex);
    // The override is returned exactly as given, without stripping trailing slashes.
    if (!overrides.program_dir.empty()) return overrides.program_dir;
  }
  const std::string program = ReadSelfExe();
  if (program.empty()) return {};
  return base::UTF8ToWide(internal::DirName(program));
}

void SetProgramDirForTesting(const std::wstring& dir) {
  TestingOverrides& overrides = Overrides();
  const std::lock_guard lock(overrides.mutex);
  overrides.program_dir = dir;
}

void SetRuntimeDirParentForTesting(const std::wstring& dir) {
  TestingOverrides& overrides = Overrides();
  const std::lock_guard lock(overrides.mutex);
  overrides.runtime_parent = dir;
}

std::wstring ModulePath(const void* address_in_module) {
  if (!address_in_module) return ProgramPath();
  Dl_info info;
  link_map* map = nullptr;
  if (dladdr1(address_in_module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      !map) {
    return {};
  }
  // The main program's link map has an empty name (dladdr then reports argv[0]).
  if (!map->l_name || map->l_name[0] == '\0') return ProgramPath();
  return base::UTF8ToWide(CanonicalPath(map->l_name));
}

bool CreatePrivateDirectory(const std::wstring& path) {
  const std::string dir = StripTrailingSlashes(base::WideToUTF8(path));
  if (dir.empty() || dir == "/") return false;
  // Missing levels above are made private too ("IKAVO Video" above "Zelvio").
  for (std::size_t slash = dir.find('/', 1); slash != std::string::npos;
       slash = dir.find('/', slash + 1)) {
    // Each prefix that ends before a slash is tried in turn: for "/home/a/.config/IKAVO
    // Video/Zelvio" that is "/home", then "/home/a", and so on. Any error other than EEXIST stops
    // the loop, and the final mkdir reports the outcome.
    if (::mkdir(dir.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) break;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info;
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  // An existing folder of this user is tightened; another user's is left alone.
  if (info.st_uid != ::getuid() || (info.st_mode & 07777) == 0700) return true;
  return ::chmod(dir.c_str(), 0700) == 0;
}

}  // namespace os
