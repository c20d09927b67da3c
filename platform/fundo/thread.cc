/*
 * Runs a MessageLoop on a std::thread. Start blocks on a stack WaitableEvent until the new thread
 * has published its loop, task runner, quit closure and id under mutex_ and has finished Init.
 * Stop takes the quit closure under the lock, runs it, joins, and then clears what the thread
 * published, so a stopped Thread can be started again.
 */
#include "platform/fundo/thread.h"

#include <system_error>

#include "platform/fundo/logging.h"
#include "platform/fundo/waitable_event.h"

namespace base {

Thread::Thread(const std::string& name) : name_(name) {}

Thread::~Thread() { Stop(); }

bool Thread::Start() {
  // A joinable thread_ means the thread was started and not yet stopped.
  if (thread_.joinable()) return false;
  WaitableEvent started(WaitableEvent::ResetPolicy::MANUAL,
                        WaitableEvent::InitialState::NOT_SIGNALED);
  try {
    thread_ = std::thread(&Thread::ThreadMain, this, &started);
  } catch (const std::system_error& error) {
    LOG(ERROR) << "cannot start thread " << name_ << ": " << error.what();
    return false;
  }
  // started lives in this stack frame, so Start must not return before the thread has signalled
  // it.
  started.Wait();
  return true;
}

void Thread::ThreadMain(WaitableEvent* started) {
  PlatformThread::SetName(name_);
  MessageLoop loop;
  RunLoop run_loop;
  {
    std::lock_guard lock(mutex_);
    message_loop_ = &loop;
    task_runner_ = loop.task_runner();
    quit_when_idle_ = run_loop.QuitWhenIdleClosure();
    thread_id_ = PlatformThread::CurrentId();
  }
  // Init runs after the fields are published, so it can already see task_runner(); Start returns
  // only after it finishes.
  Init();
  started->Signal();
  run_loop.Run();
  CleanUp();
  // Clearing message_loop_ under the lock makes IsRunning false before `loop` is destroyed.
  std::lock_guard lock(mutex_);
  message_loop_ = nullptr;
  // `loop` dies after this, destroying the tasks that were not due.
}

void Thread::Stop() {
  if (!thread_.joinable()) return;
  // Joining from the thread itself would wait forever.
  CHECK(thread_.get_id() != std::this_thread::get_id()) << "a Thread cannot stop itself";
  Closure quit;
  {
    std::lock_guard lock(mutex_);
    quit = quit_when_idle_;
  }
  quit.Run();
  thread_.join();
  std::lock_guard lock(mutex_);
  task_runner_.reset();
  quit_when_idle_.Reset();
  thread_id_ = 0;
}

bool Thread::IsRunning() const {
  std::lock_guard lock(mutex_);
  return message_loop_ != nullptr;
}

MessageLoop* Thread::message_loop() const {
  std::lock_guard lock(mutex_);
  return message_loop_;
}

std::shared_ptr<SingleThreadTaskRunner> Thread::task_runner() const {
  std::lock_guard lock(mutex_);
  return task_runner_;
}

PlatformThreadId Thread::GetThreadId() const {
  std::lock_guard lock(mutex_);
  return thread_id_;
}

}  // namespace base
