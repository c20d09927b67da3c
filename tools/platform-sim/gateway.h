// The simulator's public listeners. Each connection is taken here (TLS ended
// here for HTTPS), its request head adjusted, and forwarded to the internal
// plain listener that runs the services:
//   - a "Range" header that is not a byte range of a download (the upload
//     protocol's "range: FIRST-LAST") travels as "X-Sim-Range", which the HTTP
//     server would otherwise refuse with 416;
//   - "X-Sim-Scheme" tells the services which scheme the client used;
//   - one request per connection ("Connection: close").
// A shaped shared link (link.h) paces what flows each way.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

class SharedLink;

inline constexpr char kRangeHeader[] = "X-Sim-Range";
inline constexpr char kSchemeHeader[] = "X-Sim-Scheme";

class Gateway {
 public:
  // `internal_port`: the plain listener on 127.0.0.1 to forward to. `link`
  // (not owned; may be null) is shared with the other listeners.
  Gateway(int internal_port, SharedLink* link);
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  // Serves HTTPS with this certificate and key; call before Listen.
  bool EnableTls(const std::string& cert_file, const std::string& key_file, std::string* error);
  // Binds `host`:`port` (0: a free port); the port, or -1.
  int Listen(const std::string& host, int port);
  // Accepts until Stop.
  void Start();
  // Stops accepting and waits (briefly) for open connections to end.
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int client_fd);

  const int internal_port_;
  SharedLink* const link_;
  SSL_CTX* tls_ = nullptr;
  int listen_fd_ = -1;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  int connections_ = 0;
};

}  // namespace sim
