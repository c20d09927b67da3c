// Makes and keeps the web views of the gtk window backend; all share one
// web context whose website data is not kept. Destroying the creator ends
// the web engine's processes (waiting for them at most 1.5 s).
#pragma once

#include <map>
#include <memory>

#include "platform/webvane/internal/gtk_browser.h"
#include "platform/webvane/webvane.h"

namespace kavowebvane::internal {

class GtkCreator final : public IBrowserCreator {
 public:
  GtkCreator();
  ~GtkCreator() override;

  void CreateBrowser(WindowInfo window, BrowserInfo info, MaxFlashInfo flash,
                     const base::Callback<void(IBrowser*)>& created,
                     IBrowserCallBack* callback) override;
  void DestroyBrowser(IBrowser* browser) override;
  void Init(const char* version) override;

 private:
  WebKitWebContext* context_ = nullptr;
  std::map<IBrowser*, std::unique_ptr<GtkBrowser>> browsers_;
};

}  // namespace kavowebvane::internal
