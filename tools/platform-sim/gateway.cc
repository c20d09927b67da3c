/*
 * Accepts client connections, optionally under TLS, on one thread and serves each on its own
 * detached thread. Each one has its request head read and rewritten, is forwarded to an internal
 * loopback port, and then has bytes relayed both ways until a side ends or it idles. With a shaped
 * SharedLink, traffic waits on the link, except for control routes under /__sim/. Listen and
 * EnableTls come before Start, since serving threads read listen_fd_ and tls_.
 */
#include "gateway.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "link.h"

namespace sim {

namespace {

// A head still without its blank line past 64 KiB is refused with 431.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kBuffer = 256 * 1024;
constexpr int kTickMs = 200;
// Two minutes with no data either way ends a relayed connection.
constexpr int kIdleLimitMs = 120 * 1000;
// The receive buffer of a connection while the link is shaped (the kernel
// doubles it): what the client has had acknowledged beyond what the link
// passed stays about this small.
constexpr int kShapedReceiveBuffer = 32 * 1024;
constexpr char kControlPrefix[] = "/__sim/";

void SetTimeouts(int fd, int seconds) {
  const timeval limit{seconds, 0};
  // Sixty-second send and receive timeouts keep a blocking call from hanging on a silent peer;
  // TCP_NODELAY sends small writes at once.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool WriteAllFd(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The client's side of a connection: a plain socket or a TLS session on it.
class ClientSide {
 public:
  ClientSide(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  // The destructor ends the TLS session but leaves the socket to the thread that accepted it.
  ~ClientSide() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
  }

  // Bytes read; 0 at the end, -1 on failure.
  ssize_t Read(char* buffer, std::size_t size) {
    if (!ssl_) {
      ssize_t result;
      do {
        result = recv(fd_, buffer, size, 0);
      } while (result < 0 && errno == EINTR);
      return result;
    }
    const int result =
        SSL_read(ssl_, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
    if (result > 0) return result;
    // A clean TLS close counts as end of stream; any other TLS error is a failure.
    return SSL_get_error(ssl_, result) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }

  bool WriteAll(const char* data, std::size_t size) {
    if (!ssl_) return WriteAllFd(fd_, data, size);
    while (size > 0) {
      const int written =
          SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
      if (written <= 0) return false;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }

  // Decrypted bytes can wait inside the TLS session with nothing left on the socket, which poll
  // cannot see.
  bool Pending() const { return ssl_ && SSL_pending(ssl_) > 0; }

 private:
  const int fd_;
  SSL* const ssl_;
};

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// The head with the adjustments described in the header.
std::string RewriteHead(const std::string& head, const char* scheme) {
  std::string out;
  std::size_t start = 0;
  bool first = true;
  while (start < head.size()) {
    std::size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(start, end - start);
    start = end + 2;
    if (first) {
      out += line + "\r\n";
      first = false;
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    // Hop-by-hop headers and any client-sent headers named by kRangeHeader and kSchemeHeader are
    // dropped, so the service sees only the values this function sets.
    if (strcasecmp(name.c_str(), "Connection") == 0 ||
        strcasecmp(name.c_str(), "Keep-Alive") == 0 ||
        strcasecmp(name.c_str(), kRangeHeader) == 0 || strcasecmp(name.c_str(), kSchemeHeader) == 0)
      continue;
    // A Range header whose unit is not bytes moves under kRangeHeader. "Range: lines=0-9" is
    // forwarded as that header with value "lines=0-9", while "Range: bytes=0-99" passes unchanged.
    if (strcasecmp(name.c_str(), "Range") == 0 && !StartsWithNoCase(value, "bytes="))
      out += std::string(kRangeHeader) + ": " + value + "\r\n";
    else
      out += line + "\r\n";
  }
  // Connection: close makes the service end its answer by closing, which is how the relay loop
  // below knows the answer is complete.
  out += "Connection: close\r\n";
  out += std::string(kSchemeHeader) + ": " + scheme + "\r\n\r\n";
  return out;
}

// The request line names a control route.
bool IsControlRequest(const std::string& head) {
  const auto space = head.find(' ');
  // The path right after the method is compared: "GET /__sim/faults HTTP/1.1" matches.
  return space != std::string::npos &&
         head.compare(space + 1, strlen(kControlPrefix), kControlPrefix) == 0;
}

int ConnectInternal(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Gateway::Gateway(int internal_port, SharedLink* link)
    : internal_port_(internal_port), link_(link) {}

Gateway::~Gateway() {
  Stop();
  if (tls_) SSL_CTX_free(tls_);
}

bool Gateway::EnableTls(const std::string& cert_file, const std::string& key_file,
                        std::string* error) {
  tls_ = SSL_CTX_new(TLS_server_method());
  if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, cert_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(tls_, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    *error = "the TLS listener cannot load its certificate";
    return false;
  }
  SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION);
  return true;
}

int Gateway::Listen(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICHOST takes `host` only as a numeric address, never as a name to resolve; only the
  // first result is used.
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const bool bound =
      fd >= 0 && bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, 128) == 0;
  freeaddrinfo(found);
  if (!bound) {
    if (fd >= 0) close(fd);
    return -1;
  }
  listen_fd_ = fd;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The bound port is read back, so a requested port of 0 returns the one the kernel chose.
  return address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

void Gateway::Start() {
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

void Gateway::Stop() {
  // Setting stopping_ ends the accept loop within about one tick and makes relay loops leave on
  // their next pass.
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    listen_fd_ = -1;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait for connections is bounded at three seconds; a connection still busy after that keeps
  // running on its detached thread.
  idle_.wait_for(lock, std::chrono::seconds(3), [this] { return connections_ == 0; });
}

void Gateway::AcceptLoop() {
  while (!stopping_) {
    pollfd watch{listen_fd_, POLLIN, 0};
    if (poll(&watch, 1, kTickMs) <= 0) continue;
    const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The count rises before the thread starts, so Stop cannot see zero while a connection is
      // being handed over.
      ++connections_;
    }
    std::thread([this, client] {
      Serve(client);
      // The serving thread closes the client socket after Serve, so no return path inside Serve
      // needs to.
      close(client);
      std::lock_guard<std::mutex> lock(mutex_);
      if (--connections_ == 0) idle_.notify_all();
    }).detach();
  }
}

void Gateway::Serve(int client_fd) {
  SetTimeouts(client_fd, 60);
  bool shaped = link_ && link_->shaped();
  if (shaped)
    setsockopt(client_fd, SOL_SOCKET, SO_RCVBUF, &kShapedReceiveBuffer,
               sizeof kShapedReceiveBuffer);
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(tls_);
    SSL_set_fd(ssl, client_fd);
    if (SSL_accept(ssl) != 1) {  // e.g. the client refused the certificate
      SSL_free(ssl);
      ERR_clear_error();
      return;
    }
  }
  ClientSide client(client_fd, ssl);
  std::vector<char> buffer(kBuffer);
  // While shaped, a connection reads no more than one piece at a time.
  const auto read_size = [&] { return shaped ? link_->PieceSize(buffer.size()) : buffer.size(); };
  // Waits for the link to pass `size` bytes, a piece at a time.
  const auto pass = [&](SharedLink::Direction direction, std::size_t size) {
    // With the link unshaped the loop does nothing. Shaped, and if PieceSize gives 4 096, then 10
    // 000 bytes pass as 4 096, 4 096 and 1 808.
    for (std::size_t piece = 0; shaped && size > 0; size -= piece) {
      piece = std::min(size, link_->PieceSize(size));
      link_->Pass(direction, piece);
    }
  };

  std::string head;
  std::size_t head_end = std::string::npos;
  while (head_end == std::string::npos) {
    // Bytes read past the blank line are the start of the body and are forwarded after the
    // rewritten head.
    const ssize_t count = client.Read(buffer.data(), read_size());
    if (count <= 0) return;
    head.append(buffer.data(), static_cast<std::size_t>(count));
    head_end = head.find("\r\n\r\n");
    if (head_end == std::string::npos && head.size() > kMaxHead) {
      static constexpr char kTooLarge[] =
          "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\n"
          "Content-Length: 0\r\n\r\n";
      client.WriteAll(kTooLarge, sizeof kTooLarge - 1);
      return;
    }
  }
  // Control routes skip shaping, so the simulator can still be controlled while the link is slow.
  if (shaped && IsControlRequest(head)) shaped = false;
  if (shaped) {
    link_->Delay(1.5);  // the handshake, and the head's way there
    pass(SharedLink::kUp, head.size());
  }

  const int internal = ConnectInternal(internal_port_);
  if (internal < 0) return;
  SetTimeouts(internal, 60);
  const std::string rewritten = RewriteHead(head.substr(0, head_end), tls_ ? "https" : "http");
  // head_end + 4 skips the CRLF CRLF that ends the head; RewriteHead gets the head without it and
  // adds its own.
  bool forwarding = WriteAllFd(internal, rewritten.data(), rewritten.size()) &&
                    WriteAllFd(internal, head.data() + head_end + 4, head.size() - head_end - 4);

  bool answering = false;
  auto last_activity = std::chrono::steady_clock::now();
  while (!stopping_) {
    pollfd watch[2] = {{client_fd, POLLIN, 0}, {internal, POLLIN, 0}};
    // With decrypted bytes already waiting, poll is skipped and the watch entries keep revents 0,
    // so only the client is read on that pass.
    const int ready = client.Pending() ? 1 : poll(watch, 2, kTickMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      const auto idle = std::chrono::steady_clock::now() - last_activity;
      if (idle > std::chrono::milliseconds(kIdleLimitMs)) break;
      continue;
    }
    last_activity = std::chrono::steady_clock::now();
    if (client.Pending() || (watch[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t count = client.Read(buffer.data(), read_size());
      if (count <= 0) break;  // the client went away: so does the request
      pass(SharedLink::kUp, static_cast<std::size_t>(count));
      // Once the service stops taking the body, the rest is dropped.
      if (forwarding)
        forwarding = WriteAllFd(internal, buffer.data(), static_cast<std::size_t>(count));
    }
    if (watch[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t count;
      do {
        count = recv(internal, buffer.data(), read_size(), 0);
      } while (count < 0 && errno == EINTR);
      if (count <= 0) break;  // the answer is complete (or was cut)
      // The extra delay is taken once, before the first piece of the answer.
      if (shaped && !answering) link_->Delay(0.5);
      answering = true;
      pass(SharedLink::kDown, static_cast<std::size_t>(count));
      if (!client.WriteAll(buffer.data(), static_cast<std::size_t>(count))) break;
    }
  }
  // The internal socket is closed here; the client side ends when ClientSide goes out of scope and
  // the thread closes its socket.
  close(internal);
}

}  // namespace sim
