/*
 * Hosts a WebKitWebView inside a host window supplied by the window backend and routes the view's
 * events to an IBrowserCallBack. The constructor builds the view around a user content manager
 * whose "webvane" handler receives calls from page script. Admit runs before each main-frame
 * navigation or new-window request: it asks the host, checks the URL, and installs a bridge script
 * that builds window.external from the host's call list and a per-browser nonce. OnMessage answers
 * a bridge call only when its nonce matches, passing the request text to Call. Posted tasks and
 * script callbacks hold a weak pointer, and the destructor invalidates these first.
 */
#include "platform/webvane/internal/gtk_browser.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "platform/fundo/bind.h"
#include "platform/fundo/location.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"
#include "platform/netvane/netvane.h"
#include "platform/skindo/window/gtk/gtk_backend.h"
#include "platform/webvane/internal/page_policy.h"

namespace kavowebvane::internal {
namespace {

// Three places depend on this name: the bridge script's window.webkit.messageHandlers.webvane, the
// signal detail connected in the constructor, and this registration.
constexpr char kHandlerName[] = "webvane";

// Defines window.external.<name> for each entry of the call list; a call
// posts {nonce, json} (json: the request text) and returns the Promise of
// the answer text.
constexpr char kBridgeScript[] = R"JS((function(calls, nonce) {
  var handler = window.webkit.messageHandlers.webvane;
  var external = {};
  Object.keys(calls).forEach(function(name) {
    external[name] = function() {
      var params = [];
      for (var i = 0; i < arguments.length; ++i) params.push({value: arguments[i]});
      return handler.postMessage({nonce: nonce, json: JSON.stringify({name: name, params: params})});
    };
  });
  try {
    Object.defineProperty(window, 'external', {value: external, configurable: false});
  } catch (e) {
    window.external = external;
  }
}))JS";

// Queues the task on the current thread's message loop, so the caller returns before the task
// runs.
void Post(base::Closure task) {
  base::MessageLoop::current()->PostTask(FROM_HERE, std::move(task));
}

// Each browser gets its own random UUID text. GLib returns an allocated string, which is copied
// and then freed.
std::string RandomNonce() {
  gchar* uuid = g_uuid_string_random();
  std::string nonce = uuid;
  g_free(uuid);
  return nonce;
}

// A JSON text of one JavaScript string.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      g_snprintf(escaped, sizeof(escaped), "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// ExecuteScript allocates this on the heap and hands it to WebKit's async evaluation. The
// completion lambda takes ownership and deletes it. If the browser is gone by then, the weak
// pointer keeps `done` from running.
struct ScriptDone {
  base::WeakPtr<GtkBrowser> browser;
  base::Callback<void(const bool&)> done;
};

}  // namespace

GtkBrowser::GtkBrowser(WebKitWebContext* context, const WindowInfo& window,
                       IBrowserCallBack* callback)
    : host_(window.host), callback_(callback), context_(context), nonce_(RandomNonce()) {
  // The constructor owns this manager, and the destructor unrefs it. The view is also given the
  // manager.
  manager_ = webkit_user_content_manager_new();
  // The with-reply variant makes postMessage in page script return a Promise, which OnMessage
  // resolves.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_, kHandlerName,
                                                                         nullptr);
  g_signal_connect(manager_, "script-message-with-reply-received::webvane",
                   G_CALLBACK(&GtkBrowser::OnMessage), this);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // A window opening that does reach WebKit arrives in OnDecidePolicy as a new-window request.
  // That request is loaded in this view instead.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", manager_, "settings", settings,
                                       nullptr));
  // The view keeps its own reference to the settings, so this one is dropped at once.
  g_object_unref(settings);
  // The new view is a floating GtkWidget. Sinking it gives this object its own reference, which
  // the destructor releases whatever the host widget tree does.
  g_object_ref_sink(view_);
  // Every handler gets this as its data. The destructor disconnects by that data before releasing
  // the view.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkBrowser::OnDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkBrowser::OnLoadChanged), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(&GtkBrowser::OnTlsError), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(&GtkBrowser::OnPermission), this);
}

// The order matters here. Weak pointers are invalidated first, so queued tasks and pending script
// callbacks cannot reach this object. Then the view is detached from the host and its handlers are
// disconnected before try_close, so no signal emitted while closing reaches a half-destroyed
// browser.
GtkBrowser::~GtkBrowser() {
  weak_factory_.InvalidateWeakPtrs();
  if (auto* backend = DuiLib::GtkBackend::Current())
    backend->SetNativeView(static_cast<HWND>(host_), nullptr);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(manager_, this);
  webkit_web_view_try_close(view_);
  g_object_unref(view_);
  g_object_unref(manager_);
}

// Fails only when no backend is current or the backend refuses to place the view in host_. Each of
// the four posted tasks checks the weak pointer, so none of them reaches the host if the browser
// is destroyed before the loop runs them.
bool GtkBrowser::Start(const std::string& url, const base::Callback<void(IBrowser*)>& created) {
  auto* backend = DuiLib::GtkBackend::Current();
  if (!backend || !backend->SetNativeView(static_cast<HWND>(host_), GTK_WIDGET(view_)))
    return false;
  gtk_widget_show(GTK_WIDGET(view_));
  auto weak = weak_factory_.GetWeakPtr();
  Post(base::Bind(
      [](base::WeakPtr<GtkBrowser> self, base::Callback<void(IBrowser*)> created) {
        if (self) created.Run(self.get());
      },
      weak, created));
  Post(base::Bind(
      [](base::WeakPtr<GtkBrowser> self) {
        if (self) self->callback_->OnShow(self.get());
      },
      weak));
  Post(base::Bind(
      [](base::WeakPtr<GtkBrowser> self) {
        if (self) self->callback_->OnPlace(self.get());
      },
      weak));
  // Load goes through decide-policy, so the first URL is also offered to the host through Admit.
  Post(base::Bind(&GtkBrowser::Load, weak, url));
  return true;
}

void GtkBrowser::Load(const std::string& url) {
  // Offered to the host in decide-policy, like every navigation.
  webkit_web_view_load_uri(view_, url.c_str());
}

// The load is posted rather than started at once. A null URL becomes the empty string, which Admit
// offers to the host like any other URL.
void GtkBrowser::Navigate(const char* utf8Url, int, int) {
  Post(base::Bind(&GtkBrowser::Load, weak_factory_.GetWeakPtr(),
                  std::string(utf8Url ? utf8Url : "")));
}

// Length -1 means the script is NUL-terminated. Only the presence of a result is tested: `done`
// gets true when evaluation produced a value and false on error. The value itself is dropped.
void GtkBrowser::ExecuteScript(const char* script, const base::Callback<void(const bool&)>& done) {
  auto* state = new ScriptDone{weak_factory_.GetWeakPtr(), done};
  webkit_web_view_evaluate_javascript(
      view_, script ? script : "", -1, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ScriptDone> state(static_cast<ScriptDone*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
        const bool ok = value != nullptr;
        if (value) g_object_unref(value);
        if (error) {
          VLOG(3) << "webvane script failed: " << error->message;
          g_error_free(error);
        }
        if (state->browser && state->done) state->done.Run(ok);
      },
      state);
}

void GtkBrowser::SetWindowPos(int, int, int, int, int, int) {
  // The view always fills its host window, which the host places.
}

void GtkBrowser::ShowWindow(int) {
  // The view shows and hides with its host window.
}

// The host's OnBeforeNavigate can cancel, and it also returns the call list for the coming page. A
// cancel is checked before loadability. When a URL is refused, the previous call list and bridge
// stay in place.
bool GtkBrowser::Admit(const std::string& url) {
  bool cancel = false;
  const char* list = callback_->OnBeforeNavigate(url.c_str(), &cancel);
  if (cancel) return false;
  if (!IsLoadable(url)) {
    LOG(WARNING) << "webvane refused a page of " << OriginOf(url);
    return false;
  }
  // A null list is stored as empty, and InstallBridge then passes {} so window.external gets no
  // methods.
  call_list_ = list ? list : "";
  InstallBridge();
  return true;
}

// Nothing happens when the list is unchanged, so repeated navigations with the same list do not
// reinstall the bridge. Because installed_list_ also starts empty, an empty first list installs
// nothing. Removing all scripts first keeps a single bridge. The new bridge applies from the next
// document start, in the top frame only.
void GtkBrowser::InstallBridge() {
  if (call_list_ == installed_list_) return;
  installed_list_ = call_list_;
  webkit_user_content_manager_remove_all_scripts(manager_);
  // With the list {"go":1} and nonce N, the source ends in ({"go":1}, "N");. The list is pasted in
  // as raw script text, and only its keys are used. Only the nonce is quoted.
  const std::string source = std::string(kBridgeScript) + "(" +
                             (call_list_.empty() ? std::string("{}") : call_list_) + ", " +
                             Quoted(nonce_) + ");";
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_, script);
  webkit_user_script_unref(script);
}

// Returns TRUE when this handler decided and FALSE to leave WebKit's default. Navigation and
// new-window requests go through Admit. An admitted new-window request is refused as a window and
// loaded here instead, with its URL kept in admitted_. The navigation that load produces then
// passes without asking the host a second time.
gboolean GtkBrowser::OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, int type,
                                    gpointer data) {
  auto* self = static_cast<GtkBrowser*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string url = uri ? uri : "";
      // The match must be exact and is used once: admitted_ is cleared on a match, so a later
      // navigation to the same URL is offered to the host again.
      if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !self->admitted_.empty() &&
          self->admitted_ == url) {
        self->admitted_.clear();  // a new-window request already offered
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      if (!self->Admit(url)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // No new windows: the page loads in this view.
        webkit_policy_decision_ignore(decision);
        self->admitted_ = url;
        webkit_web_view_load_uri(view, url.c_str());
        return TRUE;
      }
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // Nothing is downloaded: what the view cannot show is dropped.
      if (!webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // Returning FALSE leaves supported types to WebKit's default handling.
      return FALSE;
    default:
      return FALSE;
  }
}

void GtkBrowser::OnLoadChanged(WebKitWebView* view, int event, gpointer data) {
  // Only the finished state is reported; started, redirected and committed events are ignored.
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* self = static_cast<GtkBrowser*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  self->callback_->OnLoadEnd(uri ? uri : "");
}

// After the certificate is allowed for the host, TRUE stops WebKit's own error handling and starts
// a fresh load. FALSE lets the failure stand.
gboolean GtkBrowser::OnTlsError(WebKitWebView* view, char* uri, void* certificate, int,
                                gpointer data) {
  auto* self = static_cast<GtkBrowser*>(data);
  const std::string url = uri ? uri : "";
  if (self->TrustTestCertificate(url, certificate)) {
    webkit_web_view_load_uri(view, url.c_str());
    return TRUE;
  }
  LOG(WARNING) << "webvane certificate refused for " << OriginOf(url);
  return FALSE;
}

// Returns true only when all of these hold: a CA file is configured, a certificate was given, the
// URL parses with a host, that host is not the one last retried, and the certificate verifies
// against that CA for host:port with no flags.
bool GtkBrowser::TrustTestCertificate(const std::string& url, void* certificate) {
  // The CA the HTTP layer trusts in place of the system's (ZL_CA_FILE)
  // vouches for a certificate of the host, once per host.
  const std::string ca_file = nvane::GetNetvaneFactory()->GetCaFile();
  if (ca_file.empty() || !certificate) return false;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  const int port = g_uri_get_port(uri) > 0 ? g_uri_get_port(uri) : 443;
  g_uri_unref(uri);
  // Only one host is remembered. A second failure for that host returns false, so no further
  // reload is made; a different host in between replaces the remembered one.
  if (host.empty() || tls_retried_ == host) return false;
  GTlsCertificate* ca = g_tls_certificate_new_from_file(ca_file.c_str(), nullptr);
  if (!ca) return false;
  GSocketConnectable* identity = g_network_address_new(host.c_str(), static_cast<guint16>(port));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const GTlsCertificateFlags flags =
      g_tls_certificate_verify(G_TLS_CERTIFICATE(certificate), identity, ca);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(identity);
  g_object_unref(ca);
  // Any flag at all refuses the certificate, for example an expired or mismatched one.
  if (flags != 0) return false;
  tls_retried_ = host;
  // The exception is recorded on the shared web context, so it also holds for this host in any
  // other view made with that context.
  webkit_web_context_allow_tls_certificate_for_host(context_, G_TLS_CERTIFICATE(certificate),
                                                    host.c_str());
  return true;
}

gboolean GtkBrowser::OnPermission(WebKitWebView*, void* request, gpointer) {
  // Every permission request is denied, and TRUE reports it as handled.
  webkit_permission_request_deny(WEBKIT_PERMISSION_REQUEST(request));
  return TRUE;
}

namespace {

// A string property of a message object, or nullopt.
std::optional<std::string> StringProperty(JSCValue* object, const char* name) {
  // A missing property, or one that is not a string, gives nullopt. A string property gives its
  // text, even when that text is empty.
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::optional<std::string> text;
  if (value && jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars ? chars : "";
    g_free(chars);
  }
  if (value) g_object_unref(value);
  return text;
}

}  // namespace

gboolean GtkBrowser::OnMessage(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data) {
  // A reply is always returned, so the page's Promise resolves. A message that is not an object,
  // or that lacks string nonce and json properties or a matching nonce, gets the empty string.
  auto* self = static_cast<GtkBrowser*>(data);
  std::string answer;
  if (jsc_value_is_object(value)) {
    const auto nonce = StringProperty(value, "nonce");
    const auto json = StringProperty(value, "json");
    if (nonce && json && *nonce == self->nonce_) {
      answer = self->Call(*json);
    } else {
      LOG(WARNING) << "webvane call without the main frame's key refused";
    }
  }
  JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  return TRUE;
}

std::string GtkBrowser::Call(const std::string& json) {
  // The host receives the request text together with the view's current URI. A null answer becomes
  // empty.
  const char* uri = webkit_web_view_get_uri(view_);
  const char* answer = callback_->OnExternalCall(json.c_str(), uri ? uri : "");
  return answer ? answer : "";
}

}  // namespace kavowebvane::internal
