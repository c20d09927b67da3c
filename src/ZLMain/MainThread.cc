#include "ZLMain/MainThread.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/thread.h"

namespace {

const char* ThreadName(int id) {
  switch (id) {
    case kMainThreadUI:
      return "ZLThreadMain";
    case kMainThreadIO:
      return "ZLThreadIO";
    default:
      return "ZLThread";
  }
}

// A thread of the service: either one it started, or the calling thread with
// the loop it already runs.
class MyThreadImpl {
 public:
  // Adopts the loop of the calling thread, making a UI loop when it has none.
  static std::unique_ptr<MyThreadImpl> Adopt() {
    auto thread = std::unique_ptr<MyThreadImpl>(new MyThreadImpl);
    if (base::MessageLoop* loop = base::MessageLoop::current()) {
      thread->taskRunner_ = loop->task_runner();
    } else {
      thread->ownLoop_ = std::make_unique<base::MessageLoopForUI>();
      thread->taskRunner_ = thread->ownLoop_->task_runner();
    }
    return thread;
  }

  // A thread that fails to start stays in the service and refuses tasks.
  static std::unique_ptr<MyThreadImpl> StartNew(const char* name,
                                                const MainThreadStarter& starter) {
    auto thread = std::unique_ptr<MyThreadImpl>(new MyThreadImpl);
    thread->name_ = name;
    thread->thread_ = std::make_unique<base::Thread>(name);
    if (starter(*thread->thread_))
      thread->taskRunner_ = thread->thread_->task_runner();
    else
      LOG(ERROR) << "thread " << name << " did not start";
    return thread;
  }

  void PostTask(const base::Location& from, const base::Closure& task) {
    if (!taskRunner_) {
      LOG(ERROR) << "task from " << from.ToString() << " refused: thread " << name_
                 << (stopped_ ? " is stopped" : " did not start");
      return;
    }
    taskRunner_->PostTask(from, task);
  }

  // Lets a started thread finish what was posted, then joins it.
  void Stop() {
    if (thread_) thread_->Stop();
  }
  // A stopped thread refuses tasks from now on.
  void Refuse() {
    if (!thread_) return;
    taskRunner_.reset();
    stopped_ = true;
  }

 private:
  MyThreadImpl() = default;

  std::string name_ = "ZLThreadMain";
  std::unique_ptr<base::Thread> thread_;
  std::unique_ptr<base::MessageLoopForUI> ownLoop_;
  std::shared_ptr<base::SingleThreadTaskRunner> taskRunner_;
  bool stopped_ = false;
};

class MainThreadImpl : public IMainThread {
 public:
  explicit MainThreadImpl(MainThreadStarter starter) : starter_(std::move(starter)) {}

  ~MainThreadImpl() override {
    Stop();
    std::lock_guard<std::mutex> hold(lock_);
    threads_.clear();
  }

  void Stop() override {
    std::vector<MyThreadImpl*> threads;
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (auto& [id, thread] : threads_) threads.push_back(thread.get());
    }
    // The threads stop without the lock: a task they still finish may post
    // to another thread through PostTask.
    for (MyThreadImpl* thread : threads) thread->Stop();
    std::lock_guard<std::mutex> hold(lock_);
    for (MyThreadImpl* thread : threads) thread->Refuse();
  }

  void Start() override {
    for (int id : {kMainThreadUI, kMainThreadIO}) {
      std::lock_guard<std::mutex> hold(lock_);
      // A second start keeps the first threads.
      if (threads_.count(id)) continue;
      threads_[id] = id == kMainThreadUI ? MyThreadImpl::Adopt()
                                         : MyThreadImpl::StartNew(ThreadName(id), starter_);
    }
  }

  void PostTask(int threadId, const base::Location& from, const base::Closure& task) override {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = threads_.find(threadId);
    if (found != threads_.end()) found->second->PostTask(from, task);
  }

 private:
  const MainThreadStarter starter_;
  std::mutex lock_;
  std::map<int, std::unique_ptr<MyThreadImpl>> threads_;
};

}  // namespace

std::unique_ptr<IMainThread> CreateMainThread() {
  return CreateMainThread([](base::Thread& thread) { return thread.Start(); });
}

std::unique_ptr<IMainThread> CreateMainThread(MainThreadStarter starter) {
  return std::make_unique<MainThreadImpl>(std::move(starter));
}
