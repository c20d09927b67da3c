#include "platform/webvane/internal/headless_creator.h"

#include "platform/fundo/logging.h"
#include "platform/netvane/netvane.h"

namespace kavowebvane::internal {

HeadlessCreator::HeadlessCreator() = default;
HeadlessCreator::~HeadlessCreator() = default;

void HeadlessCreator::Init(const char* version) {
  nvane::GetNetvaneFactory()->Init();
  LOG(INFO) << "webvane stand-in ready for " << (version ? version : "");
}

void HeadlessCreator::CreateBrowser(WindowInfo window, BrowserInfo info, MaxFlashInfo,
                                    const base::Callback<void(IBrowser*)>& created,
                                    IBrowserCallBack* callback) {
  auto browser = std::make_unique<HeadlessBrowser>(window, callback);
  HeadlessBrowser* raw = browser.get();
  // The browser is stored before Start runs, so the map already holds it when Start begins its
  // first load.
  browsers_[raw] = std::move(browser);
  raw->Start(info.url, created);
}

// Erasing frees the browser through its unique_ptr; an address not in the map is ignored.
void HeadlessCreator::DestroyBrowser(IBrowser* browser) { browsers_.erase(browser); }

IHeadlessPage* HeadlessCreator::FindPage(void* host) const {
  // A linear scan in key (address) order; with two browsers on one host window, the first in that
  // order wins.
  for (const auto& [key, browser] : browsers_)
    if (browser->host() == host) return browser.get();
  return nullptr;
}

}  // namespace kavowebvane::internal
