// Named event sources: handlers subscribe to an event by name and run when
// the owner fires that name.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/orvo/delegate.h"

namespace Orvo {

class CEventSetsBase {
 public:
  CEventSetsBase();
  virtual ~CEventSetsBase();
  CEventSetsBase(const CEventSetsBase&) = delete;
  CEventSetsBase& operator=(const CEventSetsBase&) = delete;

  bool Subscribe(const wchar_t* event, const CDelegateBase& delegate);
  bool UnSubscribe(const wchar_t* event, const CDelegateBase& delegate);
  // Removes every handler of every event.
  void UnSubscribeAll();
  bool HasSubscribers(const wchar_t* event) const;
  // Runs the handlers of `event` with `data`; false when one answered false.
  bool FireEvent(const wchar_t* event, void* data);

 private:
  // Sources are created on demand and kept until destruction, so a handler may
  // change subscriptions while its event runs.
  std::map<std::wstring, std::unique_ptr<CEventSource>> events_;
};

}  // namespace Orvo
