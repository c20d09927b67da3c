// Loading plug-ins by name: the owning plug-in pointer and the service manager.
#pragma once

#include "platform/kestrix/host.h"
#include "platform/kestrix/plugin.h"

// Owns one loaded plug-in. Releasing it unloads the plug-in (OnUnload, unless
// the owner already did so through Unload) and then frees it through
// DestoryPluginEntry. The library stays mapped (plug-ins are never unmapped).
class scoped_pluginptr {
 public:
  scoped_pluginptr() = default;
  explicit scoped_pluginptr(IPlugin* plugin) : plugin_(plugin) {}
  ~scoped_pluginptr() { reset(); }
  scoped_pluginptr(scoped_pluginptr&& other) noexcept;
  scoped_pluginptr& operator=(scoped_pluginptr&& other) noexcept;
  scoped_pluginptr(const scoped_pluginptr&) = delete;
  scoped_pluginptr& operator=(const scoped_pluginptr&) = delete;

  IPlugin* get() const { return plugin_; }
  IPlugin* operator->() const { return plugin_; }
  explicit operator bool() const { return plugin_ != nullptr; }

  // Calls OnUnload once; later calls and reset() do not repeat it.
  void Unload();
  // Unloads if needed, then frees the plug-in.
  void reset();

 private:
  IPlugin* plugin_ = nullptr;
  bool unloaded_ = false;
};

class IServiceManager {
 public:
  virtual ~IServiceManager() = default;
  // Loads lib<name>.so from the program folder and asks its CreatePlugin for
  // `name`; the plug-in gets `host` (not owned). Empty when the library or
  // its entry point is missing or the entry point answers null.
  virtual scoped_pluginptr LoadPlugin(const char* name, IPluginHost* host, int flags) = 0;
  // Names a plug-in that is installed separately from this client. When its
  // library is not in the program folder, a load logs that as information,
  // not as a fault; when it is there, it loads like any other.
  virtual void AddSeparatePlugin(const char* name) = 0;
};

class KObjectCreator {
 public:
  // The process-wide service manager; never null.
  static IServiceManager* GetServiceManager();
};

// The one export of a plug-in library.
using CreatePluginFunction = IPlugin* (*)(const char* name);
