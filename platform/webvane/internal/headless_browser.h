// The stand-in browser: pages come through the HTTP layer (file: from disk)
// and their scripts run in a ScriptContext; nothing is drawn.
#pragma once

#include <memory>
#include <string>

#include "platform/fundo/weak_ptr.h"
#include "platform/webvane/headless_page.h"
#include "platform/webvane/internal/html_page.h"
#include "platform/webvane/internal/script_context.h"
#include "platform/webvane/webvane.h"

namespace nvane {
class Client;
class Task;
}  // namespace nvane

namespace kavowebvane::internal {

// One object takes three roles: the host's IBrowser, the IHeadlessPage view of the current page,
// and the ScriptHost that its ScriptContext calls back into.
class HeadlessBrowser final : public IBrowser, public IHeadlessPage, public ScriptHost {
 public:
  HeadlessBrowser(const WindowInfo& window, IBrowserCallBack* callback);
  ~HeadlessBrowser() override;
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  // Posts, in order: `created`, OnShow, OnPlace, the navigation to `url`.
  void Start(const std::string& url, const base::Callback<void(IBrowser*)>& created);
  // The host handle from WindowInfo, returned as it was given.
  void* host() const { return host_; }

  // IBrowser.
  void Navigate(const char* utf8Url, int reserved1, int reserved2) override;
  void ExecuteScript(const char* script, const base::Callback<void(const bool&)>& done) override;
  void SetWindowPos(int reserved1, int x, int y, int width, int height, int flags) override;
  void ShowWindow(int showCommand) override;

  // IHeadlessPage (GetUrl and GetBodyText also serve the page's scripts).
  std::string GetUrl() override { return url_; }
  std::string GetBodyText() override { return page_.TextContent(); }
  // Counts OnLoadEnd reports already delivered, not navigations started.
  int GetLoadCount() override { return loads_; }
  // True from the start of an admitted navigation until Commit or a failure ends it.
  bool IsLoading() override { return loading_; }
  bool IsShown() override { return shown_; }
  void GetSize(int* width, int* height) override;
  // Runs in the current page's context. Returns false before any page is committed.
  bool RunScript(const std::string& script, std::string* result) override;
  void FollowLink(const std::string& url) override;

 private:
  // ScriptHost.
  std::string GetBodyMarkup() override { return page_.body_markup(); }
  void SetBodyMarkup(const std::string& markup) override { page_.set_body_markup(markup); }
  void SetBodyText(const std::string& text) override { page_.SetTextContent(text); }
  // Go resolves against url_ and posts a navigation, just as FollowLink does.
  void Go(const std::string& url) override;
  std::string Call(const std::string& json) override;

  void PostNavigation(const std::string& url);
  void BeginNavigation(const std::string& url);
  void OnProgress(int generation, nvane::Task* task, int64_t done, int64_t total);
  void OnFetched(int generation, nvane::Task* task);
  void Commit(const std::string& url, const std::string& text, bool html);
  void RunPostedScript(const std::string& script, const base::Callback<void(const bool&)>& done);
  void ReportShow();
  void ReportPlace();

  void* const host_;
  IBrowserCallBack* const callback_;
  std::unique_ptr<nvane::Client> client_;
  // Width and height start from the WindowInfo rectangle and are later replaced by SetWindowPos.
  int width_ = 0;
  int height_ = 0;
  bool shown_ = false;
  std::string url_;
  std::string call_list_;
  HtmlPage page_;
  std::unique_ptr<ScriptContext> context_;
  // The fetch in flight, or null. It is cleared when its answer arrives, and it is cancelled when
  // a newer navigation begins.
  nvane::Task* pending_ = nullptr;
  // Raised by each admitted navigation. Callbacks bound with an older value are ignored.
  int generation_ = 0;
  int loads_ = 0;
  bool loading_ = false;
  base::WeakPtrFactory<HeadlessBrowser> weak_factory_{this};
};

}  // namespace kavowebvane::internal
