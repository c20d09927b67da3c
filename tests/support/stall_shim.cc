// A preloaded library that makes every look at one file hang, as on a dead
// network mount: stat, statx, access and open of that path (given exactly)
// wait until the file "release" appears in the control folder (or, in the
// process itself, until zl_stall_release is called). Each call
// that waits keeps a file "waiting-<pid>-<tid>-<n>" in the control folder
// while it waits. Any other path goes straight to the C library.
//
// The path and the folder come from ZL_STALL_PATH and ZL_STALL_DIR at load,
// or later from zl_stall_configure (a test process finds it with dlsym).
// LD_PRELOAD is cleared at load, so the programs this one starts run
// without the library.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

struct Config {
  char path[4096];
  char dir[1024];
  std::atomic<bool> released{false};  // by zl_stall_release
};

// Configs are never freed (looks may still wait on an earlier one), nor
// taken from the heap, which a leak checker would report.
Config slots[8];
std::atomic<unsigned> slotsUsed{0};
std::atomic<Config*> config{nullptr};
std::atomic<unsigned> sequence{0};

void Configure(const char* path, const char* dir) {
  const unsigned slot = slotsUsed.fetch_add(1);
  if (slot >= sizeof slots / sizeof slots[0]) return;
  Config& next = slots[slot];
  snprintf(next.path, sizeof next.path, "%s", path);
  snprintf(next.dir, sizeof next.dir, "%s", dir);
  config.store(&next);
}

bool Released(const Config* current) {
  if (current->released) return true;
  char release[sizeof current->dir + 16];
  snprintf(release, sizeof release, "%s/release", current->dir);
  return syscall(SYS_faccessat, AT_FDCWD, release, F_OK, 0) == 0;
}

// Waits while `path` is the stalled file and no release has come.
void WaitIfStalled(const char* path) {
  const Config* current = config.load();
  if (!current || !path || strcmp(path, current->path) != 0) return;
  char marker[sizeof current->dir + 64];
  snprintf(marker, sizeof marker, "%s/waiting-%ld-%ld-%u", current->dir,
           static_cast<long>(getpid()), static_cast<long>(syscall(SYS_gettid)),
           sequence.fetch_add(1));
  const long fd = syscall(SYS_openat, AT_FDCWD, marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) syscall(SYS_close, fd);
  const timespec step{0, 20 * 1000 * 1000};
  while (!Released(current)) nanosleep(&step, nullptr);
  syscall(SYS_unlinkat, AT_FDCWD, marker, 0);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The mode argument of open, present with O_CREAT or O_TMPFILE.
mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

__attribute__((constructor)) void Load() {
  const char* path = getenv("ZL_STALL_PATH");
  const char* dir = getenv("ZL_STALL_DIR");
  if (path && *path && dir && *dir) Configure(path, dir);
  unsetenv("LD_PRELOAD");
}

}  // namespace

extern "C" {

// Each forwards to the next definition of its name once the path may go on.
#define ZL_EXPORT __attribute__((visibility("default")))

// Stalls `path` from now on, with `dir` as the control folder.
ZL_EXPORT void zl_stall_configure(const char* path, const char* dir) { Configure(path, dir); }

// Every look of this process goes on, now and later.
ZL_EXPORT void zl_stall_release() {
  if (Config* current = config.exchange(nullptr)) current->released = true;
}

ZL_EXPORT int stat(const char* p, struct stat* s) noexcept {
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::stat)>("stat");
  return next(p, s);
}
ZL_EXPORT int stat64(const char* p, struct stat64* s) noexcept {
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::stat64)>("stat64");
  return next(p, s);
}
ZL_EXPORT int lstat(const char* p, struct stat* s) noexcept {
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::lstat)>("lstat");
  return next(p, s);
}
ZL_EXPORT int lstat64(const char* p, struct stat64* s) noexcept {
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::lstat64)>("lstat64");
  return next(p, s);
}
ZL_EXPORT int fstatat(int d, const char* p, struct stat* s, int f) noexcept {
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::fstatat)>("fstatat");
  return next(d, p, s, f);
}
ZL_EXPORT int fstatat64(int d, const char* p, struct stat64* s, int f) noexcept {
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::fstatat64)>("fstatat64");
  return next(d, p, s, f);
}
ZL_EXPORT int statx(int d, const char* p, int f, unsigned m, struct statx* s) noexcept {
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::statx)>("statx");
  return next(d, p, f, m, s);
}
ZL_EXPORT int access(const char* p, int m) noexcept {
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::access)>("access");
  return next(p, m);
}
ZL_EXPORT int faccessat(int d, const char* p, int m, int f) noexcept {
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::faccessat)>("faccessat");
  return next(d, p, m, f);
}
ZL_EXPORT FILE* fopen(const char* p, const char* m) {
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::fopen)>("fopen");
  return next(p, m);
}
ZL_EXPORT FILE* fopen64(const char* p, const char* m) {
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::fopen64)>("fopen64");
  return next(p, m);
}
ZL_EXPORT int open(const char* p, int f, ...) {
  va_list args;
  va_start(args, f);
  const mode_t mode = ModeOf(f, args);
  va_end(args);
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::open)>("open");
  return next(p, f, mode);
}
ZL_EXPORT int open64(const char* p, int f, ...) {
  va_list args;
  va_start(args, f);
  const mode_t mode = ModeOf(f, args);
  va_end(args);
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::open64)>("open64");
  return next(p, f, mode);
}
ZL_EXPORT int openat(int d, const char* p, int f, ...) {
  va_list args;
  va_start(args, f);
  const mode_t mode = ModeOf(f, args);
  va_end(args);
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::openat)>("openat");
  return next(d, p, f, mode);
}
ZL_EXPORT int openat64(int d, const char* p, int f, ...) {
  va_list args;
  va_start(args, f);
  const mode_t mode = ModeOf(f, args);
  va_end(args);
  WaitIfStalled(p);
  static const auto next = Next<decltype(&::openat64)>("openat64");
  return next(d, p, f, mode);
}

}  // extern "C"
