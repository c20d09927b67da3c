/*
 * A local channel of fixed-size records over a Unix SOCK_SEQPACKET socket named in a folder of
 * this user under the runtime directory. Read mode binds the name and runs a Reader whose pump
 * thread accepts peers of this user, queues their complete records with the sender's process, and
 * keeps an eventfd readable for the client to poll; Read takes one record at a time. Write mode
 * connects, checks that the reader runs as this user and sends one record per call. IpcMessage
 * packs and unpacks the record in little-endian order.
 */
#include "platform/trimora/ipc_channel.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"

namespace trimora {

namespace {

constexpr char kFolderName[] = "trimora-ipc";
constexpr std::size_t kMaxNameLength = 64;
// Records the reader keeps before it stops taking more from its peers (they
// then wait in send until the client reads).
constexpr std::size_t kMaxQueued = 1024;
// Connections beyond this many peers are accepted and closed at once.
constexpr std::size_t kMaxPeers = 16;

using Record = std::array<uint8_t, IpcMessage::kSize>;

// A move-only owner of one descriptor; release hands it over without closing it.
class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(ScopedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~ScopedFd() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
};

// Least significant byte first: 0x0102 in two bytes is stored as 02 01.
void PutLE(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLE(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

bool IsValidName(const std::string& name) {
  // Only letters, digits, '.', '_' and '-' with no leading dot, so no '/', "." or ".." can reach
  // the socket path.
  if (name.empty() || name.size() > kMaxNameLength || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  *address = {};
  address->sun_family = AF_UNIX;
  // The path and its terminating zero must fit in sun_path.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The peer's process when it runs as this user, else nullopt.
std::optional<pid_t> SameUserPeer(int socket) {
  // The credentials are those the peer had when the connection was made.
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      credentials.uid != geteuid())
    return std::nullopt;
  return credentials.pid;
}

bool PeerIsSameUser(int socket) { return SameUserPeer(socket).has_value(); }

bool Connect(int socket, const sockaddr_un& address) {
  return connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// The socket path of a channel; empty when the name or the folder is unusable.
std::string ChannelPath(const std::wstring& name) {
  const std::string utf8_name = base::WideToUTF8(name);
  if (!IsValidName(utf8_name)) {
    LOG(ERROR) << "bad channel name: " << name;
    return {};
  }
  const std::string folder = IpcChannel::ChannelFolder();
  return folder.empty() ? std::string() : folder + "/" + utf8_name;
}

}  // namespace

std::array<uint8_t, IpcMessage::kSize> IpcMessage::Encode() const {
  Record out{};
  PutLE(&out[0], static_cast<uint64_t>(position), 8);
  PutLE(&out[8], static_cast<uint64_t>(duration), 8);
  PutLE(&out[16], static_cast<uint32_t>(type), 4);
  PutLE(&out[20], static_cast<uint32_t>(value), 4);
  // At most kTextUnits - 1 units are written, so a zero unit always ends the text; the rest stays
  // zero from out{}.
  const std::size_t units = std::min(text.size(), kTextUnits - 1);
  // Bytes 0 to 7 hold the position, 8 to 15 the duration, 16 to 19 the type, 20 to 23 the value,
  // and the UTF-16 text starts at 24.
  for (std::size_t i = 0; i < units; ++i) PutLE(&out[24 + 2 * i], text[i], 2);
  return out;
}

bool IpcMessage::Decode(const void* data, std::size_t size, IpcMessage* out) {
  if (size != kSize || !data) return false;
  const auto* in = static_cast<const uint8_t*>(data);
  out->position = static_cast<int64_t>(GetLE(&in[0], 8));
  out->duration = static_cast<int64_t>(GetLE(&in[8], 8));
  out->type = static_cast<int32_t>(GetLE(&in[16], 4));
  out->value = static_cast<int32_t>(GetLE(&in[20], 4));
  out->text.clear();
  // Stops at the first zero unit; a record with none yields all kTextUnits units.
  for (std::size_t i = 0; i < kTextUnits; ++i) {
    const auto unit = static_cast<char16_t>(GetLE(&in[24 + 2 * i], 2));
    if (unit == 0) break;
    out->text.push_back(unit);
  }
  return true;
}

// The listening side: a pump thread accepts peers of this user and queues
// their records; an eventfd is readable exactly while the queue holds one.
class IpcChannel::Reader {
  // A connected writer and its process (as it was when it connected).
  struct Peer {
    ScopedFd socket;
    pid_t process;
  };
  struct Queued {
    pid_t sender;
    Record record;
  };

 public:
  static std::unique_ptr<Reader> Listen(const std::string& path) {
    sockaddr_un address;
    if (!MakeAddress(path, &address)) return nullptr;
    // Non-blocking, so AcceptPeers ends its loop on EAGAIN.
    ScopedFd listener(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.valid() || !BindReplacingStale(listener.get(), path, address) ||
        listen(listener.get(), 8) != 0) {
      PLOG(ERROR) << "cannot listen on channel " << path;
      return nullptr;
    }
    struct stat info;
    // The device and inode of the bound socket file let the destructor remove only this reader's
    // file.
    if (lstat(path.c_str(), &info) != 0) return nullptr;
    ScopedFd event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    ScopedFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!event.valid() || !wake.valid()) {
      unlink(path.c_str());
      return nullptr;
    }
    std::unique_ptr<Reader> reader(new Reader(std::move(listener), std::move(event),
                                              std::move(wake), path, info.st_dev, info.st_ino));
    try {
      reader->thread_ = std::thread(&Reader::Pump, reader.get());
    } catch (const std::system_error&) {
      LOG(ERROR) << "cannot start the channel thread";
      // The reader is deleted here; its destructor unlinks the socket file, and thread_ is not
      // joinable.
      return nullptr;
    }
    return reader;
  }

  ~Reader() {
    {
      const std::lock_guard lock(mutex_);
      // The pump checks stopping_ at the top of each turn; the wake signal breaks its poll.
      stopping_ = true;
    }
    Signal(wake_.get());
    if (thread_.joinable()) thread_.join();
    // Only the socket this reader made; a later reader may have replaced it.
    struct stat info;
    if (lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
      unlink(path_.c_str());
    }
  }

  int event_fd() const { return event_.get(); }

  bool Read(void* buffer, pid_t* sender) {
    const std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    const bool was_full = queue_.size() >= kMaxQueued;
    std::memcpy(buffer, queue_.front().record.data(), IpcMessage::kSize);
    if (sender) *sender = queue_.front().sender;
    queue_.pop_front();
    // Drained only once the queue is empty, so the eventfd stays readable while any record waits.
    if (queue_.empty()) Drain(event_.get());
    // After a full queue the pump stopped polling peers; the wake signal makes it poll them again.
    if (was_full) Signal(wake_.get());
    return true;
  }

 private:
  Reader(ScopedFd listener, ScopedFd event, ScopedFd wake, std::string path, dev_t device,
         ino_t inode)
      : listener_(std::move(listener)),
        event_(std::move(event)),
        wake_(std::move(wake)),
        path_(std::move(path)),
        device_(device),
        inode_(inode) {}

  // A name left by a reader that died is taken over; a live one is not.
  static bool BindReplacingStale(int socket, const std::string& path, const sockaddr_un& address) {
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);
    if (bind(socket, raw, sizeof address) == 0) return true;
    // Any bind failure other than the name being taken is final.
    if (errno != EADDRINUSE) return false;
    ScopedFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe.valid()) return false;
    // A connect that succeeds, or fails other than with ECONNREFUSED, means a reader may be
    // listening, so the name is left alone.
    if (Connect(probe.get(), address) || errno != ECONNREFUSED) {
      LOG(ERROR) << "channel already open: " << path;
      // Restored so the caller's PLOG reports the name as in use rather than the probe's error.
      errno = EADDRINUSE;
      return false;
    }
    struct stat info;
    // Only a socket file is removed, then bound again.
    if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || unlink(path.c_str()) != 0) {
      return false;
    }
    return bind(socket, raw, sizeof address) == 0;
  }

  static void Signal(int fd) {
    // Adds one to the eventfd counter; Drain reads it back to zero, and on an empty counter its
    // non-blocking read fails and is ignored.
    const uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  static void Drain(int fd) {
    uint64_t count = 0;
    while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }

  bool QueueFull() {
    const std::lock_guard lock(mutex_);
    return queue_.size() >= kMaxQueued;
  }

  void Push(pid_t sender, const Record& record) {
    const std::lock_guard lock(mutex_);
    // Signalled only when the queue goes from empty to one record.
    if (queue_.empty()) Signal(event_.get());
    queue_.push_back(Queued{sender, record});
  }

  void Pump() {
    std::vector<Peer> peers;
    std::vector<pollfd> polled;
    for (;;) {
      bool full;
      {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        // With a full queue, peers are left out of the poll and their records stay in their
        // sockets; the wake and listener descriptors are still polled.
        full = queue_.size() >= kMaxQueued;
      }
      polled.clear();
      polled.push_back({wake_.get(), POLLIN, 0});
      polled.push_back({listener_.get(), POLLIN, 0});
      if (!full) {
        for (const Peer& peer : peers) polled.push_back({peer.socket.get(), POLLIN, 0});
      }
      if (poll(polled.data(), polled.size(), -1) < 0) {
        if (errno == EINTR) continue;
        PLOG(ERROR) << "channel poll failed";
        return;
      }
      if (polled[0].revents) Drain(wake_.get());
      // Back to front, so removing a peer keeps the earlier indexes valid.
      for (std::size_t i = polled.size(); i-- > 2;) {
        // A peer that is gone or failed is erased, and its ScopedFd closes the socket.
        if (polled[i].revents && !ReceiveFrom(peers[i - 2])) peers.erase(peers.begin() + (i - 2));
      }
      if (polled[1].revents) AcceptPeers(&peers);
    }
  }

  void AcceptPeers(std::vector<Peer>* peers) {
    for (;;) {
      // Accepts until nothing is waiting.
      ScopedFd peer(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!peer.valid()) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          // Out of descriptors or memory: the listener stays readable, so
          // wait a little instead of spinning.
          PLOG(ERROR) << "channel accept failed";
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return;
      }
      const std::optional<pid_t> process = SameUserPeer(peer.get());
      if (!process) {
        LOG(WARNING) << "channel peer of another user refused: " << path_;
        // The refused connection is closed when peer goes out of scope.
        continue;
      }
      if (peers->size() >= kMaxPeers) {
        LOG(WARNING) << "channel has too many peers: " << path_;
        continue;
      }
      peers->push_back(Peer{std::move(peer), *process});
    }
  }

  // Queues the peer's waiting records; false when the peer is gone.
  bool ReceiveFrom(const Peer& peer) {
    while (!QueueFull()) {
      Record record;
      // MSG_TRUNC makes recv return the record's real length, so a record of another size is
      // noticed and dropped whole.
      const ssize_t received =
          recv(peer.socket.get(), record.data(), record.size(), MSG_DONTWAIT | MSG_TRUNC);
      if (received < 0) {
        if (errno == EINTR) continue;
        // Nothing more waiting keeps the peer; any other error drops it.
        return errno == EAGAIN || errno == EWOULDBLOCK;
      }
      if (received == 0) return false;
      if (static_cast<std::size_t>(received) != record.size()) {
        LOG(WARNING) << "channel record of " << received << " bytes dropped";
        continue;
      }
      Push(peer.process, record);
    }
    // The queue is full: the remaining records wait in the socket until Read makes room.
    return true;
  }

  const ScopedFd listener_;
  const ScopedFd event_;
  const ScopedFd wake_;
  const std::string path_;
  const dev_t device_;
  const ino_t inode_;
  std::mutex mutex_;
  std::deque<Queued> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

std::string IpcChannel::ChannelFolder() {
  const std::wstring runtime = os::UserRuntimeDir();
  if (runtime.empty()) return {};
  const std::string folder = base::WideToUTF8(runtime) + "/" + kFolderName;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    PLOG(ERROR) << "cannot make the channel folder " << folder;
    return {};
  }
  struct stat info;
  // lstat, so a symbolic link in the folder's place fails the check instead of being followed.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    LOG(ERROR) << "channel folder is not a folder of this user: " << folder;
    return {};
  }
  // A folder of this user with other permission bits is set back to 0700; if that fails, no folder
  // is used.
  if ((info.st_mode & 07777) != 0700 && chmod(folder.c_str(), 0700) != 0) return {};
  return folder;
}

std::unique_ptr<IpcChannel> IpcChannel::Open(const std::wstring& name, Mode mode) {
  const std::string path = ChannelPath(name);
  if (path.empty()) return nullptr;
  if (mode == Mode::kRead) {
    std::unique_ptr<Reader> reader = Reader::Listen(path);
    if (!reader) return nullptr;
    std::unique_ptr<IpcChannel> channel(new IpcChannel(Mode::kRead, -1));
    channel->reader_ = std::move(reader);
    return channel;
  }
  sockaddr_un address;
  if (!MakeAddress(path, &address)) return nullptr;
  // A blocking socket, so Write waits in send while the reader takes no records.
  ScopedFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!socket.valid() || !Connect(socket.get(), address)) {
    PLOG(ERROR) << "cannot connect to channel " << path;
    return nullptr;
  }
  // The reader's credentials are checked the same way the reader checks its peers.
  if (!PeerIsSameUser(socket.get())) {
    LOG(ERROR) << "channel reader runs as another user: " << path;
    return nullptr;
  }
  return std::unique_ptr<IpcChannel>(new IpcChannel(Mode::kWrite, socket.release()));
}

IpcChannel::IpcChannel(Mode mode, int socket) : mode_(mode), socket_(socket) {}

IpcChannel::~IpcChannel() {
  if (socket_ >= 0) close(socket_);
}

int IpcChannel::GetEvent() const { return reader_ ? reader_->event_fd() : -1; }

bool IpcChannel::Read(void* buffer, std::size_t size, pid_t* sender) {
  // The buffer must hold at least one record.
  if (!reader_ || !buffer || size < IpcMessage::kSize) return false;
  return reader_->Read(buffer, sender);
}

bool IpcChannel::Write(const void* buffer, std::size_t size) {
  if (socket_ < 0 || !buffer || size != IpcMessage::kSize) return false;
  for (;;) {
    // MSG_NOSIGNAL turns a closed reader into a failed send instead of a SIGPIPE; an interrupted
    // send is retried.
    const ssize_t sent = send(socket_, buffer, size, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<std::size_t>(sent) == size;
    if (errno != EINTR) return false;
  }
}

}  // namespace trimora
