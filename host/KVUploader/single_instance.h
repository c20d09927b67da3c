// One running client per user. The running client holds a lock (flock on a
// file in the user's runtime folder) and listens on a Unix socket there; a
// later start that cannot take the lock hands its message to it and exits.
// Only peers of the same user are heard, on either side.
//
// The listener never blocks the UI loop: each connection is read as its bytes
// arrive and dropped when its frame is not complete within a deadline or too
// many connections are open. Nothing a peer sends is written to the log.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvuploader {

// What a message carries: a kind ("cmdline", or "update" for the forced
// update) and its text.
struct InstanceMessage {
  std::string kind;
  std::string text;
};

// Largest message body (kind, newline, text) accepted.
inline constexpr size_t kMaxInstanceMessage = 256 * 1024;
// A connection must deliver its whole frame within this time.
inline constexpr std::chrono::milliseconds kInstanceDeadline{2000};
// Connections read at the same time; more are closed at once.
inline constexpr size_t kMaxInstanceConnections = 16;

// Whether the message fits in one frame.
bool FitsInFrame(const InstanceMessage& message);

// "<runtime folder>/KVUploader.sock"; empty when there is no usable runtime folder.
std::string DefaultInstanceSocketPath();
// "<runtime folder>/KVUploader.lock"; empty likewise.
std::string DefaultInstanceLockPath();

// The lock of the running client, held until destroyed (and released by the
// system when the process ends).
class InstanceLock {
 public:
  // Null when another process holds it or the file cannot be opened.
  static std::unique_ptr<InstanceLock> TryAcquire(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

// Sends `message` to the instance listening on `socket_path`. False when
// nobody listens, the listener belongs to another user, the message does not
// fit in a frame, or it was not acknowledged.
bool SendToRunningInstance(const std::string& socket_path, const InstanceMessage& message);

// Reassembles one frame (32-bit length in host order, then kind, '\n',
// text) from bytes as they arrive.
class FrameReader {
 public:
  enum class State { kNeedMore, kDone, kBad };

  // Takes the next bytes; bytes after a complete frame are ignored.
  State Feed(const char* data, size_t size);
  State state() const { return state_; }
  // The message, once the state is kDone.
  const InstanceMessage& message() const { return message_; }

 private:
  State Finish();

  std::string header_;
  std::string body_;
  uint32_t length_ = 0;
  State state_ = State::kNeedMore;
  InstanceMessage message_;
};

// The listening side; its messages arrive on the GLib default main context
// (the UI loop), each after its sender was acknowledged.
class InstanceListener {
 public:
  using Handler = std::function<void(const InstanceMessage&)>;

  // Listens on `socket_path`. Null when another instance already listens
  // there or the socket cannot be made.
  static std::unique_ptr<InstanceListener> Listen(const std::string& socket_path, Handler handler);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Connections being read now.
  size_t open_connections() const { return connections_.size(); }

 private:
  struct Connection;

  InstanceListener(std::string path, int fd, Handler handler);
  void AcceptAll();
  void OnReadable(Connection* connection);
  void Drop(Connection* connection, const char* reason);
  // Takes the connection out of the list; its sources and socket go with it.
  std::unique_ptr<Connection> Take(Connection* connection);

  std::string path_;
  int fd_;
  unsigned watch_ = 0;
  Handler handler_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace kvuploader
