#include "host/KVUploader/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"

namespace kvuploader {
namespace {

// A peer must answer within this time, so a stuck peer cannot hold the UI.
constexpr int kIoTimeoutMs = 2000;
constexpr char kAck = 'K';

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size());
  return true;
}

bool PeerIsSameUser(int fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == getuid();
}

// Waits for the socket to be ready; false on timeout or error.
bool WaitFor(int fd, short events) {
  pollfd entry{fd, events, 0};
  int result;
  do {
    result = poll(&entry, 1, kIoTimeoutMs);
  } while (result < 0 && errno == EINTR);
  return result == 1 && (entry.revents & events);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    if (!WaitFor(fd, POLLOUT)) return false;
    const ssize_t written = send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool ReadAll(int fd, char* data, size_t size) {
  while (size > 0) {
    if (!WaitFor(fd, POLLIN)) return false;
    const ssize_t got = recv(fd, data, size, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// Frame: 32-bit length, then kind, '\n', text.
std::string Encode(const InstanceMessage& message) {
  const std::string body = message.kind + "\n" + message.text;
  const auto length = static_cast<uint32_t>(body.size());
  std::string frame(reinterpret_cast<const char*>(&length), sizeof(length));
  return frame + body;
}

bool ReadMessage(int fd, InstanceMessage* message) {
  uint32_t length = 0;
  if (!ReadAll(fd, reinterpret_cast<char*>(&length), sizeof(length))) return false;
  if (length > kMaxInstanceMessage) return false;
  std::string body(length, '\0');
  if (!ReadAll(fd, body.data(), body.size())) return false;
  const size_t newline = body.find('\n');
  if (newline == std::string::npos) return false;
  message->kind = body.substr(0, newline);
  message->text = body.substr(newline + 1);
  return true;
}

int ConnectTo(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) return -1;
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return -1;
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
  return fd.release();
}

}  // namespace

std::string DefaultInstanceSocketPath() {
  const std::wstring runtime = os::UserRuntimeDir();
  return runtime.empty() ? std::string() : base::WideToUTF8(runtime) + "/KVUploader.sock";
}

bool SendToRunningInstance(const std::string& socket_path, const InstanceMessage& message) {
  Fd fd(ConnectTo(socket_path));
  if (fd.get() < 0) return false;
  if (!PeerIsSameUser(fd.get())) {
    LOG(WARNING) << "the instance socket belongs to another user: " << socket_path;
    return false;
  }
  const std::string frame = Encode(message);
  char ack = 0;
  return WriteAll(fd.get(), frame.data(), frame.size()) && ReadAll(fd.get(), &ack, 1) &&
         ack == kAck;
}

std::unique_ptr<InstanceListener> InstanceListener::Listen(const std::string& socket_path,
                                                           Handler handler) {
  sockaddr_un address;
  if (!FillAddress(socket_path, &address)) {
    LOG(ERROR) << "no usable path for the instance socket";
    return nullptr;
  }
  // Someone answers: another instance runs.
  {
    Fd probe(ConnectTo(socket_path));
    if (probe.get() >= 0) return nullptr;
  }
  // A socket left by an ended instance of this user goes; anything else stays.
  struct stat info {};
  if (lstat(socket_path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode) || info.st_uid != getuid()) {
      LOG(ERROR) << "instance socket path is taken by something else: " << socket_path;
      return nullptr;
    }
    unlink(socket_path.c_str());
  }
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return nullptr;
  const mode_t old_mask = umask(0077);
  const int bound = bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
  umask(old_mask);
  // Lost a race with another start: it is the first instance.
  if (bound != 0 || listen(fd.get(), 8) != 0) return nullptr;
  return std::unique_ptr<InstanceListener>(
      new InstanceListener(socket_path, fd.release(), std::move(handler)));
}

InstanceListener::InstanceListener(std::string path, int fd, Handler handler)
    : path_(std::move(path)), fd_(fd), handler_(std::move(handler)) {
  watch_ = g_unix_fd_add(
      fd_, G_IO_IN,
      [](int, GIOCondition, gpointer self) -> gboolean {
        static_cast<InstanceListener*>(self)->AcceptOne();
        return G_SOURCE_CONTINUE;
      },
      this);
}

InstanceListener::~InstanceListener() {
  if (watch_) g_source_remove(watch_);
  close(fd_);
  unlink(path_.c_str());
}

void InstanceListener::AcceptOne() {
  Fd client(accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (client.get() < 0) return;
  if (!PeerIsSameUser(client.get())) {
    LOG(WARNING) << "message from another user's process refused";
    return;
  }
  InstanceMessage message;
  if (!ReadMessage(client.get(), &message)) {
    LOG(WARNING) << "unreadable message on the instance socket";
    return;
  }
  WriteAll(client.get(), &kAck, 1);
  handler_(message);
}

}  // namespace kvuploader
