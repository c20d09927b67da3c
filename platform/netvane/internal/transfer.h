// One request on a libcurl easy handle: its body source, its answer sink, its
// activity clock. Used by one thread at a time.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>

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

  CURL* handle() const { return handle_; }
  TaskImpl* task() const { return task_; }
  const std::shared_ptr<TaskLife>& life() const { return life_; }
  const std::shared_ptr<ClientCore>& core() const { return core_; }

  // No byte moved for longer than the timeout.
  bool Stalled(int64_t now_ms) const;
  // A progress report is due: something moved and the last report is old enough.
  bool ProgressDue(int64_t now_ms) const;
  // The next report (download: bytes so far; upload: bytes since the last
  // report); false when there is nothing new. `final` ignores the pacing.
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
  static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow);

  int PrepareBody();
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
  int upload_fd_ = -1;
  int64_t upload_position_ = 0;
  bool read_failed_ = false;
  int save_fd_ = -1;
  bool write_failed_ = false;
  bool answer_too_large_ = false;
  std::string body_;

  int64_t started_ms_ = 0;
  int64_t last_activity_ms_ = 0;
  int64_t last_report_ms_ = 0;
  int64_t dl_now_ = 0, dl_total_ = 0, ul_now_ = 0, ul_total_ = 0;
  int64_t reported_dl_ = 0, reported_ul_ = 0;
};

// Milliseconds of the monotonic clock.
int64_t NowMs();

}  // namespace nvane::internal
