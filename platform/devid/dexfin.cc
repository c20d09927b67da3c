// libDexfin: the device fingerprint, delivered from the library's own thread.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/devid/dfp_callback.h"
#include "platform/devid/machine_id.h"

namespace {

constexpr char kSalt[] = "dexfin-fingerprint:";

struct Request {
  IDfpCallback* callback;
  std::wstring fingerprint;
};

// One worker thread answers the requests in order. The object is a static of
// this library, so its destructor runs at dlclose() (or exit): it lets the
// worker answer what is queued and joins it, and no code of an unloaded
// library is left running.
class Worker {
 public:
  Worker() = default;
  ~Worker() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Post(Request request) {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(request));
      if (!thread_.joinable()) thread_ = std::thread(&Worker::Run, this);
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // Stopping, and everything is answered.
      Request request = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      // The callback may delete itself: it is not touched after this call.
      request.callback->OnDfp(request.fingerprint.c_str());
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

Worker& TheWorker() {
  static Worker worker;
  return worker;
}

}  // namespace

// Returns 1 when the request is taken: `callback->OnDfp()` then runs once,
// later, on another thread. Returns 0 for a null callback or when the machine
// has no id; the callback is then not taken and stays the caller's to free.
extern "C" __attribute__((visibility("default"))) int get_dfp(IDfpCallback* callback) {
  if (!callback) return 0;
  const auto machine_id = devid::ReadMachineId();
  if (!machine_id) return 0;
  const std::string hex = devid::SaltedHash(kSalt, *machine_id);
  if (hex.empty()) return 0;
  TheWorker().Post({callback, std::wstring(hex.begin(), hex.end())});
  return 1;
}
