// The browser of the gtk window backend: a WebKitWebView shown over its host
// window (GtkBackend::SetNativeView).
#pragma once

#include <glib.h>

#include <string>

#include "platform/fundo/weak_ptr.h"
#include "platform/webvane/webvane.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCValue JSCValue;

namespace kavowebvane::internal {

class GtkBrowser final : public IBrowser {
 public:
  GtkBrowser(WebKitWebContext* context, const WindowInfo& window, IBrowserCallBack* callback);
  ~GtkBrowser() override;
  GtkBrowser(const GtkBrowser&) = delete;
  GtkBrowser& operator=(const GtkBrowser&) = delete;

  // Shows the view over its host window and posts, in order: `created`,
  // OnShow, OnPlace, the load of `url`. False when the host cannot carry it.
  bool Start(const std::string& url, const base::Callback<void(IBrowser*)>& created);

  void Navigate(const char* utf8Url, int reserved1, int reserved2) override;
  void ExecuteScript(const char* script, const base::Callback<void(const bool&)>& done) override;
  void SetWindowPos(int reserved1, int x, int y, int width, int height, int flags) override;
  void ShowWindow(int showCommand) override;

 private:
  // A navigation of the main frame or a new-window request: false when it
  // must not go ahead (the host took it, or it is not loadable).
  bool Admit(const std::string& url);
  void InstallBridge();
  // A request of the main frame's script: the host's answer.
  std::string Call(const std::string& json);
  void Load(const std::string& url);
  bool TrustTestCertificate(const std::string& uri, void* certificate);

  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, int type,
                                 gpointer self);
  static void OnLoadChanged(WebKitWebView* view, int event, gpointer self);
  static gboolean OnTlsError(WebKitWebView* view, char* uri, void* certificate, int errors,
                             gpointer self);
  static gboolean OnPermission(WebKitWebView* view, void* request, gpointer self);
  static gboolean OnMessage(WebKitUserContentManager* manager, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self);

  void* const host_;
  IBrowserCallBack* const callback_;
  WebKitWebContext* const context_;
  WebKitUserContentManager* manager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string call_list_;
  std::string installed_list_;
  // Known only to the script of the main frame: messages without it are not
  // taken.
  std::string nonce_;
  std::string tls_retried_;
  // A new-window request already offered to the host, now loading here.
  std::string admitted_;
  base::WeakPtrFactory<GtkBrowser> weak_factory_{this};
};

}  // namespace kavowebvane::internal
