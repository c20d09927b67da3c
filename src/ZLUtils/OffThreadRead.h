// Looks at a user's file (a video, a picture, a path handed over) off the UI
// thread: the file may lie on a slow disk or a dead network mount, where a
// stat, open or read hangs. Each look runs on a detached thread of its own
// that holds nothing of the client but its share of the answer, so a look
// that never ends is left behind and an exit never waits for it.
#pragma once

#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/fundo/callback.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/platform_thread.h"
#include "platform/fundo/single_thread_task_runner.h"

namespace off_thread_read {

// Runs `work` on a detached thread named `threadName`; false when no thread
// could be made (nothing ran).
inline bool RunDetached(const char* threadName, std::function<void()> work) {
  try {
    std::thread([threadName, work = std::move(work)] {
      base::PlatformThread::SetName(threadName);
      work();
    }).detach();
    return true;
  } catch (const std::system_error& error) {
    LOG(ERROR) << "no thread for " << threadName << " (" << error.what() << ")";
    return false;
  }
}

}  // namespace off_thread_read

// Runs `read` on a thread of its own and posts its result to `reply` on
// `runner`; the reply is dropped when that loop is gone. Without a thread
// the read is not made: `fallback` is the answer.
template <typename T>
void ReadDetached(const char* threadName, std::function<T()> read, T fallback,
                  const std::shared_ptr<base::SingleThreadTaskRunner>& runner,
                  base::Callback<void(T)> reply) {
  auto deliver = [runner, reply](T result) {
    runner->PostTask(FROM_HERE,
                     base::Closure([reply, result = std::move(result)] { reply.Run(result); }));
  };
  if (!off_thread_read::RunDetached(threadName,
                                    [read = std::move(read), deliver] { deliver(read()); }))
    deliver(std::move(fallback));
}
