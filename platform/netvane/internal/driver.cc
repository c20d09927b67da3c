/*
 * Drives a set of libcurl transfers on one multi handle. A transfer whose body is not ready yet is
 * held in transfers_ and also listed in waiting_for_file_, outside libcurl; StartBodies moves it
 * into the multi handle once it is ready. Step is the loop body: start ready bodies, perform,
 * collect finished, cancelled and stalled transfers, and wait only when nothing ended. Every
 * removal goes through Take, which uses waiting_for_file_ to know whether libcurl holds the
 * handle.
 */
#include "platform/netvane/internal/driver.h"

#include <algorithm>
#include <utility>

namespace nvane::internal {

Driver::Driver() : multi_(curl_multi_init()) {}

Driver::~Driver() {
  while (!transfers_.empty()) Take(transfers_.size() - 1);
  curl_multi_cleanup(multi_);
}

std::vector<Driver::Ended> Driver::Add(std::unique_ptr<Transfer> transfer) {
  std::vector<Ended> ended;
  transfer->SetWaker(multi_);
  if (transfer->BodyReady() != kOk) {
    waiting_for_file_.push_back(transfer.get());
    transfers_.push_back(std::move(transfer));
    return ended;
  }
  // If the transfer cannot join the multi handle, it comes back at once with CURLE_FAILED_INIT and
  // is never stored.
  if (curl_multi_add_handle(multi_, transfer->handle()) != CURLM_OK) {
    ended.push_back({std::move(transfer), CURLE_FAILED_INIT});
    return ended;
  }
  transfers_.push_back(std::move(transfer));
  return ended;
}

std::unique_ptr<Transfer> Driver::Take(std::size_t index) {
  std::unique_ptr<Transfer> transfer = std::move(transfers_[index]);
  transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(index));
  transfer->SetWaker(nullptr);
  const auto waiting =
      std::find(waiting_for_file_.begin(), waiting_for_file_.end(), transfer.get());
  if (waiting != waiting_for_file_.end())
    waiting_for_file_.erase(waiting);
  else
    curl_multi_remove_handle(multi_, transfer->handle());
  return transfer;
}

// True for any stored transfer that is not waiting for its body, which is exactly those added to
// the multi handle.
bool Driver::InMulti(const Transfer& transfer) const {
  return std::find(waiting_for_file_.begin(), waiting_for_file_.end(), &transfer) ==
         waiting_for_file_.end();
}

void Driver::StartBodies(std::vector<Ended>* ended) {
  // Walking backwards keeps lower indices valid after Take erases index i.
  for (std::size_t i = transfers_.size(); i-- > 0;) {
    Transfer& transfer = *transfers_[i];
    if (InMulti(transfer)) {
      transfer.ResumeBody();
      continue;
    }
    const int ready = transfer.BodyReady();
    if (ready == kPending) continue;
    if (ready != kOk) {
      ended->push_back({Take(i), ready});
      continue;
    }
    waiting_for_file_.erase(
        std::find(waiting_for_file_.begin(), waiting_for_file_.end(), &transfer));
    if (curl_multi_add_handle(multi_, transfer.handle()) != CURLM_OK) {
      waiting_for_file_.push_back(&transfer);  // not in libcurl: Take must not remove it
      ended->push_back({Take(i), CURLE_FAILED_INIT});
    }
  }
}

std::vector<std::unique_ptr<Transfer>> Driver::RemoveIf(
    const std::function<bool(const Transfer&)>& match) {
  std::vector<std::unique_ptr<Transfer>> removed;
  for (std::size_t i = transfers_.size(); i-- > 0;)
    if (match(*transfers_[i])) removed.push_back(Take(i));
  return removed;
}

std::vector<Driver::Ended> Driver::Step(int max_wait_ms) {
  std::vector<Ended> ended;
  // With no transfers, Step returns at once without waiting.
  if (transfers_.empty()) return ended;
  StartBodies(&ended);
  int running = 0;
  curl_multi_perform(multi_, &running);

  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    // Finds the finished easy handle's transfer; the break is needed because Take has shifted the
    // indices.
    for (std::size_t i = 0; i < transfers_.size(); ++i) {
      if (transfers_[i]->handle() == message->easy_handle) {
        const int error = message->data.result;
        ended.push_back({Take(i), error});
        break;
      }
    }
  }

  const int64_t now = NowMs();
  for (std::size_t i = transfers_.size(); i-- > 0;) {
    transfers_[i]->Sample(now);
    // A cancel request wins over a stall in the same step.
    if (transfers_[i]->task()->cancel_requested())
      ended.push_back({Take(i), kCancelled});
    else if (transfers_[i]->Stalled(now))
      ended.push_back({Take(i), kTimeout});
  }

  // Waiting only when nothing ended lets results return at once; Wakeup, which calls
  // curl_multi_wakeup, can end the wait early.
  if (ended.empty() && !transfers_.empty())
    curl_multi_poll(multi_, nullptr, 0, max_wait_ms, nullptr);
  return ended;
}

void Driver::Wakeup() { curl_multi_wakeup(multi_); }

}  // namespace nvane::internal
