/*
 * Runs the asynchronous clients' transfers on one library thread and the blocking client's on the
 * caller's thread. Submit copies a task's request into a Transfer and posts Add to the library
 * thread. Until SetUp has made the Driver, Add parks transfers in waiting_; after that it prepares
 * them and hands them to the Driver. Pump steps the Driver, completes what ended, reports progress
 * and reposts itself while transfers remain. Complete settles a transfer and sends its last
 * progress, then Deliver runs or posts the completion handler, which owns the task from then on.
 * Callbacks check the task's shared TaskLife and the client's stopped flag under callback_lock,
 * because the owner may delete the task at any time.
 */
#include "platform/netvane/internal/engine.h"

#include <cstdlib>
#include <utility>

#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/waitable_event.h"
#include "platform/netvane/internal/lazy_curl.h"

namespace nvane::internal {

namespace {

// Passed to each Transfer as its timeout: 60 s for tasks of asynchronous clients, 15 s for tasks
// run by RunBlocking.
constexpr int kAsyncTimeoutSeconds = 60;
constexpr int kBlockingTimeoutSeconds = 15;
// The longest the library thread sleeps in libcurl; bounds how late a stall
// is seen.
constexpr int kMaxWaitMs = 100;
// The longest a transfer waits for libcurl's set-up when the UI loop that
// started the library stays busy.
constexpr auto kMaxSetUpDelay = base::TimeDelta::FromMilliseconds(500);

// A completion posted to a caller's loop. When the loop is gone and the task
// is dropped unrun, or the client was stopped, the task is deleted here.
class PendingCompletion {
 public:
  // Holds the TaskLife and ClientCore itself, so Run and the destructor can still check them after
  // the task's owner or the client let go.
  explicit PendingCompletion(TaskImpl* task)
      : task_(task), life_(task->life()), core_(task->core()) {}
  // Deletes the task only when Run never ran (the post was refused or the loop dropped it) and no
  // owner deleted it first; once Run has run, the task is deleted there or belongs to the handler.
  ~PendingCompletion() {
    if (!ran_ && life_->alive) delete task_;
  }

  void Run() {
    ran_ = true;
    // The lock is held from the alive check through the handler call, so the check and the call
    // happen as one step for anyone else taking callback_lock.
    std::lock_guard<std::recursive_mutex> guard(core_->callback_lock);
    if (!life_->alive) return;  // its owner deleted it meanwhile
    const CompletionHandler handler = task_->GetHandlers().completion;
    task_->set_state(TaskState::kDone);
    if (core_->stopped || handler.is_null()) {
      delete task_;
      return;
    }
    handler.Run(task_);  // the handler owns the task from here
  }

 private:
  TaskImpl* const task_;
  const std::shared_ptr<TaskLife> life_;
  const std::shared_ptr<ClientCore> core_;
  bool ran_ = false;
};

// A posted call may run long after it was queued, so it checks alive and stopped again under
// callback_lock, and reads the handler at that moment rather than when the call was posted.
void RunProgress(TaskImpl* task, const std::shared_ptr<TaskLife>& life,
                 const std::shared_ptr<ClientCore>& core, int64_t done, int64_t total) {
  std::lock_guard<std::recursive_mutex> guard(core->callback_lock);
  if (!life->alive || core->stopped) return;
  const ProgressHandler handler = task->GetHandlers().progress;
  if (!handler.is_null()) handler.Run(task, done, total);
}

}  // namespace

Engine& Engine::Get() {
  // Built on first use and never deleted; the function-local static makes that first construction
  // thread-safe.
  static Engine* const engine = new Engine;
  return *engine;
}

Engine::Engine() {
  // The ZL_CA_FILE environment variable gives the initial CA file; SetCaFile replaces it later.
  if (const char* ca_file = getenv("ZL_CA_FILE")) ca_file_ = ca_file;
}

bool Engine::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Calling Start again while the thread runs is a no-op that reports success.
  if (thread_) return true;
  auto thread = std::make_unique<base::Thread>("netvane");
  if (!thread->Start()) {
    LOG(ERROR) << "http library thread cannot start";
    return false;
  }
  // The runner and the thread are stored together under mutex_, so a non-null Runner() means the
  // thread has started.
  runner_ = thread->task_runner();
  thread_ = std::move(thread);
  // libcurl is loaded and set up on the library thread, never on the
  // caller's. Started from a UI loop, that waits until the loop is idle (its
  // windows painted): loading it meanwhile holds up the UI thread's own
  // loading and paging. Transfers sent before then wait for it.
  const base::Closure set_up([this] { SetUp(); });
  // The idle task asks for the runner again when it runs, because Stop may have cleared it in
  // between. If the UI loop never goes idle, Add's delayed task calls SetUp anyway.
  if (auto* ui = base::MessageLoopForUI::current())
    ui->PostIdleTask(FROM_HERE, base::Closure([this, set_up] {
                       if (const auto runner = Runner()) runner->PostTask(FROM_HERE, set_up);
                     }));
  else
    runner_->PostTask(FROM_HERE, set_up);
  return true;
}

void Engine::SetUp() {
  // SetUp can be reached twice, from the idle post and from Add's delayed post, and only the first
  // call does anything.
  if (driver_) return;
  InitCurl();
  auto driver = std::make_unique<Driver>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Assigned under mutex_ because Wakeup reads driver_ from other threads.
    driver_ = std::move(driver);
  }
  std::vector<std::unique_ptr<Transfer>> waiting;
  // waiting_ is emptied before the loop; driver_ is now set, so each Add below goes straight to
  // the Driver instead of back onto the list.
  waiting.swap(waiting_);
  for (auto& transfer : waiting) Add(std::move(transfer));
}

// Searches both the transfers in libcurl and those still waiting for SetUp. It returns them
// unfinished: StopClient and Stop also delete their tasks, while Detach only drops the transfers.
std::vector<std::unique_ptr<Transfer>> Engine::RemoveIf(
    const std::function<bool(const Transfer&)>& match) {
  std::vector<std::unique_ptr<Transfer>> removed;
  if (driver_) removed = driver_->RemoveIf(match);
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (match(**it)) {
      removed.push_back(std::move(*it));
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  return removed;
}

void Engine::Stop() {
  std::shared_ptr<base::SingleThreadTaskRunner> runner;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_) return;
    // With runner_ cleared, Submit, RunAndWait and SchedulePump find no runner, so nothing new
    // reaches the thread.
    runner = std::move(runner_);  // no new work from here on
  }
  base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                           base::WaitableEvent::InitialState::NOT_SIGNALED);
  runner->PostTask(FROM_HERE, base::Closure([this, &done] {
                     DeleteTasks(RemoveIf([](const Transfer&) { return true; }));
                     done.Signal();
                   }));
  // Cuts short a Step that may be sleeping in libcurl for up to kMaxWaitMs, so the posted task
  // runs at once.
  Wakeup();
  done.Wait();
  std::unique_ptr<base::Thread> thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    thread = std::move(thread_);
  }
  // Stopped outside mutex_ because tasks still queued on the thread call Runner() or Wakeup, which
  // take that lock.
  thread->Stop();
  // What was posted before the stop and added afterwards ends here too.
  DeleteTasks(RemoveIf([](const Transfer&) { return true; }));
  std::lock_guard<std::mutex> lock(mutex_);
  driver_.reset();
  // Cleared so that a later Start can schedule pumps again.
  pump_scheduled_ = false;
}

std::shared_ptr<base::SingleThreadTaskRunner> Engine::Runner() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return runner_;
}

bool Engine::OnLibraryThread() const {
  const auto runner = Runner();
  return runner && runner->BelongsToCurrentThread();
}

void Engine::SetCaFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  ca_file_ = path;
}

std::string Engine::GetCaFile() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ca_file_;
}

void Engine::Wakeup() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (driver_) driver_->Wakeup();
}

void Engine::RunAndWait(const std::function<void()>& work) {
  const auto runner = Runner();
  if (!runner) return;
  // Run inline on the library thread, because posting there and waiting would block the only
  // thread that could run the work.
  if (runner->BelongsToCurrentThread()) {
    work();
    return;
  }
  base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                           base::WaitableEvent::InitialState::NOT_SIGNALED);
  // Capturing by reference holds because this thread waits for done. When the post is refused, the
  // work does not run and the call simply returns.
  if (!runner->PostTask(FROM_HERE, base::Closure([&work, &done] {
                          work();
                          done.Signal();
                        })))
    return;
  Wakeup();
  done.Wait();
}

bool Engine::Submit(TaskImpl* task) {
  const auto runner = Runner();
  if (!runner) return false;
  // The previous result is cleared before the request is copied; state kRunning is set before the
  // post, so a task destroyed meanwhile detaches its transfer.
  task->BeginRun();
  // The request is copied here; libcurl takes it on the library thread.
  auto transfer = std::make_unique<Transfer>(task, GetCaFile(), kAsyncTimeoutSeconds);
  task->set_state(TaskState::kRunning);
  if (!runner->PostTask(FROM_HERE, base::Bind(&Engine::Add, base::Unretained(this),
                                              base::Passed(std::move(transfer))))) {
    // The post was refused: the transfer is dropped and the task goes back to kIdle, so the caller
    // keeps a task it can start again.
    task->set_state(TaskState::kIdle);
    return false;
  }
  Wakeup();
  return true;
}

void Engine::Detach(TaskImpl* task) {
  // Called from the task's destructor after alive was cleared; the removed transfer is dropped and
  // the task, already being destroyed, is not deleted here.
  RunAndWait([this, task] {
    RemoveIf([task](const Transfer& transfer) { return transfer.task() == task; });
  });
}

void Engine::StopClient(const std::shared_ptr<ClientCore>& core) {
  RunAndWait([this, &core] {
    // Transfers are matched by their client's ClientCore pointer, whether they run in libcurl or
    // still wait for SetUp.
    DeleteTasks(RemoveIf([&core](const Transfer& transfer) { return transfer.core() == core; }));
  });
}

void Engine::DeleteTasks(std::vector<std::unique_ptr<Transfer>> transfers) {
  for (auto& transfer : transfers) {
    TaskImpl* const task = transfer->task();
    // alive is read before the transfer is reset, and the task is deleted only after its transfer
    // is gone and only when no owner has deleted it already.
    const bool alive = transfer->life()->alive;
    transfer.reset();
    if (alive) delete task;
  }
}

void Engine::Add(std::unique_ptr<Transfer> transfer) {
  if (!transfer->life()->alive) return;  // deleted before it got here
  if (!driver_) {
    // Set up at the latest after a while, whether or not the UI was idle.
    if (waiting_.empty())
      if (const auto runner = Runner())
        runner->PostDelayedTask(FROM_HERE, base::Closure([this] { SetUp(); }), kMaxSetUpDelay);
    waiting_.push_back(std::move(transfer));
    return;
  }
  // A request that cannot be prepared ends at once with the error Prepare returned; it never
  // reaches the Driver.
  if (const int prepare_error = transfer->Prepare(); prepare_error != kOk) {
    Complete(std::move(transfer), prepare_error);
    return;
  }
  for (auto& ended : driver_->Add(std::move(transfer)))
    Complete(std::move(ended.transfer), ended.error);
  SchedulePump();
}

void Engine::SchedulePump() {
  // At most one Pump is queued at a time, and none while the Driver is empty, so an idle thread
  // waits for the next Add. The flag is set only when the post succeeds.
  if (pump_scheduled_ || driver_->empty()) return;
  const auto runner = Runner();
  if (runner && runner->PostTask(FROM_HERE, base::Bind(&Engine::Pump, base::Unretained(this))))
    pump_scheduled_ = true;
}

void Engine::Pump() {
  // Cleared first so the SchedulePump at the end, or one reached from an Add during a handler, can
  // post the next Pump.
  pump_scheduled_ = false;
  // When nothing ended, this sleeps up to kMaxWaitMs; tasks posted meanwhile, such as Add or
  // RemoveIf, run between two pumps.
  std::vector<Driver::Ended> ended = driver_->Step(kMaxWaitMs);
  // Handlers run below may stop clients or delete tasks; each ended entry is
  // checked before use.
  for (auto& entry : ended) Complete(std::move(entry.transfer), entry.error);
  ReportProgress();
  SchedulePump();
}

// Collects every report first and calls handlers afterwards: a handler run inline can delete its
// task, and that goes through Detach and RemoveIf, which would change driver_->transfers() during
// the loop.
void Engine::ReportProgress() {
  struct Report {
    TaskImpl* task;
    std::shared_ptr<TaskLife> life;
    std::shared_ptr<ClientCore> core;
    int64_t done;
    int64_t total;
  };
  const int64_t now = NowMs();
  std::vector<Report> reports;
  for (const auto& transfer : driver_->transfers()) {
    if (!transfer->ProgressDue(now) || !transfer->task()->HasProgressHandler()) continue;
    const bool download = transfer->task()->GetHandlers().download;
    Report report{transfer->task(), transfer->life(), transfer->core(), 0, 0};
    if (transfer->TakeProgress(download, false, now, &report.done, &report.total))
      reports.push_back(std::move(report));
  }
  for (const Report& report : reports) {
    // Each report holds its own TaskLife and ClientCore, so a task deleted or a client stopped by
    // an earlier report is skipped here.
    if (!report.life->alive || report.core->stopped) continue;
    const auto runner = report.task->GetHandlers().runner;
    if (!runner) {
      RunProgress(report.task, report.life, report.core, report.done, report.total);
      continue;
    }
    runner->PostTask(FROM_HERE, base::Bind(&RunProgress, report.task, report.life, report.core,
                                           report.done, report.total));
  }
}

void Engine::Complete(std::unique_ptr<Transfer> transfer, int error) {
  // Task, life and core are copied before the transfer is used, because a progress handler run
  // below may delete the task.
  TaskImpl* const task = transfer->task();
  const std::shared_ptr<TaskLife> life = transfer->life();
  const std::shared_ptr<ClientCore> core = transfer->core();
  transfer->Settle(error);
  if (life->alive && !core->stopped && task->HasProgressHandler()) {
    const auto handlers = task->GetHandlers();
    int64_t done = 0;
    int64_t total = 0;
    if (transfer->TakeProgress(handlers.download, true, NowMs(), &done, &total)) {
      if (handlers.runner)
        handlers.runner->PostTask(FROM_HERE,
                                  base::Bind(&RunProgress, task, life, core, done, total));
      else
        RunProgress(task, life, core, done, total);
    }
  }
  if (!life->alive) return;  // a progress handler deleted it
  transfer->Finish(error);
  transfer.reset();  // files closed before anyone reads them
  Deliver(task);
}

// There are four outcomes. A stopped client's task is deleted. A task without a completion handler
// is marked kDone and deleted. Without a runner, the handler runs here on the library thread and
// takes the task. Otherwise the task is marked kDelivering and a PendingCompletion is posted.
void Engine::Deliver(TaskImpl* task) {
  if (task->core()->stopped) {
    delete task;
    return;
  }
  const TaskImpl::Handlers handlers = task->GetHandlers();
  if (handlers.completion.is_null()) {
    task->set_state(TaskState::kDone);
    delete task;
    return;
  }
  if (!handlers.runner) {
    task->set_state(TaskState::kDone);
    handlers.completion.Run(task);
    return;
  }
  task->set_state(TaskState::kDelivering);
  auto pending = std::make_shared<PendingCompletion>(task);
  // A refused post drops the closure, and with it the task.
  handlers.runner->PostTask(FROM_HERE, base::Bind(&PendingCompletion::Run, pending));
}

// Drives a Driver of its own on the caller's thread; InitCurl is called here because the engine
// may never have set libcurl up.
bool RunBlocking(TaskImpl* task, const std::string& ca_file) {
  InitCurl();
  task->BeginRun();
  task->set_state(TaskState::kRunning);
  auto transfer = std::make_unique<Transfer>(task, ca_file, kBlockingTimeoutSeconds);
  const int prepare_error = transfer->Prepare();
  std::vector<Driver::Ended> ended;
  Driver driver;
  if (prepare_error != kOk)
    ended.push_back({std::move(transfer), prepare_error});
  else
    ended = driver.Add(std::move(transfer));
  // There is only one transfer, so front() is this task's; progress handlers run inline on the
  // caller's thread between two Steps.
  while (ended.empty()) {
    ended = driver.Step(kMaxWaitMs);
    if (!ended.empty() || driver.empty()) break;
    Transfer& running = *driver.transfers().front();
    const int64_t now = NowMs();
    if (!running.ProgressDue(now) || !task->HasProgressHandler()) continue;
    const auto handlers = task->GetHandlers();
    int64_t done = 0;
    int64_t total = 0;
    if (running.TakeProgress(handlers.download, false, now, &done, &total))
      handlers.progress.Run(task, done, total);
  }
  Transfer& last = *ended.front().transfer;
  last.Settle(ended.front().error);
  if (task->HasProgressHandler()) {
    const auto handlers = task->GetHandlers();
    int64_t done = 0;
    int64_t total = 0;
    // A last report is sent once the transfer has settled, before Finish.
    if (last.TakeProgress(handlers.download, true, NowMs(), &done, &total))
      handlers.progress.Run(task, done, total);
  }
  last.Finish(ended.front().error);
  // Releasing the transfer before kDone means its files are closed before the caller looks at the
  // result.
  ended.clear();
  task->set_state(TaskState::kDone);
  return task->GetError() == kOk;
}

}  // namespace nvane::internal
