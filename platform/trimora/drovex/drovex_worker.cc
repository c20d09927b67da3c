/*
 * Runs one output graph inside the worker program and turns its events into channel records.
 * OnEvent stores position and duration in atomics, forwards progress and failure causes, and pokes
 * an eventfd when the graph ends. Run polls that eventfd and the signal descriptor with a
 * one-second timeout. Send serializes writes under a mutex and, after one write fails, marks the
 * channel lost for good.
 */
#include "platform/trimora/drovex/drovex_worker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/trimora/graph.h"
#include "platform/trimora/internal/output_graph.h"
#include "platform/trimora/ipc_channel.h"

namespace trimora {

namespace {

constexpr int kHeartbeatMs = 1000;

void Poke(int fd) {
  // Adding to the eventfd counter makes it readable, so Run's poll returns at once instead of at
  // the next heartbeat.
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

}  // namespace

DrovexWorker::DrovexWorker(std::unique_ptr<IpcChannel> channel, std::string output_path)
    : channel_(std::move(channel)),
      output_path_(std::move(output_path)),
      wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DrovexWorker::~DrovexWorker() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool DrovexWorker::Send(int64_t position, int64_t duration, int type, int value,
                        const std::u16string& text) {
  IpcMessage message;
  message.position = position;
  message.duration = duration;
  message.type = type;
  message.value = value;
  message.text = text;
  const auto record = message.Encode();
  const std::lock_guard lock(send_mutex_);
  // Once lost, every later record is dropped without touching the channel again.
  if (channel_lost_) return false;
  if (!channel_->Write(record.data(), record.size())) {
    channel_lost_ = true;
    Poke(wake_fd_);
    return false;
  }
  return true;
}

void DrovexWorker::OnEvent(int64_t position, int64_t duration, int type, int value, int) {
  position_ = position;
  duration_ = duration;
  if (type == kEventProgress || type == kEventOutputWriteFailed || type == kEventOutputMusicFailed)
    Send(position, duration, type, value, {});
  if (type == kEventEnded || type == kEventWorkerEnded) {
    // Stored before the poke, so Run sees the end type when the eventfd wakes it.
    end_type_ = type;
    Poke(wake_fd_);
  }
}

int DrovexWorker::Run(const std::string& json, int signal_fd) {
  if (wake_fd_ < 0) return kGraphFailed;
  OutputGraph graph(nullptr);
  graph.listeners().AddListener(graph.Identity(), this);
  // Type 0 goes out before the graph loads, so the client hears from the worker at once.
  if (!Send(0, 0, kEventStarted, 0, {})) return kChannelLost;
  if (!graph.Load(json) || !graph.Prepare()) return kGraphFailed;
  duration_ = static_cast<Graph&>(graph).GetFilter<VideoSceneAccessor>()->GetDuration();
  if (!graph.Run()) return kGraphFailed;
  // The heartbeat repeats progress only when frames advanced: a graph that
  // hangs goes silent, and the client's silence limit ends it.
  int64_t reported = -1;
  for (;;) {
    pollfd fds[2] = {{signal_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int ready = poll(fds, 2, kHeartbeatMs);
    if (ready < 0 && errno != EINTR) {
      PLOG(ERROR) << "poll";
      graph.Stop(1);
      return kGraphFailed;
    }
    // Checked before the end type, so a request to end wins over a finish seen in the same wakeup.
    if (fds[0].revents & POLLIN) {
      LOG(WARNING) << "asked to end: output stopped";
      graph.Stop(1);
      return kStopped;
    }
    if (channel_lost_) {
      LOG(ERROR) << "channel lost: output stopped";
      graph.Stop(1);
      return kChannelLost;
    }
    if (end_type_ == kEventEnded) {
      // The last record carries the full duration as its position and -1 as its value, meaning the
      // end was reached.
      return Send(duration_, duration_, kEventEnded, -1, base::UTF8ToUTF16(output_path_))
                 ? kFinished
                 : kChannelLost;
    }
    if (end_type_ == kEventWorkerEnded) return kGraphFailed;
    const int64_t position = position_;
    // Only a timeout (ready 0) sends a heartbeat. For example, with 4000 reported and the position
    // still 4000, nothing is sent.
    if (ready == 0 && position > reported) {
      Send(position, duration_, kEventProgress, 0, {});
      reported = position;
    }
  }
}

}  // namespace trimora
