/*
 * Keeps a source's delegates as owned clones, in the order they were added. Removing one during a
 * run only nulls its entry. Compact erases the nulls once no run is active, so the indexes a
 * running loop uses stay valid. A shared alive flag lets a run notice that a handler destroyed its
 * source.
 */
#include "platform/orvo/delegate.h"

#include <algorithm>

namespace Orvo {

CEventSource::CEventSource() : alive_(std::make_shared<bool>(true)) {}

CEventSource::~CEventSource() { *alive_ = false; }

CEventSource::operator bool() const { return size() > 0; }

// Counts only live entries, since removed ones may still sit in the vector as nulls.
size_t CEventSource::size() const {
  return static_cast<size_t>(std::count_if(delegates_.begin(), delegates_.end(),
                                           [](const auto& d) { return d != nullptr; }));
}

void CEventSource::operator+=(const CDelegateBase& delegate) {
  delegates_.push_back(delegate.Clone());
}

void CEventSource::operator+=(bool (*function)(void*)) { *this += CDelegateStatic(function); }

void CEventSource::operator-=(const CDelegateBase& delegate) {
  for (auto& entry : delegates_) {
    if (entry && entry->Equals(delegate)) {
      entry.reset();
      break;
    }
  }
  Compact();
}

void CEventSource::operator-=(bool (*function)(void*)) { *this -= CDelegateStatic(function); }

void CEventSource::Clear() {
  for (auto& entry : delegates_) entry.reset();
  Compact();
}

void CEventSource::Compact() {
  if (running_ > 0) return;  // the running loop indexes the vector
  std::erase_if(delegates_, [](const auto& d) { return d == nullptr; });
}

bool CEventSource::operator()(void* param) {
  const std::shared_ptr<bool> alive = alive_;
  // Delegates added during this run lie past `count` and first run on the next call.
  const size_t count = delegates_.size();
  ++running_;
  bool result = true;
  for (size_t i = 0; i < count && i < delegates_.size(); ++i) {
    CDelegateBase* delegate = delegates_[i].get();
    if (!delegate) continue;
    // Run a copy: the handler may unsubscribe itself.
    std::unique_ptr<CDelegateBase> copy = delegate->Clone();
    const bool answer = (*copy)(param);
    // Returns at once without touching members, which are gone; the local copy of the shared flag
    // is still readable.
    if (!*alive) return answer;  // the source went away inside the handler
    if (!answer) {
      result = false;
      break;
    }
  }
  --running_;
  Compact();
  return result;
}

}  // namespace Orvo
