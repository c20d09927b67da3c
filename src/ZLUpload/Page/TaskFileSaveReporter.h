// Tells the user when job records cannot be kept: watches the upload plug-in's
// JSON writes (SetJsonWriteObserver) for the task files under the
// application-data root and, once per cause until a task file is written
// again, shows a message box on the UI thread saying what was not kept and
// why. The writes run on the jobs' upload threads as well as on the UI thread.
//
// Made and deleted on the UI thread; deleting it stops the watch, and a
// message posted meanwhile is dropped.
#pragma once

#include <memory>
#include <string>

#include "platform/fundo/weak_ptr.h"

class TaskFileSaveReporter {
 public:
  explicit TaskFileSaveReporter(std::wstring appDataRoot);
  ~TaskFileSaveReporter();
  TaskFileSaveReporter(const TaskFileSaveReporter&) = delete;
  TaskFileSaveReporter& operator=(const TaskFileSaveReporter&) = delete;

 private:
  struct Watch;

  // UI thread: the message box for a write that failed with `error`.
  void Tell(int error);

  std::shared_ptr<Watch> watch_;
  base::WeakPtrFactory<TaskFileSaveReporter> weakFactory_{this};
};
