/*
 * Keeps an ordered list of delegate pointers for each event name and calls them on Fire. Only
 * pointers are stored, so a delegate must be unsubscribed before it is destroyed.
 */
#include "platform/kestrix/event_table.h"

#include <algorithm>

#include "platform/kestrix/plugin.h"

namespace kestrix {

void EventTable::Subscribe(const wchar_t* event, CPluginDelegateBase& delegate) {
  if (!event) return;
  auto& list = events_[event];
  if (std::find(list.begin(), list.end(), &delegate) == list.end()) list.push_back(&delegate);
}

void EventTable::UnSubscribe(const wchar_t* event, CPluginDelegateBase& delegate) {
  if (!event) return;
  const auto it = events_.find(event);
  if (it == events_.end()) return;
  std::erase(it->second, &delegate);
  // Dropping an emptied list means any entry that is found always has a subscriber.
  if (it->second.empty()) events_.erase(it);
}

bool EventTable::Fire(const wchar_t* event, void* data) const {
  if (!event) return false;
  const auto it = events_.find(event);
  if (it == events_.end()) return false;
  // Fire works on a copy, so unsubscribing mid-call leaves the loop intact. A delegate removed by
  // an earlier subscriber in the same call is still called.
  const std::vector<CPluginDelegateBase*> subscribers = it->second;
  for (CPluginDelegateBase* delegate : subscribers) delegate->Invoke(data);
  return !subscribers.empty();
}

}  // namespace kestrix
