// The engine's worker program's job: runs one output graph and reports it as
// channel records. Type 0 at once, the graph's progress, a record at least
// every second and, last, type 1 with -1 and the output path as its text, or
// on failure the graph's cause (8 or 9) when it gave one. On
// SIGTERM or SIGINT, or when a record cannot be written, the graph is stopped
// (its partial files deleted) and the job ends without a finish.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/trimora/event_listener.h"

namespace trimora {

class IpcChannel;
class OutputGraph;

class DrovexWorker : private EventListener {
 public:
  // Exit codes of the program.
  enum Exit : int {
    kFinished = 0,
    kBadArguments = 1,
    kNoChannel = 2,
    kGraphFailed = 3,
    kStopped = 4,
    kChannelLost = 5,
  };

  DrovexWorker(std::unique_ptr<IpcChannel> channel, std::string output_path);
  ~DrovexWorker() override;
  DrovexWorker(const DrovexWorker&) = delete;
  DrovexWorker& operator=(const DrovexWorker&) = delete;

  // Runs the graph `json` until it ends; `signal_fd` polls readable when the
  // program is asked to end. Returns the exit code.
  int Run(const std::string& json, int signal_fd);

 private:
  void OnEvent(int64_t position, int64_t duration, int type, int value, int id) override;
  bool Send(int64_t position, int64_t duration, int type, int value, const std::u16string& text);

  std::unique_ptr<IpcChannel> channel_;
  const std::string output_path_;
  std::mutex send_mutex_;
  int wake_fd_ = -1;  // eventfd: the graph ended or a write failed
  std::atomic<int64_t> position_ = 0;
  std::atomic<int64_t> duration_ = 0;
  std::atomic<int> end_type_ = -1;
  std::atomic<bool> channel_lost_ = false;
};

}  // namespace trimora
