// One request on a libcurl easy handle: its body source, its answer sink, its
// activity clock. Used by one thread at a time.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/netvane/internal/file_feed.h"
#include "platform/netvane/internal/task_impl.h"

namespace nvane::internal {

class Transfer {
 public:
  // `default_timeout_seconds` applies when the task sets none.
  Transfer(TaskImpl* task, std::string ca_file, int default_timeout_seconds);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Builds the request; 0, or the error the task is to end with at once.
  int Prepare();

  // The body can be sent: no file to wait for, or the file's range opened.
  // kPending while its reader opens it; kReadError when it cannot.
  int BodyReady() const;
  // Wakes of the reader of a file body end a wait of `multi` (null: none).
  void SetWaker(CURLM* multi);
  // Goes on with a body that waited for its file's bytes once they came.
  void ResumeBody();

  CURL* handle() const { return handle_; }
  TaskImpl* task() const { return task_; }
  const std::shared_ptr<TaskLife>& life() const { return life_; }
  const std::shared_ptr<ClientCore>& core() const { return core_; }

  // Reads how much of the body the peer has acknowledged: the bytes handed
  // to the socket less those still in its send queue. Only a body sent from
  // a file is watched so (on a connection of its own), and its connection
  // moves while the peer acknowledges or sends any byte (handshakes
  // included); for others the bytes handed over count. At most every few
  // milliseconds.
  void Sample(int64_t now_ms);
  // The counters as libcurl ends them; after a success the whole body counts
  // as acknowledged (the answer came after it).
  void Settle(int error);
  // Nothing arrived and the peer acknowledged nothing for longer than the
  // timeout, and for a watched connection longer than TCP's own back-off
  // (StallLimitMs). Bytes waiting in the send queue are not movement: on a
  // slow link a whole body can sit there long after it was handed over.
  bool Stalled(int64_t now_ms) const;
  // A progress report is due: something moved and the last report is old enough.
  bool ProgressDue(int64_t now_ms) const;
  // The next report (download: bytes so far; upload: bytes acknowledged
  // since the last report); false when there is nothing new. `final`
  // ignores the pacing.
  bool TakeProgress(bool download, bool final, int64_t now_ms, int64_t* done, int64_t* total);

  // Hands status, error and answer to the task, closes the files and logs
  // the request. `error` is libcurl's result or one of ours.
  void Finish(int error);

 private:
  // The answer's "Content-Type", empty when none arrived.
  std::string ContentType() const;
  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  static size_t OnRead(char* buffer, size_t size, size_t count, void* self);
  static int OnSeek(void* self, curl_off_t offset, int origin);
  static int OnSocket(void* self, curl_socket_t socket, curlsocktype purpose);
  static int OnCloseSocket(void* self, curl_socket_t socket);
  static CURLcode OnSslContext(CURL* handle, void* context, void* self);
  static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow);

  int PrepareBody();
  // Reads the watched connection's TCP counters.
  void WatchConnection(int64_t now_ms);
  void LogRequest(int error, int status) const;

  TaskImpl* const task_;
  const std::shared_ptr<TaskLife> life_;
  const std::shared_ptr<ClientCore> core_;
  const RequestSpec spec_;
  const std::string ca_file_;
  int64_t timeout_ms_;

  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
  curl_mime* mime_ = nullptr;
  std::shared_ptr<FileFeed> upload_feed_;  // read on a thread of its own
  int64_t upload_position_ = 0;
  bool upload_paused_ = false;  // the read callback paused for the feed
  bool read_failed_ = false;
  int save_fd_ = -1;
  bool write_failed_ = false;
  bool answer_too_large_ = false;
  std::string body_;

  int64_t started_ms_ = 0;
  int64_t last_activity_ms_ = 0;
  int64_t last_report_ms_ = 0;
  curl_socket_t socket_ = CURL_SOCKET_BAD;  // the watched connection
  bool watched_ = false;                    // a connection was watched
  int64_t last_sample_ms_ = 0;
  // The watched connection as last read: its state, bytes the peer
  // acknowledged and sent, retransmission timeout and round trip.
  int tcp_state_ = 0;
  uint64_t tcp_acked_ = 0, tcp_received_ = 0;
  int64_t rto_ms_ = 0, rtt_ms_ = 0;
  bool peers_turn_ = false;  // nothing of ours outstanding
  int64_t dl_now_ = 0, dl_total_ = 0, ul_now_ = 0, ul_total_ = 0;
  int64_t ul_acked_ = 0;    // of ul_now_, acknowledged by the peer
  int64_t ul_sampled_ = 0;  // ul_now_ at the last sample
  int64_t reported_dl_ = 0, reported_ul_ = 0;
};

// Milliseconds of the monotonic clock.
int64_t NowMs();

}  // namespace nvane::internal
