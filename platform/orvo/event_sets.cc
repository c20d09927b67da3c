/*
 * Maps event names to event sources. A source is created at the first subscription and never
 * removed, so firing simply forwards to that source's run.
 */
#include "platform/orvo/event_sets.h"

namespace Orvo {

CEventSetsBase::CEventSetsBase() = default;
CEventSetsBase::~CEventSetsBase() = default;

bool CEventSetsBase::Subscribe(const wchar_t* event, const CDelegateBase& delegate) {
  // Null and empty names are refused, so no source ever has an empty name.
  if (!event || !*event) return false;
  auto& source = events_[event];
  if (!source) source = std::make_unique<CEventSource>();
  *source += delegate;
  return true;
}

bool CEventSetsBase::UnSubscribe(const wchar_t* event, const CDelegateBase& delegate) {
  if (!event) return false;
  auto found = events_.find(event);
  if (found == events_.end()) return false;
  const size_t before = found->second->size();
  *found->second -= delegate;
  // True only when a matching delegate was actually removed; the source removes just the first
  // match.
  return found->second->size() < before;
}

void CEventSetsBase::UnSubscribeAll() {
  for (auto& [name, source] : events_) source->Clear();
}

bool CEventSetsBase::HasSubscribers(const wchar_t* event) const {
  if (!event) return false;
  auto found = events_.find(event);
  return found != events_.end() && static_cast<bool>(*found->second);
}

bool CEventSetsBase::FireEvent(const wchar_t* event, void* data) {
  if (!event) return true;
  auto found = events_.find(event);
  // An event nobody ever subscribed to counts as not stopped.
  if (found == events_.end()) return true;
  return (*found->second)(data);
}

}  // namespace Orvo
