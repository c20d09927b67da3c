// Waits for a look at a user's file made off the UI thread (ZLUtils/
// OffThreadRead.h) while the UI loop keeps turning.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "ZLMain/IMainOperation.h"
#include "ZLUtils/OffThreadRead.h"
#include "platform/fundo/run_loop.h"

namespace off_thread_read {

// An answer shared by the wait and the thread that reads.
template <typename T>
struct Answer {
  std::mutex lock;
  std::optional<T> value;  // empty until the read ends
};

}  // namespace off_thread_read

// What `read` returns, read on a thread of its own while this thread's loop
// keeps turning (the window paints and answers). When quitting ends the wait
// first, the answer is dropped and this returns nothing. The wait counts as
// a modal frame of `op`: pages closed meanwhile outlive it, so the caller
// checks whether its page closed before it goes on. `stop`, when given,
// holds a closure that ends the wait without the answer (a page that closes
// meanwhile runs it); it may run from any thread, also after the wait.
template <typename T>
std::optional<T> ReadWhileLooping(const char* threadName, std::function<T()> read,
                                  IMainOperation* op, base::Closure* stop = nullptr) {
  const auto answer = std::make_shared<off_thread_read::Answer<T>>();
  base::RunLoop wait;
  if (stop) *stop = wait.QuitClosure();
  const bool started =
      off_thread_read::RunDetached(threadName, [read, answer, quit = wait.QuitClosure()] {
        T value = read();
        {
          const std::lock_guard hold(answer->lock);
          answer->value = std::move(value);
        }
        quit.Run();
      });
  if (!started) return read();
  {
    const ScopedNestedLoop nested(op);
    wait.Run();
  }
  const std::lock_guard hold(answer->lock);
  return std::move(answer->value);
}
