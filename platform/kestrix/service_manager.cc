/*
 * Loads plug-in libraries by name through dlopen and owns each plug-in created in a
 * scoped_pluginptr. LoadPlugin builds the library path in the program folder and calls the
 * library's CreatePlugin export. It hands the host to a plug-in that answers IPluginWithUI and
 * wraps the result. scoped_pluginptr later calls OnUnload, then DestoryPluginEntry. The manager's
 * only state is the set of separately installed names, guarded by a mutex.
 */
#include "platform/kestrix/service_manager.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"

scoped_pluginptr::scoped_pluginptr(scoped_pluginptr&& other) noexcept
    : plugin_(std::exchange(other.plugin_, nullptr)),
      unloaded_(std::exchange(other.unloaded_, false)) {}

// Releases the current plug-in before taking the other's; self-assignment does nothing.
scoped_pluginptr& scoped_pluginptr::operator=(scoped_pluginptr&& other) noexcept {
  if (this != &other) {
    reset();
    plugin_ = std::exchange(other.plugin_, nullptr);
    unloaded_ = std::exchange(other.unloaded_, false);
  }
  return *this;
}

void scoped_pluginptr::Unload() {
  if (!plugin_ || unloaded_) return;
  // The flag is set before OnUnload, so a call made from inside OnUnload does not run it again.
  unloaded_ = true;
  plugin_->OnUnload();
}

void scoped_pluginptr::reset() {
  if (!plugin_) return;
  Unload();
  // plugin_ is cleared before DestoryPluginEntry runs, so this pointer no longer names the freed
  // object. unloaded_ is reset so the pointer can own a new plug-in.
  std::exchange(plugin_, nullptr)->DestoryPluginEntry();
  unloaded_ = false;
}

namespace {

class ServiceManager : public IServiceManager {
 public:
  scoped_pluginptr LoadPlugin(const char* name, IPluginHost* host, int /*flags*/) override {
    const std::string plugin_name = name ? name : "";
    // A "/" is refused so the name stays inside the program folder: "foo" maps to "<program
    // folder>/libfoo.so".
    if (plugin_name.empty() || plugin_name.find('/') != std::string::npos) {
      LOG(ERROR) << "plug-in name not valid: \"" << plugin_name << "\"";
      return {};
    }
    const std::string path = base::WideToUTF8(os::ProgramDir()) + "/lib" + plugin_name + ".so";
    // Plug-ins stay mapped until the process ends: objects and callbacks they
    // handed out may outlive their release.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
    if (!handle) {
      // Read right away, because dlerror reports the last dl call's failure and a later call would
      // replace it.
      const char* error = dlerror();
      // A separate plug-in whose file is absent is expected. One whose file exists but fails to
      // load still logs a warning.
      if (IsSeparate(plugin_name) && ::access(path.c_str(), F_OK) != 0) {
        LOG(INFO) << "plug-in " << plugin_name << " is installed separately and is not part of "
                  << "this client (no lib" << plugin_name << ".so in the program folder)";
        return {};
      }
      LOG(WARNING) << "plug-in " << plugin_name << " not loaded: " << (error ? error : path);
      return {};
    }
    const auto create = reinterpret_cast<CreatePluginFunction>(dlsym(handle, "CreatePlugin"));
    IPlugin* plugin = create ? create(plugin_name.c_str()) : nullptr;
    // With RTLD_NODELETE this only drops the reference; the code stays.
    dlclose(handle);
    if (!plugin) {
      LOG(WARNING) << "plug-in " << plugin_name
                   << (create ? " refused its name" : " has no CreatePlugin");
      return {};
    }
    // Only a plug-in answering IPluginWithUI gets the host; the flags argument is not used.
    if (auto* with_ui = static_cast<IPluginWithUI*>(plugin->QueryInterface("IPluginWithUI")))
      with_ui->SetHost(host);
    return scoped_pluginptr(plugin);
  }

  void AddSeparatePlugin(const char* name) override {
    if (!name) return;
    const std::lock_guard<std::mutex> hold(lock_);
    separate_.insert(name);
  }

 private:
  bool IsSeparate(const std::string& name) {
    const std::lock_guard<std::mutex> hold(lock_);
    return separate_.contains(name);
  }

  std::mutex lock_;
  std::set<std::string> separate_;
};

}  // namespace

IServiceManager* KObjectCreator::GetServiceManager() {
  // A function-local static is built once, on the first call (thread-safe since C++11), and lives
  // until the process exits.
  static ServiceManager manager;
  return &manager;
}
