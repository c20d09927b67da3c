// Runs the current thread's MessageLoop until told to stop; nestable.
#pragma once

#include <memory>

#include "platform/fundo/callback.h"

namespace base {

class MessageLoop;

namespace internal {
class RunLoopState;
}  // namespace internal

// Made on the thread whose loop it runs (that thread must have a MessageLoop).
// A RunLoop started inside a task runs a nested loop: tasks and, on the UI
// thread, GLib sources keep being served until that RunLoop quits; quitting
// it does not end the outer one.
class RunLoop {
 public:
  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Runs until Quit (or, after QuitWhenIdle, until no task is ready). Returns
  // at once when quit was asked for before.
  void Run();
  // Runs every task that is ready, including the ready tasks they post, then returns.
  void RunUntilIdle();
  bool running() const { return running_; }

  // Both may be called from any thread.
  void Quit();
  void QuitWhenIdle();
  // Callable from any thread, also after this RunLoop is gone.
  Closure QuitClosure();
  Closure QuitWhenIdleClosure();

 private:
  static std::shared_ptr<internal::RunLoopState> MakeState(MessageLoop* loop);

  MessageLoop* const loop_;
  const std::shared_ptr<internal::RunLoopState> state_;
  bool running_ = false;
};

}  // namespace base
