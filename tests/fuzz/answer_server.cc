#include "tests/fuzz/answer_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zl::fuzz {
namespace {

// The request's header block, or empty when the peer went quiet for a second.
std::string ReadHeaders(int connection, std::string* rest) {
  // Reads until the blank line that ends the headers. Each wait lasts at most one second, and a
  // closed or silent peer gives empty. Bytes past the blank line belong to the body and go to
  // `rest`. For example, "GET / HTTP/1.1\r\n\r\nxy" returns its first 18 bytes and leaves "xy".
  std::string data;
  char buffer[4096];
  while (data.find("\r\n\r\n") == std::string::npos) {
    pollfd entry{connection, POLLIN, 0};
    if (poll(&entry, 1, 1000) != 1) return {};
    const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
    if (got <= 0) return {};
    data.append(buffer, static_cast<std::size_t>(got));
  }
  const std::size_t end = data.find("\r\n\r\n") + 4;
  *rest = data.substr(end);
  return data.substr(0, end);
}

// Lower-cases a copy so any spelling of the header matches. The search starts at a CRLF, so the
// request line is never taken. 17 is the length of "\r\ncontent-length:", so strtoul starts just
// after the colon and skips the blanks there itself. A missing header gives 0.
std::size_t ContentLength(std::string headers) {
  std::transform(headers.begin(), headers.end(), headers.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  const std::size_t found = headers.find("\r\ncontent-length:");
  return found == std::string::npos ? 0 : std::strtoul(headers.c_str() + found + 17, nullptr, 10);
}

// Reads the body too: closing with unread bytes would reset the connection
// before the client has read the answer.
void SkipBody(int connection, std::size_t remaining) {
  char buffer[4096];
  while (remaining > 0) {
    pollfd entry{connection, POLLIN, 0};
    if (poll(&entry, 1, 1000) != 1) return;
    // Never asks for more than remains, so `remaining` cannot wrap below zero.
    const ssize_t got = recv(connection, buffer, std::min(remaining, sizeof(buffer)), 0);
    if (got <= 0) return;
    remaining -= static_cast<std::size_t>(got);
  }
}

void SendAll(int connection, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // With MSG_NOSIGNAL, a peer that has gone away gives an error instead of SIGPIPE. A short
    // write resumes where it stopped.
    const ssize_t written = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (written <= 0) return;
    sent += static_cast<std::size_t>(written);
  }
}

}  // namespace

AnswerServer::AnswerServer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("answer server");
    std::abort();
  }
  // sin_port was left zero, so the kernel chose a free port on bind; getsockname reads that port
  // back.
  port_ = ntohs(address.sin_port);
  thread_ = std::thread(&AnswerServer::Serve, this);
}

AnswerServer::~AnswerServer() {
  // stopping_ is set before shutdown makes the blocked accept4 return. Serve then sees the flag
  // and leaves its loop. Only after that are the thread joined and the socket closed.
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
}

std::string AnswerServer::Address() const { return "http://127.0.0.1:" + std::to_string(port_); }

void AnswerServer::SetAnswers(std::vector<std::pair<std::string, std::string>> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_ = std::move(answers);
  // The count is reset along with the answers, so WaitForServed counts only replies sent after
  // this call.
  served_ = 0;
}

// Polls every 200 µs instead of waiting on a condition, and checks the deadline only between
// polls.
bool AnswerServer::WaitForServed(int count, int milliseconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (served_.load() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void AnswerServer::Serve() {
  while (!stopping_) {
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept, including the one caused by shutdown, goes back to the stopping_ check.
    if (connection < 0) continue;
    Answer(connection);
    close(connection);
  }
}

void AnswerServer::Answer(int connection) {
  std::string rest;
  const std::string headers = ReadHeaders(connection, &rest);
  if (headers.empty()) return;
  const std::size_t length = ContentLength(headers);
  // Skips only the part of the body not already read along with the headers. For example, with
  // Content-Length 10 and 4 bytes in `rest`, 6 more bytes are read.
  if (length > rest.size()) SkipBody(connection, length - rest.size());
  // The whole request line is matched, method and version included, so a fragment can match
  // anywhere in it.
  const std::string path = headers.substr(0, headers.find("\r\n"));
  std::string body;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [fragment, answer] : answers_) {
      if (path.find(fragment) == std::string::npos) continue;
      body = answer;
      found = true;
      break;
    }
  }
  SendAll(connection, std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                          "\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  // Counted after the send, so once WaitForServed sees the count, the reply has already been
  // written.
  ++served_;
}

}  // namespace zl::fuzz
