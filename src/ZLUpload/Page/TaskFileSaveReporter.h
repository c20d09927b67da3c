// Tells the user what became of the job records: watches the upload plug-in's
// JSON writes (SetJsonWriteObserver) for the task files under the
// application-data root and, once per cause until a task file is written
// again, shows a message box on the UI thread saying what was not kept and
// why; likewise for a record that could not be removed when its job
// completed; and once per sign-in, the records that did not become jobs. The
// writes run on the jobs' upload threads as well as on the UI thread.
//
// The boxes come one after the other, never two at once, each from a fresh
// turn of the UI loop. Made and deleted on the UI thread; deleting it stops
// the watch, and a box not yet shown is dropped.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/fundo/weak_ptr.h"

class TaskFileSaveReporter {
 public:
  explicit TaskFileSaveReporter(std::wstring appDataRoot);
  ~TaskFileSaveReporter();
  TaskFileSaveReporter(const TaskFileSaveReporter&) = delete;
  TaskFileSaveReporter& operator=(const TaskFileSaveReporter&) = delete;

  // UI thread. The task file of a completed job was removed (`error` 0) or
  // could not be (errno).
  void OnRecordRemoved(int error);
  // UI thread. Task files (by name) that could not be turned into jobs.
  void OnRecordsNotRestored(const std::vector<std::wstring>& names);

 private:
  struct Watch;

  // UI thread: `text` is shown after the boxes before it.
  void Tell(std::wstring text);
  void ShowNext();

  std::shared_ptr<Watch> watch_;
  std::deque<std::wstring> pending_;
  bool showing_ = false;
  base::WeakPtrFactory<TaskFileSaveReporter> weakFactory_{this};
};
