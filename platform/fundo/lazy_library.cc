/*
 * Resolves trampoline groups. Both entry functions run BindAll under the group's once_flag, so the
 * libraries are opened and the slots filled at most once, whichever caller comes first.
 * BindLazyEntryPoint treats failure as fatal; TryBindLazyEntryPoints only logs it.
 */
#include "platform/fundo/lazy_library.h"

#include <dlfcn.h>

#include <atomic>

#include "platform/fundo/logging.h"

namespace base {

namespace {

// Fills every slot, or none; on failure `error` says what is missing.
bool BindAll(const std::vector<std::string>& libraries, const LazyEntryPoints& group,
             std::string* error) {
  std::vector<void*> handles;
  for (const std::string& name : libraries) {
    // RTLD_NOW resolves the library's own symbols at load, so a missing dependency fails here
    // rather than on a later call.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      *error = "Load " + name + " fail, error: " + dlerror();
      return false;
    }
    handles.push_back(handle);
  }
  std::vector<void*> addresses(group.count, nullptr);
  for (std::size_t i = 0; i < group.count; ++i) {
    // The first library in the list that has the name wins.
    for (void* handle : handles) {
      if ((addresses[i] = dlsym(handle, group.names[i]))) break;
    }
    if (!addresses[i]) {
      *error = std::string("No entry point ") + group.names[i] + " in " + libraries.back();
      return false;
    }
  }
  // These release stores pair with the acquire load in BindLazyEntryPoint.
  for (std::size_t i = 0; i < group.count; ++i)
    std::atomic_ref<void*>(group.slots[i]).store(addresses[i], std::memory_order_release);
  return true;
}

}  // namespace

void* BindLazyEntryPoint(std::once_flag& once, const std::vector<std::string>& libraries,
                         const LazyEntryPoints& group, std::size_t index, void (*after_bind)()) {
  std::call_once(once, [&] {
    std::string error;
    // LOG(FATAL) aborts, so after_bind runs only once every slot is set.
    if (!BindAll(libraries, group, &error)) LOG(FATAL) << error;
    if (after_bind) after_bind();
  });
  return std::atomic_ref<void*>(group.slots[index]).load(std::memory_order_acquire);
}

bool TryBindLazyEntryPoints(std::once_flag& once, const std::vector<std::string>& libraries,
                            const LazyEntryPoints& group) {
  bool bound = false;
  std::call_once(once, [&] {
    std::string error;
    bound = BindAll(libraries, group, &error);
    if (!bound) LOG(WARNING) << error;
  });
  return bound;
}

}  // namespace base
