#include "host/KVUploader/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"

namespace kvuploader {
namespace {

// The sending side waits this long for each step of the listener.
constexpr int kIoTimeoutMs = 2000;
constexpr char kAck = 'K';
constexpr size_t kReadChunk = 64 * 1024;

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

int ConnectTo(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) return -1;
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return -1;
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
  return fd.release();
}

}  // namespace

bool FitsInFrame(const InstanceMessage& message) {
  return message.kind.size() + 1 + message.text.size() <= kMaxInstanceMessage;
}

std::string DefaultInstanceSocketPath() {
  const std::wstring runtime = os::UserRuntimeDir();
  return runtime.empty() ? std::string() : base::WideToUTF8(runtime) + "/KVUploader.sock";
}

std::string DefaultInstanceLockPath() {
  const std::wstring runtime = os::UserRuntimeDir();
  return runtime.empty() ? std::string() : base::WideToUTF8(runtime) + "/KVUploader.lock";
}

std::unique_ptr<InstanceLock> InstanceLock::TryAcquire(const std::string& path) {
  if (path.empty()) return nullptr;
  Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) {
    LOG(ERROR) << "instance lock cannot be opened: " << path << ": " << std::strerror(errno);
    return nullptr;
  }
  int result;
  do {
    result = flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return nullptr;
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd.release()));
}

InstanceLock::~InstanceLock() { close(fd_); }

FrameReader::State FrameReader::Feed(const char* data, size_t size) {
  while (state_ == State::kNeedMore && size > 0) {
    if (header_.size() < sizeof(length_)) {
      const size_t take = std::min(size, sizeof(length_) - header_.size());
      header_.append(data, take);
      data += take;
      size -= take;
      if (header_.size() < sizeof(length_)) break;
      std::memcpy(&length_, header_.data(), sizeof(length_));
      if (length_ > kMaxInstanceMessage) return state_ = State::kBad;
      body_.reserve(length_);
    }
    const size_t take = std::min<size_t>(size, length_ - body_.size());
    body_.append(data, take);
    data += take;
    size -= take;
    if (body_.size() == length_) return state_ = Finish();
  }
  return state_;
}

FrameReader::State FrameReader::Finish() {
  const size_t newline = body_.find('\n');
  if (newline == std::string::npos) return State::kBad;
  message_.kind = body_.substr(0, newline);
  message_.text = body_.substr(newline + 1);
  body_.clear();
  return State::kDone;
}

bool SendToRunningInstance(const std::string& socket_path, const InstanceMessage& message) {
  if (!FitsInFrame(message)) {
    LOG(WARNING) << "message of " << message.text.size() << " bytes is too long to hand over";
    return false;
  }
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

struct InstanceListener::Connection {
  Connection(InstanceListener* owner, int socket) : owner(owner), fd(socket) {}
  ~Connection() {
    if (watch) g_source_remove(watch);
    if (timer) g_source_remove(timer);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  InstanceListener* owner;
  Fd fd;
  guint watch = 0;
  guint timer = 0;
  FrameReader reader;
};

InstanceListener::InstanceListener(std::string path, int fd, Handler handler)
    : path_(std::move(path)), fd_(fd), handler_(std::move(handler)) {
  watch_ = g_unix_fd_add(
      fd_, G_IO_IN,
      [](int, GIOCondition, gpointer self) -> gboolean {
        static_cast<InstanceListener*>(self)->AcceptAll();
        return G_SOURCE_CONTINUE;
      },
      this);
}

InstanceListener::~InstanceListener() {
  connections_.clear();
  if (watch_) g_source_remove(watch_);
  close(fd_);
  unlink(path_.c_str());
}

void InstanceListener::AcceptAll() {
  for (;;) {
    Fd client(accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (client.get() < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN: nothing more waits
    }
    if (!PeerIsSameUser(client.get())) {
      LOG(WARNING) << "message from another user's process refused";
      continue;
    }
    if (connections_.size() >= kMaxInstanceConnections) {
      LOG(WARNING) << "too many connections on the instance socket: one refused";
      continue;
    }
    auto connection = std::make_unique<Connection>(this, client.release());
    Connection* raw = connection.get();
    raw->watch = g_unix_fd_add(
        raw->fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](int, GIOCondition, gpointer data) -> gboolean {
          auto* connection = static_cast<Connection*>(data);
          connection->owner->OnReadable(connection);
          // The connection may be gone; its destructor removed this source.
          return G_SOURCE_CONTINUE;
        },
        raw);
    raw->timer = g_timeout_add(
        static_cast<guint>(kInstanceDeadline.count()),
        [](gpointer data) -> gboolean {
          auto* connection = static_cast<Connection*>(data);
          connection->timer = 0;  // this source ends with the callback
          connection->owner->Drop(connection, "did not finish in time");
          return G_SOURCE_REMOVE;
        },
        raw);
    connections_.push_back(std::move(connection));
  }
}

void InstanceListener::OnReadable(Connection* connection) {
  char buffer[kReadChunk];
  for (;;) {
    const ssize_t got = recv(connection->fd.get(), buffer, sizeof(buffer), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // wait for more
    if (got <= 0) {
      Drop(connection, "ended before its frame was complete");
      return;
    }
    const FrameReader::State state = connection->reader.Feed(buffer, static_cast<size_t>(got));
    if (state == FrameReader::State::kBad) {
      Drop(connection, "sent a malformed or oversized frame");
      return;
    }
    if (state == FrameReader::State::kDone) break;
  }
  std::unique_ptr<Connection> done = Take(connection);
  const InstanceMessage message = done->reader.message();
  // One byte into an empty socket buffer does not block.
  if (send(done->fd.get(), &kAck, 1, MSG_NOSIGNAL) != 1) {
    LOG(WARNING) << "a message on the instance socket could not be acknowledged";
    return;
  }
  done.reset();
  // The handler may run a nested loop; this connection is finished by then.
  const Handler handler = handler_;
  handler(message);
}

void InstanceListener::Drop(Connection* connection, const char* reason) {
  LOG(WARNING) << "instance socket peer dropped: " << reason;
  Take(connection);
}

std::unique_ptr<InstanceListener::Connection> InstanceListener::Take(Connection* connection) {
  const auto found =
      std::find_if(connections_.begin(), connections_.end(),
                   [connection](const auto& item) { return item.get() == connection; });
  if (found == connections_.end()) return nullptr;
  std::unique_ptr<Connection> taken = std::move(*found);
  connections_.erase(found);
  return taken;
}

}  // namespace kvuploader
