/*
 * Runs a private dbus-daemon for one test and answers as every service on it. Start writes a
 * config into a fresh temp folder, spawns the daemon, connects with GDBus and installs a filter
 * that takes each incoming method call on GDBus's worker thread. Answer records the call, replies
 * through the handler set for its interface and member or with UnknownMethod, and wakes
 * WaitForCall. The mutex guards the handlers and calls shared by the test and worker threads.
 */
#include "tests/support/private_bus.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

extern char** environ;

namespace zl::test {
namespace {

using namespace std::chrono_literals;

// Everyone may own any name and send anything: the bus exists for one test.
constexpr char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=SOCKET</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

std::string PrintVariant(GVariant* value) {
  // A call without a body prints as "()"; TRUE adds type annotations.
  if (!value) return "()";
  gchar* text = g_variant_print(value, TRUE);
  std::string result = text;
  g_free(text);
  return result;
}

}  // namespace

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus() {
  Stop();
  // Each recorded body holds the reference Answer took.
  for (Call& call : calls_)
    if (call.body) g_variant_unref(call.body);
}

bool PrivateBus::Start() {
  char pattern[] = "/tmp/zl-bus-XXXXXX";
  if (!::mkdtemp(pattern)) return false;
  folder_ = pattern;
  const std::string socket = (folder_ / "bus").string();
  std::string config = kConfig;
  // SOCKET is six characters, swapped for the socket's path.
  config.replace(config.find("SOCKET"), 6, socket);
  const std::string configPath = (folder_ / "bus.conf").string();
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // daemon reads it.
  std::ofstream(configPath) << config;
  address_ = "unix:path=" + socket;

  const std::string configArg = "--config-file=" + configPath;
  // --nofork keeps the daemon as the spawned child itself, so kill and waitpid in Stop reach it.
  char* const argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArg.c_str()),
                        const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"), nullptr};
  if (::posix_spawnp(&daemon_, "dbus-daemon", nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "PrivateBus: dbus-daemon could not be started\n");
    daemon_ = -1;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The daemon needs time to open its socket; connecting is retried every 20 ms for up to 10 s.
  while (!connection_ && std::chrono::steady_clock::now() < deadline) {
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection_) std::this_thread::sleep_for(20ms);
  }
  if (!connection_) {
    std::fprintf(stderr, "PrivateBus: no connection to %s\n", address_.c_str());
    return false;
  }
  g_dbus_connection_set_exit_on_close(connection_, FALSE);
  filter_ = g_dbus_connection_add_filter(connection_, &PrivateBus::Filter, this, nullptr);
  return true;
}

void PrivateBus::Stop() {
  if (connection_) {
    // The filter is removed before closing so the worker thread stops calling Answer on this
    // object.
    g_dbus_connection_remove_filter(connection_, filter_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    connection_ = nullptr;
  }
  if (daemon_ > 0) {
    ::kill(daemon_, SIGTERM);
    int status = 0;
    // Reaps the daemon, retrying when a signal interrupts the wait.
    while (::waitpid(daemon_, &status, 0) < 0 && errno == EINTR) {
    }
    daemon_ = -1;
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

bool PrivateBus::OwnName(const std::string& name) {
  if (!connection_) return false;
  // DBUS_NAME_FLAG_DO_NOT_QUEUE; answer 1 is DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER.
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return false;
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  return answer == 1;
}

void PrivateBus::SetReply(const std::string& interface_name, const std::string& member,
                          Handler handler) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Replaces any handler for the same pair; locked because Answer reads the map on the worker
  // thread.
  handlers_[{interface_name, member}] = std::move(handler);
}

bool PrivateBus::EmitSignal(const std::string& path, const std::string& interface_name,
                            const std::string& member, GVariant* parameters) {
  if (!connection_) {
    // Sinking then dropping frees a floating parameters value, which emit_signal would otherwise
    // have consumed.
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    return false;
  }
  const bool sent =
      g_dbus_connection_emit_signal(connection_, nullptr, path.c_str(), interface_name.c_str(),
                                    member.c_str(), parameters, nullptr);
  // Flushing makes the signal leave before this returns.
  return sent && g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

std::vector<PrivateBus::Call> PrivateBus::Calls() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::optional<PrivateBus::Call> PrivateBus::WaitForCall(const std::string& interface_name,
                                                        const std::string& member,
                                                        std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::optional<Call> found;
  // The predicate scans the whole list, so a call recorded before this wait began is found at
  // once; the first match wins, and the result stays empty on timeout.
  called_.wait_for(lock, timeout, [&] {
    for (const Call& call : calls_) {
      if (call.interface_name == interface_name && call.member == member) {
        found = call;
        return true;
      }
    }
    return false;
  });
  return found;
}

// Runs on the connection's worker thread for every message.
GDBusMessage* PrivateBus::Filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                 gpointer self) {
  // Outgoing messages and anything but method calls pass on untouched.
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
    return message;
  static_cast<PrivateBus*>(self)->Answer(message);
  // Returning null drops the message from GDBus's dispatch, and the filter owns the reference it
  // was given, so it is released here.
  g_object_unref(message);
  return nullptr;
}

void PrivateBus::Answer(GDBusMessage* message) {
  Call call;
  const char* path = g_dbus_message_get_path(message);
  const char* interface_name = g_dbus_message_get_interface(message);
  const char* member = g_dbus_message_get_member(message);
  call.path = path ? path : "";
  call.interface_name = interface_name ? interface_name : "";
  call.member = member ? member : "";
  // Its own reference keeps the body alive after Filter releases the message.
  if (GVariant* body = g_dbus_message_get_body(message)) call.body = g_variant_ref(body);
  call.arguments = PrintVariant(call.body);

  Handler handler;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto found = handlers_.find({call.interface_name, call.member});
    // The handler is copied out and called unlocked, so it may call SetReply or run long without
    // holding the lock.
    if (found != handlers_.end()) handler = found->second;
  }
  Reply reply;
  if (handler) {
    reply = handler(call.body);
  } else {
    reply.error = "org.freedesktop.DBus.Error.UnknownMethod";
    reply.message = "no such method: " + call.interface_name + "." + call.member;
  }

  GDBusMessage* answer = nullptr;
  if (!reply.error.empty()) {
    answer = g_dbus_message_new_method_error_literal(message, reply.error.c_str(),
                                                     reply.message.c_str());
    // An error carries no body; a floating one is freed here.
    if (reply.body) g_variant_unref(g_variant_ref_sink(reply.body));
  } else {
    answer = g_dbus_message_new_method_reply(message);
    if (reply.body) g_dbus_message_set_body(answer, reply.body);
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the reply goes out, so a caller that already has its answer finds the call
    // in Calls.
    calls_.push_back(std::move(call));
  }
  called_.notify_all();
  // A call flagged as wanting no reply gets none; the built answer is just released.
  if (!(g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED))
    g_dbus_connection_send_message(connection_, answer, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                   nullptr);
  g_object_unref(answer);
}

}  // namespace zl::test
