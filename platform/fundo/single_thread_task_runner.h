// Posts tasks to one thread. Held by std::shared_ptr; may outlive the loop it
// feeds, after which posting fails.
#pragma once

#include "platform/fundo/callback.h"
#include "platform/fundo/location.h"
#include "platform/fundo/time.h"

namespace base {

class SingleThreadTaskRunner {
 public:
  virtual ~SingleThreadTaskRunner() = default;

  // Safe from any thread. False when the task cannot run any more (its loop is
  // gone or going); the task is then destroyed without running.
  virtual bool PostDelayedTask(const Location& from_here, Closure task, TimeDelta delay) = 0;
  virtual bool BelongsToCurrentThread() const = 0;

  bool PostTask(const Location& from_here, Closure task) {
    return PostDelayedTask(from_here, std::move(task), TimeDelta());
  }
  bool RunsTasksOnCurrentThread() const { return BelongsToCurrentThread(); }

  // Runs `task` here, then `reply` on the calling thread's loop (which must
  // exist). If either loop has gone, what remains is dropped unrun.
  bool PostTaskAndReply(const Location& from_here, Closure task, Closure reply);
};

}  // namespace base
