// One running client per user. The first start listens on a Unix socket in
// the user's runtime folder; a later start hands its message to it and exits.
// Only peers of the same user are heard, on either side.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kvuploader {

// What a message carries: a kind ("cmdline", or "update" for the forced
// update) and its text.
struct InstanceMessage {
  std::string kind;
  std::string text;
};

// "<runtime folder>/KVUploader.sock"; empty when there is no usable runtime folder.
std::string DefaultInstanceSocketPath();

// Sends `message` to the instance listening on `socket_path`. False when
// nobody listens, the listener belongs to another user, or it did not
// acknowledge.
bool SendToRunningInstance(const std::string& socket_path, const InstanceMessage& message);

// The listening side; its messages arrive on the GLib default main context
// (the UI loop).
class InstanceListener {
 public:
  using Handler = std::function<void(const InstanceMessage&)>;

  // Listens on `socket_path`. Null when another instance already listens
  // there or the socket cannot be made.
  static std::unique_ptr<InstanceListener> Listen(const std::string& socket_path, Handler handler);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

 private:
  InstanceListener(std::string path, int fd, Handler handler);
  void AcceptOne();

  std::string path_;
  int fd_;
  unsigned watch_ = 0;
  Handler handler_;
};

// Largest message accepted.
inline constexpr size_t kMaxInstanceMessage = 256 * 1024;

}  // namespace kvuploader
