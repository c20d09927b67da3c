// Calls about the current OS thread.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/fundo/time.h"

namespace base {

using PlatformThreadId = pid_t;

class PlatformThread {
 public:
  PlatformThread() = delete;

  // The kernel's thread id (gettid), as tools like top show it.
  static PlatformThreadId CurrentId();
  // Sleeps at least `duration`; a zero or negative one returns at once.
  static void Sleep(TimeDelta duration);
  static void YieldCurrentThread();
  // Names the thread for debuggers and `ps`; the kernel keeps 15 bytes.
  static void SetName(const std::string& name);
  // The name the kernel holds for the calling thread.
  static std::string GetName();
};

}  // namespace base
