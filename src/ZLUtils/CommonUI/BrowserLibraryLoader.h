// The browser library (libwebvane.so in the program folder), loaded once per
// process at the first page that needs it and released at shut-down
// (zl_common_uninit). A failed load is logged and not retried; every browser
// control then stays empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/dll_module.h"

namespace kavowebvane {
class IBrowserCreator;
}

class BrowserLibraryLoader {
 public:
  // The loader, made (and the library loaded) on first call.
  static BrowserLibraryLoader* Get(const std::string& version);
  // The loader when it exists, else null.
  static BrowserLibraryLoader* Current();
  // Destroys the library's creator and every browser with it, and forgets the
  // loader. A later Get loads again.
  static void Release();

  ~BrowserLibraryLoader();
  BrowserLibraryLoader(const BrowserLibraryLoader&) = delete;
  BrowserLibraryLoader& operator=(const BrowserLibraryLoader&) = delete;

  // Null when the library or its entry point is missing.
  kavowebvane::IBrowserCreator* creator() const { return creator_; }
  // Tells loaders apart: browsers of an earlier loader are gone.
  uint64_t serial() const { return serial_; }

 private:
  BrowserLibraryLoader(const std::string& version, uint64_t serial);

  os::DllModule module_;
  kavowebvane::IBrowserCreator* creator_ = nullptr;
  const uint64_t serial_;
};
