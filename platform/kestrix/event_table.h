// Named events and their subscribers, shared by plug-ins and hosts.
#pragma once

#include <map>
#include <string>
#include <vector>

class CPluginDelegateBase;

namespace kestrix {

class EventTable {
 public:
  // A delegate is added once per event however often it subscribes.
  void Subscribe(const wchar_t* event, CPluginDelegateBase& delegate);
  void UnSubscribe(const wchar_t* event, CPluginDelegateBase& delegate);
  // Calls the subscribers in subscription order; true when there was one. A
  // subscriber may unsubscribe while it runs.
  bool Fire(const wchar_t* event, void* data) const;

 private:
  std::map<std::wstring, std::vector<CPluginDelegateBase*>> events_;
};

}  // namespace kestrix
