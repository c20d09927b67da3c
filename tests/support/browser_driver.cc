/*
 * Finds the headless page behind a BrowserControlUI through a function exported by the
 * already-loaded libwebvane.so, then forwards reads, scripts and link follows to it. Each call
 * repeats the lookup, so a page that appears later is picked up; WaitForLoads pumps the UI loop
 * until the page reports enough finished loads.
 */
#include "tests/support/browser_driver.h"

#include <dlfcn.h>

#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/CommonUI/BrowserControlWnd.h"
#include "ZLUtils/PathUtils.h"
#include "platform/fundo/strings.h"
#include "platform/webvane/headless_page.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

FindHeadlessPageFunction FindFunction() {
  const std::string path =
      base::WideToUTF8(PathString(get_module_dir(nullptr)).Append(L"libwebvane.so").value());
  // Only a library the client has loaded already.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD yields a handle only when the library is already in the process; otherwise there
  // is no page.
  if (!handle) return nullptr;
  auto find = reinterpret_cast<FindHeadlessPageFunction>(dlsym(handle, "WebvaneHeadlessPage"));
  dlclose(handle);  // the client's reference keeps it loaded
  return find;
}

}  // namespace

kavowebvane::IHeadlessPage* BrowserDriver::PageOf(BrowserControlUI* control) {
  if (!control || !control->window() || !control->window()->browser()) return nullptr;
  FindHeadlessPageFunction find = FindFunction();
  return find ? find(control->window()->GetHWND()) : nullptr;
}

bool BrowserDriver::WaitForLoads(BrowserControlUI* control, int count, base::TimeDelta limit) {
  const bool loaded = UiDriver::PumpUntil(
      [&] {
        kavowebvane::IHeadlessPage* page = PageOf(control);
        return page && page->GetLoadCount() >= count && !page->IsLoading();
      },
      limit);
  // Pumped even after a timeout, so tasks queued by the last load have run before the caller looks
  // at the page.
  UiDriver::PumpUntilIdle();
  return loaded;
}

std::string BrowserDriver::Url(BrowserControlUI* control) {
  kavowebvane::IHeadlessPage* page = PageOf(control);
  return page ? page->GetUrl() : std::string();
}

std::string BrowserDriver::BodyText(BrowserControlUI* control) {
  kavowebvane::IHeadlessPage* page = PageOf(control);
  return page ? page->GetBodyText() : std::string();
}

bool BrowserDriver::RunScript(BrowserControlUI* control, const std::string& script,
                              std::string* result) {
  kavowebvane::IHeadlessPage* page = PageOf(control);
  return page && page->RunScript(script, result);
}

bool BrowserDriver::FollowLink(BrowserControlUI* control, const std::string& url) {
  kavowebvane::IHeadlessPage* page = PageOf(control);
  if (!page) return false;
  // True only says a page was there; the navigation itself is awaited with WaitForLoads.
  page->FollowLink(url);
  return true;
}

}  // namespace zl::test
