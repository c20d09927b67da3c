// A shared library loaded at run time; unloaded when the object goes.
#pragma once

#include <string>

namespace os {

class DllModule {
 public:
  DllModule() = default;
  ~DllModule();
  DllModule(DllModule&& other) noexcept;
  DllModule& operator=(DllModule&& other) noexcept;
  DllModule(const DllModule&) = delete;
  DllModule& operator=(const DllModule&) = delete;

  // Frees what is loaded, then loads `path` with every symbol bound now and
  // kept local, plus dlopen() flags in `extraFlags` (RTLD_NODELETE for a
  // library that cannot be unloaded). A path without "/" is searched as
  // dlopen() does.
  bool Load(const std::wstring& path, int extraFlags = 0);
  bool IsLoaded() const { return handle_ != nullptr; }
  // Null when nothing is loaded or the symbol is missing.
  void* GetFunction(const char* name) const;
  template <typename F>
  F GetFunctionAs(const char* name) const {
    return reinterpret_cast<F>(GetFunction(name));
  }
  void Free();
  // The loader's message for the last failure.
  const std::string& last_error() const { return last_error_; }

 private:
  void* handle_ = nullptr;
  mutable std::string last_error_;
};

}  // namespace os
