// Plug-in side of the framework: the interfaces a plug-in offers its host and
// the default plug-in object that plug-ins derive from.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/fundo/weak_ptr.h"
#include "platform/kestrix/event_table.h"
#include "platform/skindo/core/win_types.h"

namespace DuiLib {
class CControlUI;
}

class IPluginHost;
class IIpcData;
struct sEventInfo;

// A subscriber of a named event; called with the event's data.
class CPluginDelegateBase {
 public:
  virtual ~CPluginDelegateBase() = default;
  virtual void Invoke(void* data) = 0;
};

class IEventSet {
 public:
  virtual ~IEventSet() = default;
  virtual void Subscribe(const wchar_t* event, CPluginDelegateBase& delegate) = 0;
  virtual void UnSubscribe(const wchar_t* event, CPluginDelegateBase& delegate) = 0;
  // True when at least one subscriber was called.
  virtual bool FireEvent(const wchar_t* event, void* data) = 0;
};

class IPlugin : public IEventSet {
 public:
  virtual bool IsUIPlugin() = 0;
  // Frees the plug-in object; the owning pointer calls it.
  virtual void DestoryPluginEntry() = 0;
  virtual sEventInfo* ProcessRemoteEvent(IIpcData* data) = 0;
  virtual bool OnLoad() = 0;
  virtual void OnCommandLine(const wchar_t* text) = 0;
  virtual void SetAttribute(const wchar_t* key, const wchar_t* value) = 0;
  virtual const char* GetName() = 0;
  virtual base::WeakPtr<IPlugin> GetWeakRef() = 0;
  virtual const char* NativeCall(const char* method, const char* args) = 0;
  virtual void OnDomainMessage(const wchar_t* domain, IIpcData* data) = 0;
  // This object for "IPlugin", "IPluginWithUI" and "IThis" (any case), else null.
  virtual void* QueryInterface(const char* name) = 0;
  virtual void OnUnload() = 0;
  virtual void Reserved1() = 0;
  virtual void Reserved2() = 0;
  virtual void OnHostDestory() = 0;
};

class IPluginWithUI : public IPlugin {
 public:
  virtual void SetParent(HWND parent) = 0;
  virtual void Show(bool show) = 0;
  virtual void ShowModal() = 0;
  virtual void Close() = 0;
  virtual void SetPos(RECT pos) = 0;
  virtual RECT GetPos() = 0;
  virtual DuiLib::CControlUI* CreateControl(const wchar_t* class_name) = 0;
  virtual void Reserved3(void* arg) = 0;
  virtual void SetHost(IPluginHost* host) = 0;
};

// The framework's own behaviour of every operation; plug-ins override what
// they need. Objects are created with new by CreatePlugin and freed by
// DestoryPluginEntry.
class CDefaultPlugin : public IPluginWithUI {
 public:
  explicit CDefaultPlugin(IPluginHost* host);
  ~CDefaultPlugin() override;
  CDefaultPlugin(const CDefaultPlugin&) = delete;
  CDefaultPlugin& operator=(const CDefaultPlugin&) = delete;

  void Subscribe(const wchar_t* event, CPluginDelegateBase& delegate) override;
  void UnSubscribe(const wchar_t* event, CPluginDelegateBase& delegate) override;
  bool FireEvent(const wchar_t* event, void* data) override;
  bool IsUIPlugin() override { return true; }
  void DestoryPluginEntry() override;
  sEventInfo* ProcessRemoteEvent(IIpcData*) override { return nullptr; }
  bool OnLoad() override { return true; }
  void OnCommandLine(const wchar_t*) override {}
  // Kept in the attribute map; read back with GetAttribute.
  void SetAttribute(const wchar_t* key, const wchar_t* value) override;
  const char* GetName() override { return ""; }
  base::WeakPtr<IPlugin> GetWeakRef() override { return weak_factory_.GetWeakPtr(); }
  const char* NativeCall(const char*, const char*) override { return nullptr; }
  void OnDomainMessage(const wchar_t*, IIpcData*) override {}
  void* QueryInterface(const char* name) override;
  void OnUnload() override {}
  void Reserved1() override {}
  void Reserved2() override {}
  // The host is going away: forget it.
  void OnHostDestory() override { host_ = nullptr; }

  void SetParent(HWND parent) override { parent_ = parent; }
  void Show(bool show) override { visible_ = show; }
  void ShowModal() override { visible_ = true; }
  void Close() override { visible_ = false; }
  void SetPos(RECT pos) override { pos_ = pos; }
  RECT GetPos() override { return pos_; }
  DuiLib::CControlUI* CreateControl(const wchar_t*) override { return nullptr; }
  void Reserved3(void*) override {}
  void SetHost(IPluginHost* host) override { host_ = host; }

  IPluginHost* host() const { return host_; }
  HWND parent() const { return parent_; }
  bool visible() const { return visible_; }
  // Empty when the key was never set.
  std::wstring GetAttribute(const std::wstring& key) const;

 private:
  IPluginHost* host_;
  HWND parent_ = nullptr;
  bool visible_ = false;
  RECT pos_{};
  kestrix::EventTable events_;
  std::map<std::wstring, std::wstring> attributes_;
  base::WeakPtrFactory<IPlugin> weak_factory_{this};
};

// Case-insensitive ASCII comparison used for interface names.
bool PluginNameEqualsIgnoreCase(const char* a, const char* b);
