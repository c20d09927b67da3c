// The task runner of the calling thread's MessageLoop.
#pragma once

#include <memory>

#include "platform/fundo/single_thread_task_runner.h"

namespace base {

class ThreadTaskRunnerHandle {
 public:
  // Null when the calling thread has no MessageLoop.
  static std::shared_ptr<SingleThreadTaskRunner> Get();
  static bool IsSet();
};

}  // namespace base
