#include "platform/webvane/internal/gtk_creator.h"

#include <webkit2/webkit2.h>

#include "platform/fundo/bind.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"

namespace kavowebvane::internal {
namespace {

void OnDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
  LOG(WARNING) << "webvane download refused";
  webkit_download_cancel(download);
}

}  // namespace

GtkCreator::GtkCreator() {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  webkit_cookie_manager_set_accept_policy(webkit_website_data_manager_get_cookie_manager(data),
                                          WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  g_signal_connect(context_, "download-started", G_CALLBACK(&OnDownload), nullptr);
}

GtkCreator::~GtkCreator() {
  browsers_.clear();
  g_signal_handlers_disconnect_by_data(context_, nullptr);
  g_object_unref(context_);
}

void GtkCreator::Init(const char* version) {
  LOG(INFO) << "webvane web views ready for " << (version ? version : "");
}

void GtkCreator::CreateBrowser(WindowInfo window, BrowserInfo info, MaxFlashInfo,
                               const base::Callback<void(IBrowser*)>& created,
                               IBrowserCallBack* callback) {
  auto browser = std::make_unique<GtkBrowser>(context_, window, callback);
  if (!browser->Start(info.url, created)) {
    LOG(ERROR) << "webvane cannot show a view in its host window";
    base::MessageLoop::current()->PostTask(
        FROM_HERE,
        base::Bind([](base::Callback<void(IBrowser*)> created) { created.Run(nullptr); }, created));
    return;
  }
  GtkBrowser* raw = browser.get();
  browsers_[raw] = std::move(browser);
}

void GtkCreator::DestroyBrowser(IBrowser* browser) { browsers_.erase(browser); }

}  // namespace kavowebvane::internal
