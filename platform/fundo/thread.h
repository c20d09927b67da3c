// A thread running its own MessageLoop.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/fundo/callback.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/platform_thread.h"
#include "platform/fundo/single_thread_task_runner.h"

namespace base {

class WaitableEvent;

// Start() launches the thread and returns once its loop accepts tasks.
// Stop() lets the thread finish what is ready: every task posted before Stop
// (and the ready tasks those post) runs, delayed tasks that are not yet due are
// destroyed unrun; then the thread is joined. A stopped thread may be started
// again. The destructor stops.
//
// Subclasses may override Init() and CleanUp(), which run on the thread around
// its loop; such a subclass must call Stop() in its own destructor.
class Thread {
 public:
  explicit Thread(const std::string& name);
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // False when already started or the OS refused a thread.
  bool Start();
  // Never call it from the thread itself.
  void Stop();

  // True from Start() until the thread's loop has finished.
  bool IsRunning() const;
  // The thread's loop; null when not running. Use it only while the thread
  // runs; prefer task_runner(), which stays safe to post to (posting fails once
  // the loop is gone).
  MessageLoop* message_loop() const;
  // Null before Start() and after Stop().
  std::shared_ptr<SingleThreadTaskRunner> task_runner() const;
  const std::string& thread_name() const { return name_; }
  // The kernel id of the running thread; 0 when not started.
  PlatformThreadId GetThreadId() const;

 protected:
  virtual void Init() {}
  virtual void CleanUp() {}

 private:
  void ThreadMain(WaitableEvent* started);

  const std::string name_;
  std::thread thread_;
  mutable std::mutex mutex_;
  MessageLoop* message_loop_ = nullptr;
  std::shared_ptr<SingleThreadTaskRunner> task_runner_;
  Closure quit_when_idle_;
  PlatformThreadId thread_id_ = 0;
};

}  // namespace base
