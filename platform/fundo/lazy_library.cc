#include "platform/fundo/lazy_library.h"

#include <dlfcn.h>

#include <atomic>

#include "platform/fundo/logging.h"

namespace base {

namespace {

void BindAll(const std::vector<std::string>& libraries, const LazyEntryPoints& group) {
  std::vector<void*> handles;
  for (const std::string& name : libraries) {
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) LOG(FATAL) << "Load " << name << " fail, error: " << dlerror();
    handles.push_back(handle);
  }
  for (std::size_t i = 0; i < group.count; ++i) {
    void* address = nullptr;
    for (void* handle : handles) {
      if ((address = dlsym(handle, group.names[i]))) break;
    }
    if (!address) LOG(FATAL) << "No entry point " << group.names[i] << " in " << libraries.back();
    std::atomic_ref<void*>(group.slots[i]).store(address, std::memory_order_release);
  }
}

}  // namespace

void* BindLazyEntryPoint(std::once_flag& once, const std::vector<std::string>& libraries,
                         const LazyEntryPoints& group, std::size_t index, void (*after_bind)()) {
  std::call_once(once, [&] {
    BindAll(libraries, group);
    if (after_bind) after_bind();
  });
  return std::atomic_ref<void*>(group.slots[index]).load(std::memory_order_acquire);
}

}  // namespace base
