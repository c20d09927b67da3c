#include "ZLMain/MainThread.h"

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

  static std::unique_ptr<MyThreadImpl> StartNew(const char* name) {
    auto thread = std::unique_ptr<MyThreadImpl>(new MyThreadImpl);
    thread->thread_ = std::make_unique<base::Thread>(name);
    thread->thread_->Start();
    thread->taskRunner_ = thread->thread_->task_runner();
    return thread;
  }

  void PostTask(const base::Location& from, const base::Closure& task) {
    if (taskRunner_) taskRunner_->PostTask(from, task);
  }

  // Lets a started thread finish what was posted, then joins it.
  void Stop() {
    if (thread_) thread_->Stop();
  }

 private:
  MyThreadImpl() = default;

  std::unique_ptr<base::Thread> thread_;
  std::unique_ptr<base::MessageLoopForUI> ownLoop_;
  std::shared_ptr<base::SingleThreadTaskRunner> taskRunner_;
};

class MainThreadImpl : public IMainThread {
 public:
  ~MainThreadImpl() override {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& [id, thread] : threads_) thread->Stop();
    threads_.clear();
  }

  void Start() override {
    for (int id : {kMainThreadUI, kMainThreadIO}) {
      std::lock_guard<std::mutex> hold(lock_);
      // A second start keeps the first threads.
      if (threads_.count(id)) continue;
      threads_[id] =
          id == kMainThreadUI ? MyThreadImpl::Adopt() : MyThreadImpl::StartNew(ThreadName(id));
    }
  }

  void PostTask(int threadId, const base::Location& from, const base::Closure& task) override {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = threads_.find(threadId);
    if (found != threads_.end()) found->second->PostTask(from, task);
  }

 private:
  std::mutex lock_;
  std::map<int, std::unique_ptr<MyThreadImpl>> threads_;
};

}  // namespace

std::unique_ptr<IMainThread> CreateMainThread() { return std::make_unique<MainThreadImpl>(); }
