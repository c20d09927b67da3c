// Makes and keeps the stand-in browsers.
#pragma once

#include <map>
#include <memory>

#include "platform/webvane/internal/headless_browser.h"
#include "platform/webvane/webvane.h"

namespace kavowebvane::internal {

class HeadlessCreator final : public IBrowserCreator {
 public:
  HeadlessCreator();
  ~HeadlessCreator() override;

  void CreateBrowser(WindowInfo window, BrowserInfo info, MaxFlashInfo flash,
                     const base::Callback<void(IBrowser*)>& created,
                     IBrowserCallBack* callback) override;
  void DestroyBrowser(IBrowser* browser) override;
  void Init(const char* version) override;

  // The stand-in hosted by that window, or null.
  IHeadlessPage* FindPage(void* host) const;

 private:
  std::map<IBrowser*, std::unique_ptr<HeadlessBrowser>> browsers_;
};

}  // namespace kavowebvane::internal
