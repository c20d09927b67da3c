// A loopback HTTP server for fuzz targets: it answers every request with the
// body set for the first path fragment the request's path contains (status
// 200, or an empty 404), then closes the connection. One thread serves.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zl::fuzz {

class AnswerServer {
 public:
  // Listens on 127.0.0.1 on a free port; aborts when it cannot.
  AnswerServer();
  ~AnswerServer();
  AnswerServer(const AnswerServer&) = delete;
  AnswerServer& operator=(const AnswerServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string Address() const;
  // (path fragment, body) pairs, the first match wins; resets the count.
  void SetAnswers(std::vector<std::pair<std::string, std::string>> answers);
  // Requests answered since the last SetAnswers.
  int Served() const { return served_.load(); }
  // Waits up to `milliseconds` for `count` answers; false on time-out.
  bool WaitForServed(int count, int milliseconds) const;

 private:
  void Serve();
  void Answer(int connection);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> served_{0};
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> answers_;
  std::thread thread_;
};

}  // namespace zl::fuzz
