#include "platform/fundo/message_loop.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/thread_task_runner_handle.h"

namespace base {
namespace internal {
namespace {

thread_local MessageLoop* g_current_loop = nullptr;

struct PendingTask {
  Closure task;
  Location posted_from;
  TimeTicks run_time;
  uint64_t sequence = 0;
};

// Heap order: the task that must run first ends up on top.
bool RunsLater(const PendingTask& a, const PendingTask& b) {
  if (a.run_time != b.run_time) return a.run_time > b.run_time;
  return a.sequence > b.sequence;
}

}  // namespace

// The part of a loop that other threads touch: posted tasks wait here until
// the loop's thread takes them. Shared with task runners and RunLoop states,
// so it outlives the loop.
class IncomingQueue {
 public:
  // `context` is the GLib context to wake (UI loops); null for the others.
  explicit IncomingQueue(GMainContext* context)
      : context_(context ? g_main_context_ref(context) : nullptr),
        owner_(std::this_thread::get_id()) {}
  ~IncomingQueue() {
    if (context_) g_main_context_unref(context_);
  }
  IncomingQueue(const IncomingQueue&) = delete;
  IncomingQueue& operator=(const IncomingQueue&) = delete;

  bool Add(const Location& from_here, Closure task, TimeDelta delay) {
    if (task.is_null()) return false;
    {
      std::lock_guard lock(mutex_);
      // A refused task is destroyed by the caller's frame, outside the lock.
      if (closed_) return false;
      const TimeTicks now = TimeTicks::Now();
      tasks_.push_back(PendingTask{std::move(task), from_here,
                                   delay > TimeDelta() ? now + delay : now, next_sequence_++});
    }
    Wake();
    return true;
  }

  void TakeAll(std::vector<PendingTask>* heap) {
    std::deque<PendingTask> taken;
    {
      std::lock_guard lock(mutex_);
      taken.swap(tasks_);
    }
    for (PendingTask& task : taken) {
      heap->push_back(std::move(task));
      std::push_heap(heap->begin(), heap->end(), RunsLater);
    }
  }

  // Blocks until a task arrives, WakeUp() is called or `deadline` passes
  // (a null deadline never passes).
  void Wait(TimeTicks deadline) {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return !tasks_.empty() || wake_up_; };
    if (deadline.is_null()) {
      condition_.wait(lock, ready);
    } else {
      const TimeDelta remaining = deadline - TimeTicks::Now();
      if (remaining > TimeDelta()) {
        const TimeDelta wait = std::min(remaining, TimeDelta::FromDays(10000));
        condition_.wait_for(lock, std::chrono::microseconds(wait.InMicroseconds()), ready);
      }
    }
    wake_up_ = false;
  }

  void WakeUp() {
    {
      std::lock_guard lock(mutex_);
      wake_up_ = true;
    }
    Wake();
  }

  // Refuses further tasks and hands back those still waiting.
  std::deque<PendingTask> Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    return std::move(tasks_);
  }

  bool BelongsToCurrentThread() const {
    if (std::this_thread::get_id() != owner_) return false;
    std::lock_guard lock(mutex_);
    return !closed_;
  }

 private:
  void Wake() {
    condition_.notify_one();
    if (context_) g_main_context_wakeup(context_);
  }

  mutable std::mutex mutex_;
  std::condition_variable condition_;
  std::deque<PendingTask> tasks_;
  bool wake_up_ = false;
  bool closed_ = false;
  uint64_t next_sequence_ = 0;
  GMainContext* const context_;
  const std::thread::id owner_;
};

// What a RunLoop asked for; flags may be set from any thread.
class RunLoopState {
 public:
  explicit RunLoopState(std::shared_ptr<IncomingQueue> queue) : queue_(std::move(queue)) {}

  void Quit() {
    quit_.store(true);
    queue_->WakeUp();
  }
  void QuitWhenIdle() {
    quit_when_idle_.store(true);
    queue_->WakeUp();
  }
  bool quit_requested() const { return quit_.load(); }
  bool quit_when_idle_requested() const { return quit_when_idle_.load(); }

 private:
  const std::shared_ptr<IncomingQueue> queue_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> quit_when_idle_{false};
};

namespace {

class LoopTaskRunner : public SingleThreadTaskRunner {
 public:
  explicit LoopTaskRunner(std::shared_ptr<IncomingQueue> queue) : queue_(std::move(queue)) {}

  bool PostDelayedTask(const Location& from_here, Closure task, TimeDelta delay) override {
    return queue_->Add(from_here, std::move(task), delay);
  }
  bool BelongsToCurrentThread() const override { return queue_->BelongsToCurrentThread(); }

 private:
  const std::shared_ptr<IncomingQueue> queue_;
};

}  // namespace

// The loop's thread-side state: the task heap, the stack of running RunLoops
// and, for UI loops, the GLib source that serves tasks inside the main context.
class MessageLoopCore {
 public:
  explicit MessageLoopCore(MessageLoop::Type type);
  ~MessageLoopCore();
  MessageLoopCore(const MessageLoopCore&) = delete;
  MessageLoopCore& operator=(const MessageLoopCore&) = delete;

  const std::shared_ptr<IncomingQueue>& queue() const { return queue_; }
  bool running() const { return !levels_.empty(); }
  RunLoopState* innermost() const { return levels_.empty() ? nullptr : levels_.back().state; }

  void Run(RunLoopState& state);
  // Every running level quits when idle, until the outermost has returned.
  void QuitAllWhenIdle();
  // Refuses new tasks and destroys the queued ones unrun.
  void Shutdown();

  // The GLib source's callbacks.
  gboolean Prepare(gint* timeout);
  gboolean Check();
  void Dispatch();

 private:
  struct RunLevel {
    RunLoopState* state = nullptr;
    GMainLoop* main_loop = nullptr;  // UI loops only
    bool quit_issued = false;
  };

  struct WorkSource {
    GSource source;
    MessageLoopCore* core;
  };

  static gboolean SourcePrepare(GSource* source, gint* timeout);
  static gboolean SourceCheck(GSource* source);
  static gboolean SourceDispatch(GSource* source, GSourceFunc, gpointer);

  void RunDefault(RunLoopState& state);
  void RunGLib(RunLoopState& state);

  void ReloadIncoming() { queue_->TakeAll(&heap_); }
  bool HasReadyTask() const { return !heap_.empty() && heap_.front().run_time <= TimeTicks::Now(); }
  // When the earliest task is due; null when there is none.
  TimeTicks NextRunTime() const { return heap_.empty() ? TimeTicks() : heap_.front().run_time; }
  void RunOneTask();
  bool ShouldQuit(const RunLevel& level);
  bool InnermostMustQuit();

  static GSourceFuncs source_funcs_;

  const bool ui_;
  const std::shared_ptr<IncomingQueue> queue_;
  std::vector<PendingTask> heap_;
  std::vector<RunLevel> levels_;
  bool quit_all_ = false;  // until levels_ is empty again
  GSource* source_ = nullptr;
};

GSourceFuncs MessageLoopCore::source_funcs_ = {&MessageLoopCore::SourcePrepare,
                                               &MessageLoopCore::SourceCheck,
                                               &MessageLoopCore::SourceDispatch,
                                               nullptr,
                                               nullptr,
                                               nullptr};

MessageLoopCore::MessageLoopCore(MessageLoop::Type type)
    : ui_(type == MessageLoop::TYPE_UI),
      queue_(std::make_shared<IncomingQueue>(ui_ ? g_main_context_default() : nullptr)) {
  if (!ui_) return;
  source_ = g_source_new(&source_funcs_, sizeof(WorkSource));
  reinterpret_cast<WorkSource*>(source_)->core = this;
  g_source_set_name(source_, "fundo tasks");
  // Tasks keep running while a task spins a nested loop (modal dialogs).
  g_source_set_can_recurse(source_, TRUE);
  g_source_attach(source_, g_main_context_default());
}

MessageLoopCore::~MessageLoopCore() {
  if (source_) {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
}

void MessageLoopCore::Shutdown() {
  std::deque<PendingTask> leftovers = queue_->Close();
  // Destroying a task may post (and fail) or touch this loop, so nothing is
  // held while the tasks die.
  leftovers.clear();
  std::vector<PendingTask> heap;
  heap.swap(heap_);
  heap.clear();
}

void MessageLoopCore::RunOneTask() {
  std::pop_heap(heap_.begin(), heap_.end(), RunsLater);
  PendingTask task = std::move(heap_.back());
  heap_.pop_back();
  task.task.Run();
}

bool MessageLoopCore::ShouldQuit(const RunLevel& level) {
  // Read before looking for work: a task posted before QuitWhenIdle was asked
  // for is then seen by the reload below.
  const bool when_idle = level.state->quit_when_idle_requested() || quit_all_;
  ReloadIncoming();
  if (level.state->quit_requested()) return true;
  return when_idle && !HasReadyTask();
}

bool MessageLoopCore::InnermostMustQuit() {
  return !levels_.empty() && !levels_.back().quit_issued && ShouldQuit(levels_.back());
}

void MessageLoopCore::Run(RunLoopState& state) {
  if (ui_) {
    RunGLib(state);
  } else {
    RunDefault(state);
  }
  if (levels_.empty()) quit_all_ = false;
}

void MessageLoopCore::QuitAllWhenIdle() {
  if (levels_.empty()) return;
  quit_all_ = true;
  queue_->WakeUp();
}

void MessageLoopCore::RunDefault(RunLoopState& state) {
  levels_.push_back(RunLevel{&state});
  while (!state.quit_requested()) {
    const bool when_idle = state.quit_when_idle_requested() || quit_all_;
    ReloadIncoming();
    if (HasReadyTask()) {
      RunOneTask();
      continue;
    }
    if (when_idle) break;
    queue_->Wait(NextRunTime());
  }
  levels_.pop_back();
}

void MessageLoopCore::RunGLib(RunLoopState& state) {
  if (state.quit_requested()) return;
  GMainLoop* main_loop = g_main_loop_new(g_main_context_default(), FALSE);
  levels_.push_back(RunLevel{&state, main_loop});
  g_main_loop_run(main_loop);
  levels_.pop_back();
  g_main_loop_unref(main_loop);
}

gboolean MessageLoopCore::Prepare(gint* timeout) {
  ReloadIncoming();
  if (HasReadyTask() || InnermostMustQuit()) {
    *timeout = 0;
    return TRUE;
  }
  const TimeTicks next = NextRunTime();
  if (next.is_null()) {
    *timeout = -1;
  } else {
    const int64_t ms = (next - TimeTicks::Now()).InMillisecondsRoundedUp();
    *timeout = static_cast<gint>(std::clamp<int64_t>(ms, 0, INT_MAX));
  }
  return FALSE;
}

gboolean MessageLoopCore::Check() {
  ReloadIncoming();
  return HasReadyTask() || InnermostMustQuit();
}

void MessageLoopCore::Dispatch() {
  // One task per dispatch, so GLib sources get their turn between tasks.
  if (HasReadyTask()) RunOneTask();
  // The task may have run nested loops; look at the stack afresh.
  if (InnermostMustQuit()) {
    levels_.back().quit_issued = true;
    g_main_loop_quit(levels_.back().main_loop);
  }
}

gboolean MessageLoopCore::SourcePrepare(GSource* source, gint* timeout) {
  return reinterpret_cast<WorkSource*>(source)->core->Prepare(timeout);
}

gboolean MessageLoopCore::SourceCheck(GSource* source) {
  return reinterpret_cast<WorkSource*>(source)->core->Check();
}

gboolean MessageLoopCore::SourceDispatch(GSource* source, GSourceFunc, gpointer) {
  reinterpret_cast<WorkSource*>(source)->core->Dispatch();
  return G_SOURCE_CONTINUE;
}

}  // namespace internal

// MessageLoop

MessageLoop::MessageLoop(Type type)
    : type_(type),
      core_(std::make_unique<internal::MessageLoopCore>(type)),
      task_runner_(std::make_shared<internal::LoopTaskRunner>(core_->queue())) {
  CHECK(!internal::g_current_loop) << "a thread has at most one MessageLoop";
  internal::g_current_loop = this;
}

MessageLoop::~MessageLoop() {
  CHECK(internal::g_current_loop == this) << "a MessageLoop dies on its own thread";
  DCHECK(!core_->running());
  core_->Shutdown();
  internal::g_current_loop = nullptr;
}

MessageLoop* MessageLoop::current() { return internal::g_current_loop; }

bool MessageLoop::PostTask(const Location& from_here, Closure task) {
  return task_runner_->PostTask(from_here, std::move(task));
}

bool MessageLoop::PostDelayedTask(const Location& from_here, Closure task, TimeDelta delay) {
  return task_runner_->PostDelayedTask(from_here, std::move(task), delay);
}

void MessageLoop::Run() { RunLoop().Run(); }

void MessageLoop::RunUntilIdle() { RunLoop().RunUntilIdle(); }

void MessageLoop::QuitWhenIdle() {
  if (internal::RunLoopState* state = core_->innermost()) {
    state->QuitWhenIdle();
  } else {
    DLOG(WARNING) << "QuitWhenIdle on a MessageLoop that is not running";
  }
}

void MessageLoop::QuitNow() {
  if (internal::RunLoopState* state = core_->innermost()) {
    state->Quit();
  } else {
    DLOG(WARNING) << "QuitNow on a MessageLoop that is not running";
  }
}

void MessageLoop::QuitAllWhenIdle() {
  if (!core_->running()) {
    DLOG(WARNING) << "QuitAllWhenIdle on a MessageLoop that is not running";
    return;
  }
  core_->QuitAllWhenIdle();
}

Closure MessageLoop::QuitWhenIdleClosure() {
  return Closure([] {
    if (MessageLoop* loop = MessageLoop::current()) loop->QuitWhenIdle();
  });
}

bool MessageLoop::is_running() const { return core_->running(); }

MessageLoopForUI::MessageLoopForUI() : MessageLoop(TYPE_UI) {}

MessageLoopForUI::~MessageLoopForUI() = default;

MessageLoopForUI* MessageLoopForUI::current() {
  return dynamic_cast<MessageLoopForUI*>(MessageLoop::current());
}

void MessageLoopForUI::PostIdleTask(const Location& from_here, Closure task) {
  // Posted as a normal task from a low-priority GLib idle source: a loop gone
  // by then refuses the post and drops the task.
  struct Pending {
    std::weak_ptr<SingleThreadTaskRunner> runner;
    Location from_here;
    Closure task;
  };
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        if (auto runner = pending->runner.lock())
          runner->PostTask(pending->from_here, std::move(pending->task));
        return G_SOURCE_REMOVE;
      },
      new Pending{task_runner(), from_here, std::move(task)},
      [](gpointer data) { delete static_cast<Pending*>(data); });
}

// RunLoop

std::shared_ptr<internal::RunLoopState> RunLoop::MakeState(MessageLoop* loop) {
  CHECK(loop) << "a RunLoop needs a MessageLoop on its thread";
  return std::make_shared<internal::RunLoopState>(loop->core_->queue());
}

RunLoop::RunLoop() : loop_(MessageLoop::current()), state_(MakeState(loop_)) {}

RunLoop::~RunLoop() = default;

void RunLoop::Run() {
  CHECK(MessageLoop::current() == loop_) << "a RunLoop runs on the thread that made it";
  running_ = true;
  loop_->core_->Run(*state_);
  running_ = false;
}

void RunLoop::RunUntilIdle() {
  state_->QuitWhenIdle();
  Run();
}

void RunLoop::Quit() { state_->Quit(); }

void RunLoop::QuitWhenIdle() { state_->QuitWhenIdle(); }

Closure RunLoop::QuitClosure() {
  return Closure([state = state_] { state->Quit(); });
}

Closure RunLoop::QuitWhenIdleClosure() {
  return Closure([state = state_] { state->QuitWhenIdle(); });
}

// Task runners

std::shared_ptr<SingleThreadTaskRunner> ThreadTaskRunnerHandle::Get() {
  MessageLoop* loop = MessageLoop::current();
  return loop ? loop->task_runner() : nullptr;
}

bool ThreadTaskRunnerHandle::IsSet() { return MessageLoop::current() != nullptr; }

bool SingleThreadTaskRunner::PostTaskAndReply(const Location& from_here, Closure task,
                                              Closure reply) {
  std::shared_ptr<SingleThreadTaskRunner> reply_runner = ThreadTaskRunnerHandle::Get();
  CHECK(reply_runner) << "PostTaskAndReply needs a MessageLoop on the calling thread";
  // The reply moves on with the reply task, so it is not kept here.
  return PostTask(from_here, Bind(
                                 [](Closure task, Closure reply,
                                    const std::shared_ptr<SingleThreadTaskRunner>& reply_runner,
                                    const Location& from_here) {
                                   task.Run();
                                   reply_runner->PostTask(from_here, std::move(reply));
                                 },
                                 Passed(std::move(task)), Passed(std::move(reply)),
                                 std::move(reply_runner), from_here));
}

}  // namespace base
