// Two long-lived task threads shared by every module: the host's UI thread
// (id 0, adopted) and one IO thread (id 1).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/fundo/callback.h"
#include "platform/fundo/location.h"

namespace base {
class Thread;
}

enum MainThreadId { kMainThreadUI = 0, kMainThreadIO = 1 };

class IMainThread {
 public:
  virtual ~IMainThread() = default;
  virtual void Start() = 0;
  // Runs `task` on that thread's loop. An unknown id drops it; a thread that
  // failed to start refuses it, with a log line.
  virtual void PostTask(int threadId, const base::Location& from, const base::Closure& task) = 0;
  // Lets the started threads finish what was posted to them and stops them;
  // later tasks for them are refused.
  virtual void Stop() = 0;
};

// The service the main plug-in creates, starts and owns.
std::unique_ptr<IMainThread> CreateMainThread();

// Starts a thread of the service (base::Thread::Start by default); tests pass
// one that fails.
using MainThreadStarter = std::function<bool(base::Thread&)>;
std::unique_ptr<IMainThread> CreateMainThread(MainThreadStarter starter);
