// The frames a later start sends to the running client over the instance
// socket. The frame reader takes the bytes whole and in pieces (of 1 to 8
// bytes, by the first byte) and must read the same either way. Then the
// bytes come from a peer of the same user to the listener on the GLib main
// context, as the host reads them; the peer closes its sending side and the
// case ends when the listener has closed the connection.
#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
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

void ReadFrames(const uint8_t* data, size_t size) {
  using kvuploader::FrameReader;
  const char* bytes = reinterpret_cast<const char*>(data);
  FrameReader whole;
  whole.Feed(bytes, size);
  FrameReader pieces;
  const size_t piece = size > 0 ? data[0] % 8 + 1 : 1;
  for (size_t offset = 0; offset < size && pieces.state() == FrameReader::State::kNeedMore;
       offset += piece)
    pieces.Feed(bytes + offset, std::min(piece, size - offset));
  zl::fuzz::Check(whole.state() == pieces.state(), "a frame read in pieces ends otherwise");
  if (whole.state() != FrameReader::State::kDone) return;
  zl::fuzz::Check(whole.message().kind == pieces.message().kind &&
                      whole.message().text == pieces.message().text,
                  "a frame read in pieces reads otherwise");
  zl::fuzz::Check(whole.message().kind.find('\n') == std::string::npos,
                  "a message kind holds a line break");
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
  ReadFrames(data, size);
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
