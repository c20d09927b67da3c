// The library thread: one base::Thread whose loop drives the multi handle of
// every asynchronous client and delivers what ends.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fundo/single_thread_task_runner.h"
#include "platform/fundo/thread.h"
#include "platform/netvane/internal/driver.h"
#include "platform/netvane/internal/task_impl.h"

namespace nvane::internal {

class Engine {
 public:
  // The one engine of the process (never destroyed).
  static Engine& Get();

  bool Start();
  // Ends every transfer without delivering it, then stops the thread.
  void Stop();

  // False when the engine does not run; the caller keeps the task then.
  bool Submit(TaskImpl* task);
  // Takes a running task's transfer out without delivering it; returns once
  // done. For a task being destroyed.
  void Detach(TaskImpl* task);
  // Ends the client's transfers and deletes their tasks; returns once done.
  void StopClient(const std::shared_ptr<ClientCore>& core);
  // Lets the library thread see a cancel at once.
  void Wakeup();

  void SetCaFile(const std::string& path);
  std::string GetCaFile() const;

 private:
  Engine();

  std::shared_ptr<base::SingleThreadTaskRunner> Runner() const;
  bool OnLibraryThread() const;
  // Runs `work` on the library thread and waits for it (inline when called there).
  void RunAndWait(const std::function<void()>& work);

  // Library thread only.
  // Loads and sets up libcurl (once), then adds the transfers that waited.
  void SetUp();
  // Hands the request to libcurl and starts it; before SetUp, it waits.
  void Add(std::unique_ptr<Transfer> transfer);
  // Takes out the transfers that match, running or waiting.
  std::vector<std::unique_ptr<Transfer>> RemoveIf(
      const std::function<bool(const Transfer&)>& match);
  void SchedulePump();
  void Pump();
  void ReportProgress();
  void Complete(std::unique_ptr<Transfer> transfer, int error);
  void Deliver(TaskImpl* task);
  void DeleteTasks(std::vector<std::unique_ptr<Transfer>> transfers);

  mutable std::mutex mutex_;  // the thread, its runner, the CA file
  std::unique_ptr<base::Thread> thread_;
  std::shared_ptr<base::SingleThreadTaskRunner> runner_;
  std::string ca_file_;

  // Made by SetUp on the library thread and used there (Wakeup excepted,
  // under the lock); null before SetUp and after Stop.
  std::unique_ptr<Driver> driver_;
  std::vector<std::unique_ptr<Transfer>> waiting_;  // sent before SetUp
  bool pump_scheduled_ = false;
};

// Runs a task of the blocking client on the calling thread.
bool RunBlocking(TaskImpl* task, const std::string& ca_file);

}  // namespace nvane::internal
