// Session notifications on Linux: logind's signals on the system bus turned
// into the window messages the system's windows expect. One private bus
// connection serves every registered window; it is made at the first
// registration and closed after the last window is unregistered.
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/DBusConnection.h"
#include "platform/fundo/logging.h"
#include "platform/skindo/window/window_api.h"

namespace {

constexpr char kLogind[] = "org.freedesktop.login1";
constexpr char kManagerPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";
constexpr char kSession[] = "org.freedesktop.login1.Session";
constexpr int kCallTimeoutMs = 5000;

struct NotifyErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using NotifyErrorPtr = std::unique_ptr<GError, NotifyErrorDeleter>;

class SessionWatcher {
 public:
  // Null, logged, when the system bus cannot be reached.
  static std::unique_ptr<SessionWatcher> Connect();
  ~SessionWatcher();
  SessionWatcher(const SessionWatcher&) = delete;
  SessionWatcher& operator=(const SessionWatcher&) = delete;

  void Add(HWND window) { windows_.push_back(window); }
  bool Remove(HWND window);
  bool empty() const { return windows_.empty(); }

 private:
  explicit SessionWatcher(BusConnection bus);

  // Asks logind for this process's session; its Lock and Unlock are followed
  // once the answer names it.
  void FindSession();
  static void OnSessionFound(GObject* source, GAsyncResult* result, gpointer self);
  void FollowSession(const std::string& path);
  static void OnSignal(GDBusConnection*, const gchar* sender, const gchar* path,
                       const gchar* interface_name, const gchar* member, GVariant* parameters,
                       gpointer self);
  void Post(UINT message, WPARAM wParam) const;

  const BusConnection bus_;
  GCancellable* cancel_;
  std::vector<guint> subscriptions_;
  std::vector<HWND> windows_;
  bool bySessionId_ = false;
};

std::unique_ptr<SessionWatcher> g_watcher;

std::unique_ptr<SessionWatcher> SessionWatcher::Connect() {
  std::string reason;
  BusConnection bus = ConnectPrivateBus(G_BUS_TYPE_SYSTEM, &reason);
  if (!bus) {
    LOG(WARNING) << "no session notifications, no system bus: " << reason;
    return nullptr;
  }
  return std::unique_ptr<SessionWatcher>(new SessionWatcher(std::move(bus)));
}

SessionWatcher::SessionWatcher(BusConnection bus)
    : bus_(std::move(bus)), cancel_(g_cancellable_new()) {
  subscriptions_.push_back(g_dbus_connection_signal_subscribe(
      bus_.get(), kLogind, kManager, "PrepareForSleep", kManagerPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &SessionWatcher::OnSignal, nullptr, nullptr));
  FindSession();
}

SessionWatcher::~SessionWatcher() {
  // A pending answer sees the cancellation and leaves this object alone.
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  for (const guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
  g_dbus_connection_close(bus_.get(), nullptr, nullptr, nullptr);
}

bool SessionWatcher::Remove(HWND window) {
  const auto found = std::find(windows_.begin(), windows_.end(), window);
  if (found == windows_.end()) return false;
  windows_.erase(found);
  return true;
}

void SessionWatcher::FindSession() {
  // A program started outside the session (by the user's service manager)
  // has no session of its own: then the one the environment names.
  const char* sessionId = std::getenv("XDG_SESSION_ID");
  GVariant* arguments = bySessionId_ ? g_variant_new("(s)", sessionId)
                                     : g_variant_new("(u)", static_cast<guint32>(::getpid()));
  g_dbus_connection_call(bus_.get(), kLogind, kManagerPath, kManager,
                         bySessionId_ ? "GetSession" : "GetSessionByPID", arguments,
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel_,
                         &SessionWatcher::OnSessionFound, this);
}

void SessionWatcher::OnSessionFound(GObject* source, GAsyncResult* result, gpointer self) {
  GError* rawError = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &rawError);
  const NotifyErrorPtr error(rawError);
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* watcher = static_cast<SessionWatcher*>(self);
  if (!reply) {
    const char* sessionId = std::getenv("XDG_SESSION_ID");
    if (!watcher->bySessionId_ && sessionId && *sessionId) {
      watcher->bySessionId_ = true;
      watcher->FindSession();
      return;
    }
    LOG(WARNING) << "no lock notifications, the login manager names no session: "
                 << (error ? error->message : "unknown");
    return;
  }
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  watcher->FollowSession(path);
  g_variant_unref(reply);
}

void SessionWatcher::FollowSession(const std::string& path) {
  for (const char* member : {"Lock", "Unlock"}) {
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        bus_.get(), kLogind, kSession, member, path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &SessionWatcher::OnSignal, nullptr, nullptr));
  }
  LOG(INFO) << "session notifications follow " << path;
}

// A signal already queued when its watcher went may still arrive: it goes to
// the watcher of now, if any, never to the one it was subscribed by.
void SessionWatcher::OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* member, GVariant* parameters, gpointer) {
  const SessionWatcher* watcher = g_watcher.get();
  if (!watcher) return;
  const std::string name = member;
  if (name == "Lock") {
    watcher->Post(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK);
  } else if (name == "Unlock") {
    watcher->Post(WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK);
  } else if (name == "PrepareForSleep" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    watcher->Post(WM_POWERBROADCAST, sleeping ? PBT_APMSUSPEND : PBT_APMRESUMESUSPEND);
  }
}

void SessionWatcher::Post(UINT message, WPARAM wParam) const {
  for (const HWND window : windows_) ::PostMessage(window, message, wParam, 0);
}

}  // namespace

bool registerSessionNotification(HWND window, DWORD) {
  if (!window || !::IsWindow(window)) return false;
  if (!g_watcher) g_watcher = SessionWatcher::Connect();
  if (!g_watcher) return false;
  g_watcher->Remove(window);
  g_watcher->Add(window);
  return true;
}

bool unregisterSessionNotification(HWND window) {
  if (!g_watcher || !g_watcher->Remove(window)) return false;
  if (g_watcher->empty()) g_watcher.reset();
  return true;
}
