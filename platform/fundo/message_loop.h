// The per-thread task loop.
//
// A MessageLoop belongs to the thread that made it; MessageLoop::current()
// finds it. Tasks are posted from any thread through task_runner(). Ready
// tasks run in posting order; delayed tasks run once due, in due-time order,
// equal times in posting order (a ready task counts as due when posted).
//
// A plain MessageLoop (what base::Thread makes) waits on its own queue. The
// MessageLoopForUI runs inside GLib's default main context instead, so GLib
// sources (timers, I/O watches, a toolkit's events) and tasks share the main
// thread; it needs no display.
//
// Destroying the loop destroys the tasks still queued without running them;
// posting afterwards fails and drops the task.
#pragma once

#include <memory>

#include "platform/fundo/callback.h"
#include "platform/fundo/location.h"
#include "platform/fundo/run_loop.h"
#include "platform/fundo/single_thread_task_runner.h"
#include "platform/fundo/time.h"

namespace base {

namespace internal {
class MessageLoopCore;
}  // namespace internal

class MessageLoop {
 public:
  enum Type { TYPE_DEFAULT, TYPE_UI };

  explicit MessageLoop(Type type = TYPE_DEFAULT);
  virtual ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // The calling thread's loop, or null.
  static MessageLoop* current();

  Type type() const { return type_; }
  const std::shared_ptr<SingleThreadTaskRunner>& task_runner() const { return task_runner_; }

  bool PostTask(const Location& from_here, Closure task);
  bool PostDelayedTask(const Location& from_here, Closure task, TimeDelta delay);

  // Runs until quit; same as RunLoop().Run().
  void Run();
  // Runs the ready tasks (and the ready tasks they post), then returns.
  void RunUntilIdle();
  // These act on the innermost running RunLoop; call them on the loop's thread.
  void QuitWhenIdle();
  void QuitNow();
  void Quit() { QuitWhenIdle(); }
  // Ends every running RunLoop, innermost first, each once it is idle; a
  // RunLoop started before the outermost one has returned also ends once
  // idle. Call it on the loop's thread.
  void QuitAllWhenIdle();
  // A closure that quits, when idle, the loop of the thread that runs it.
  static Closure QuitWhenIdleClosure();
  static Closure QuitClosure() { return QuitWhenIdleClosure(); }

  // True while a RunLoop runs this loop (at any depth).
  bool is_running() const;

 private:
  friend class RunLoop;

  const Type type_;
  const std::unique_ptr<internal::MessageLoopCore> core_;
  const std::shared_ptr<SingleThreadTaskRunner> task_runner_;
};

// The main thread's loop, on GLib's default main context. Make one per process,
// on the main thread.
class MessageLoopForUI : public MessageLoop {
 public:
  MessageLoopForUI();
  ~MessageLoopForUI() override;

  // The calling thread's loop when it is a UI loop, else null.
  static MessageLoopForUI* current();

  // Posts `task` once the main context has nothing more urgent to do: after
  // the ready tasks, the input and the toolkit's redraws. For work that a
  // start-up can leave until its windows have painted.
  void PostIdleTask(const Location& from_here, Closure task);
};

}  // namespace base
