/*
 * Thin wrappers over Linux thread calls: the kernel thread id, a sleep that resumes after signals,
 * yielding, and the thread name, cut to the kernel's 15-byte limit on a UTF-8 character boundary.
 */
#include "platform/fundo/platform_thread.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace base {
namespace {

constexpr std::size_t kMaxNameBytes = 15;

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string TruncateUTF8(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // Steps back while the first dropped byte is a continuation byte (10xxxxxx). For example, with
  // limit 15 and a 3-byte character starting at byte 14, 14 bytes are kept.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

PlatformThreadId PlatformThread::CurrentId() { return gettid(); }

void PlatformThread::Sleep(TimeDelta duration) {
  if (duration <= TimeDelta()) return;
  const int64_t us = duration.InMicroseconds();
  struct timespec remaining {};
  remaining.tv_sec = static_cast<time_t>(us / TimeDelta::kMicrosecondsPerSecond);
  remaining.tv_nsec = static_cast<long>(us % TimeDelta::kMicrosecondsPerSecond * 1000);
  // nanosleep writes the unslept time back into remaining, so a signal resumes the sleep instead
  // of cutting it short.
  while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
  }
}

void PlatformThread::YieldCurrentThread() { sched_yield(); }

void PlatformThread::SetName(const std::string& name) {
  pthread_setname_np(pthread_self(), TruncateUTF8(name, kMaxNameBytes).c_str());
}

std::string PlatformThread::GetName() {
  char name[kMaxNameBytes + 1] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) return std::string();
  return name;
}

}  // namespace base
