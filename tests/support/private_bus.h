// A private D-Bus message bus for tests, and a fake service on it.
//
//   zl::test::PrivateBus bus;                       // starts dbus-daemon
//   ASSERT_TRUE(bus.Start());
//   ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
//   bus.SetReply("org.freedesktop.login1.Manager", "PowerOff",
//                [](GVariant*) { return PrivateBus::Reply::Empty(); });
//   ASSERT_TRUE(bus.OwnName("org.freedesktop.login1"));
//   ... code under test calls the service ...
//   ASSERT_TRUE(bus.WaitForCall("org.freedesktop.login1.Manager", "PowerOff"));
//   bus.EmitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
//                  "PrepareForSleep", g_variant_new("(b)", TRUE));
//
// The bus is a dbus-daemon of its own (any name may be owned, anything sent)
// listening on a socket in a temporary folder; its address serves as
// DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS. The fake service has
// its own connection and answers method calls on its own thread, so code
// under test may call it synchronously from the test's thread. A call with
// no reply set gets the error org.freedesktop.DBus.Error.UnknownMethod.
// Every method call that reaches the service is recorded. The daemon is
// stopped (by its pid) when the object goes.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zl::test {

class PrivateBus {
 public:
  // A method call that reached the service; `arguments` prints the body as
  // g_variant_print does ("(uint32 7,)"), `body` keeps it.
  struct Call {
    std::string path;
    std::string interface_name;
    std::string member;
    std::string arguments;
    GVariant* body = nullptr;  // owned by the bus object; null for no arguments
  };
  // The answer to a call: an error name (with its message) or a body (null
  // for an empty reply, floating references are taken).
  struct Reply {
    GVariant* body = nullptr;
    std::string error;
    std::string message;

    static Reply Body(GVariant* body) { return Reply{body, {}, {}}; }
    static Reply Empty() { return Reply{nullptr, {}, {}}; }
    static Reply Error(std::string name, std::string text) {
      return Reply{nullptr, std::move(name), std::move(text)};
    }
  };
  using Handler = std::function<Reply(GVariant* arguments)>;

  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Starts the daemon and connects the service; false (with a message on
  // stderr) when dbus-daemon cannot be started.
  bool Start();
  // "unix:path=…" of the bus.
  const std::string& address() const { return address_; }

  // Owns a well-known name for the service; true once the bus gave it.
  bool OwnName(const std::string& name);
  // The answer to `member` of `interface_name` (any object path).
  void SetReply(const std::string& interface_name, const std::string& member, Handler handler);
  // Emits a signal from the service to every subscriber; true when sent.
  bool EmitSignal(const std::string& path, const std::string& interface_name,
                  const std::string& member, GVariant* parameters);

  // The calls recorded so far, oldest first (the bodies stay owned here).
  std::vector<Call> Calls() const;
  // Waits until a call of `member` has been recorded; the first such call.
  std::optional<Call> WaitForCall(const std::string& interface_name, const std::string& member,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  static GDBusMessage* Filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                              gpointer self);
  void Answer(GDBusMessage* call);
  void Stop();

  std::filesystem::path folder_;
  std::string address_;
  pid_t daemon_ = -1;
  GDBusConnection* connection_ = nullptr;
  guint filter_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable called_;
  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  std::vector<Call> calls_;
};

}  // namespace zl::test
