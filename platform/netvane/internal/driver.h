// A libcurl multi handle and the transfers on it, driven by one thread at a
// time: the library thread, or a caller of the blocking client.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/netvane/internal/transfer.h"

namespace nvane::internal {

class Driver {
 public:
  Driver();
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  struct Ended {
    std::unique_ptr<Transfer> transfer;
    int error;
  };

  // Adds a prepared transfer; when libcurl refuses it, it comes back ended.
  // One whose body waits for its file joins libcurl once the file is open.
  std::vector<Ended> Add(std::unique_ptr<Transfer> transfer);
  // Takes out the transfers that match, unfinished.
  std::vector<std::unique_ptr<Transfer>> RemoveIf(
      const std::function<bool(const Transfer&)>& match);
  // Moves every transfer on; returns those that ended (done, failed, cancelled
  // or stalled). When none ended, waits up to `max_wait_ms` for activity or a
  // Wakeup().
  std::vector<Ended> Step(int max_wait_ms);
  // Ends a wait of Step early; callable from any thread.
  void Wakeup();

  bool empty() const { return transfers_.empty(); }
  const std::vector<std::unique_ptr<Transfer>>& transfers() const { return transfers_; }

 private:
  std::unique_ptr<Transfer> Take(std::size_t index);
  // Hands transfers whose file opened to libcurl, ends those whose file
  // failed, and resumes bodies whose bytes came.
  void StartBodies(std::vector<Ended>* ended);
  bool InMulti(const Transfer& transfer) const;

  CURLM* const multi_;
  std::vector<std::unique_ptr<Transfer>> transfers_;
  std::vector<const Transfer*> waiting_for_file_;  // of transfers_, not yet in libcurl
};

}  // namespace nvane::internal
