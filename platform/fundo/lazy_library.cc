#include "platform/fundo/lazy_library.h"

#include <dlfcn.h>

#include <atomic>

#include "platform/fundo/logging.h"

namespace base {

void BindLazyEntryPoints(const std::vector<std::string>& libraries, void** slots,
                         const char* const* names, std::size_t count) {
  std::vector<void*> handles;
  for (const std::string& name : libraries) {
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) LOG(FATAL) << "Load " << name << " fail, error: " << dlerror();
    handles.push_back(handle);
  }
  for (std::size_t i = 0; i < count; ++i) {
    void* address = nullptr;
    for (void* handle : handles) {
      if ((address = dlsym(handle, names[i]))) break;
    }
    if (!address) LOG(FATAL) << "No entry point " << names[i] << " in " << libraries.back();
    std::atomic_ref<void*>(slots[i]).store(address, std::memory_order_release);
  }
}

void* LazyEntryPoint(void** slots, std::size_t index) {
  return std::atomic_ref<void*>(slots[index]).load(std::memory_order_acquire);
}

}  // namespace base
