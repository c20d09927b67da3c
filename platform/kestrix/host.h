// Host side of the framework: what a loader gives the plug-ins it loads.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fundo/callback.h"
#include "platform/fundo/location.h"
#include "platform/kestrix/event_table.h"
#include "platform/kestrix/plugin.h"

namespace base {
class SingleThreadTaskRunner;
}

class IPluginHost : public IEventSet {
 public:
  // Runs `task` on the host's UI loop. False when it cannot be posted.
  virtual bool CallInLoop(const base::Location& from_here, const base::Closure& task) = 0;
  virtual void* QueryInterface(const char* name) = 0;
  virtual int Reserved1(void* arg) = 0;
  virtual HWND GetHostWnd() = 0;
  virtual void Reserved2(void* a, void* b, void* c) = 0;
  virtual void* GetExtensionPointRepository() = 0;
  // The loader is about to destroy the host.
  virtual void DestoryHost() = 0;
};

// Made on the UI thread: CallInLoop posts to the loop of the thread that
// constructed it.
class CPluginDefaultHost : public IPluginHost {
 public:
  CPluginDefaultHost();
  ~CPluginDefaultHost() override;
  CPluginDefaultHost(const CPluginDefaultHost&) = delete;
  CPluginDefaultHost& operator=(const CPluginDefaultHost&) = delete;

  void Subscribe(const wchar_t* event, CPluginDelegateBase& delegate) override;
  void UnSubscribe(const wchar_t* event, CPluginDelegateBase& delegate) override;
  bool FireEvent(const wchar_t* event, void* data) override;
  bool CallInLoop(const base::Location& from_here, const base::Closure& task) override;
  // This object for "IPluginHost" (any case), else null.
  void* QueryInterface(const char* name) override;
  int Reserved1(void*) override { return 0; }
  HWND GetHostWnd() override { return nullptr; }
  void Reserved2(void*, void*, void*) override {}
  void* GetExtensionPointRepository() override { return nullptr; }
  void DestoryHost() override {}

 private:
  std::shared_ptr<base::SingleThreadTaskRunner> task_runner_;
  kestrix::EventTable events_;
};
