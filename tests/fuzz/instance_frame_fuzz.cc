// The frames a later start sends to the running client over the instance
// socket: any bytes sent by a peer of the same user, read by the listener on
// the GLib main context as the host reads them. The peer then closes its
// sending side; the case ends when the listener has closed the connection.
#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "host/KVUploader/single_instance.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::unique_ptr<kvuploader::InstanceListener>& Listener() {
  static std::unique_ptr<kvuploader::InstanceListener> listener;
  return listener;
}

std::string SocketPath() { return zl::fuzz::ScratchDir() + "/runtime/KVUploader.sock"; }

int Connect() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = SocketPath();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) std::abort();
  return fd;
}

// Runs the main context until the listener closed the connection.
void PumpUntilClosed(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  char buffer[64];
  while (std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 1) == 1 && recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) == 0) return;
  }
  zl::fuzz::Check(false, "the listener did not close the connection within 5 s");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  Listener() = kvuploader::InstanceListener::Listen(
      SocketPath(), [](const kvuploader::InstanceMessage& message) {
        zl::fuzz::Check(message.kind.find('\n') == std::string::npos,
                        "a message kind holds a line break");
      });
  zl::fuzz::Check(Listener() != nullptr, "cannot listen on the instance socket");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = Connect();
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t written = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (written <= 0) break;
    sent += static_cast<std::size_t>(written);
  }
  shutdown(fd, SHUT_WR);
  PumpUntilClosed(fd);
  close(fd);
  return 0;
}
