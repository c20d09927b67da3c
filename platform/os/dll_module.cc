/*
 * Wraps a dlopen() handle with move-only ownership: Load opens a library, GetFunction looks
 * symbols up, and Free, the destructor and move assignment close it, each recording the loader's
 * message in last_error_ when a step fails.
 */
#include "platform/os/dll_module.h"

#include <dlfcn.h>

#include <utility>

#include "platform/fundo/strings.h"

namespace os {
namespace {

std::string LoaderError(const char* fallback) {
  const char* error = dlerror();
  return error ? error : fallback;
}

}  // namespace

DllModule::~DllModule() { Free(); }

DllModule::DllModule(DllModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), last_error_(std::move(other.last_error_)) {}

DllModule& DllModule::operator=(DllModule&& other) noexcept {
  if (this != &other) {
    Free();
    handle_ = std::exchange(other.handle_, nullptr);
    last_error_ = std::move(other.last_error_);
  }
  return *this;
}

bool DllModule::Load(const std::wstring& path, int extraFlags) {
  Free();
  if (path.empty()) {
    last_error_ = "empty library path";
    return false;
  }
  handle_ = dlopen(base::WideToUTF8(path).c_str(), RTLD_NOW | RTLD_LOCAL | extraFlags);
  if (!handle_) {
    last_error_ = LoaderError("dlopen failed");
    return false;
  }
  return true;
}

void* DllModule::GetFunction(const char* name) const {
  if (!handle_) {
    last_error_ = "no library loaded";
    return nullptr;
  }
  if (!name) {
    last_error_ = "no symbol name";
    return nullptr;
  }
  // Clears any stale error so that a null result can be told apart: a message then means the
  // symbol is missing, while no message means the symbol exists and its value is null.
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (!symbol) last_error_ = LoaderError("symbol is null");
  return symbol;
}

void DllModule::Free() {
  if (!handle_) return;
  // The handle is cleared before dlclose, so the object counts as unloaded even when closing
  // fails.
  if (dlclose(std::exchange(handle_, nullptr)) != 0) last_error_ = LoaderError("dlclose failed");
}

}  // namespace os
