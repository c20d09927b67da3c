/*
 * Keeps one process-wide loader of the browser library. Each new loader gets a serial one higher
 * than the last, so views from a released loader can be told apart. The constructor maps the
 * library and asks it for a creator; the destructor lets the library destroy that creator before
 * the module is freed.
 */
#include "ZLUtils/CommonUI/BrowserLibraryLoader.h"

#include <dlfcn.h>

#include "ZLUtils/PathUtils.h"
#include "platform/fundo/logging.h"
#include "platform/webvane/webvane.h"

namespace {

constexpr wchar_t kLibraryName[] = L"libwebvane.so";

std::unique_ptr<BrowserLibraryLoader> g_loader;
uint64_t g_serial = 0;

}  // namespace

BrowserLibraryLoader* BrowserLibraryLoader::Get(const std::string& version) {
  // The version counts only on the call that builds the loader. Later calls return the existing
  // loader, even one whose load failed; after one Release, the second loader gets serial 2.
  if (!g_loader) g_loader.reset(new BrowserLibraryLoader(version, ++g_serial));
  return g_loader.get();
}

BrowserLibraryLoader* BrowserLibraryLoader::Current() { return g_loader.get(); }

void BrowserLibraryLoader::Release() { g_loader.reset(); }

BrowserLibraryLoader::BrowserLibraryLoader(const std::string& version, uint64_t serial)
    : serial_(serial) {
  const std::wstring path = PathString(get_module_dir(nullptr)).Append(kLibraryName).value();
  // The web engine's types stay registered for the life of the process, so
  // the library is never unmapped.
  if (!module_.Load(path, RTLD_NODELETE)) {
    LOG(ERROR) << "Load browser fail, error: " << module_.last_error();
    return;
  }
  auto create = module_.GetFunctionAs<CreateBrowserCreatorFunction>("CreateBrowserCreator");
  // A missing entry point or a null result leaves creator_ null, which CreateBrowser then reports
  // as a failure.
  creator_ = create ? create(0, 1) : nullptr;
  if (creator_) creator_->Init(version.c_str());
}

BrowserLibraryLoader::~BrowserLibraryLoader() {
  // A loader whose load failed has nothing to tear down.
  if (!module_.IsLoaded()) return;
  auto destroy = module_.GetFunctionAs<DestroyBrowserCreatorFunction>("DestroyBrowserCreator");
  if (destroy) destroy();
  creator_ = nullptr;
  module_.Free();
}
