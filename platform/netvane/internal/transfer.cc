/*
 * Runs one HTTP request on a libcurl easy handle, from building the request to handing its result
 * to the task. Prepare copies the caller's settings into the handle: address limits, TLS checks,
 * connect timeout, checked headers, the body source and the optional save file. libcurl's static
 * callbacks then feed the body, collect the answer into memory or a file, and record transfer
 * counters. For a body read from a file, the transfer also watches its own TCP connection so that
 * only bytes the peer acknowledged count as sent. While the request runs, Sample, Stalled and the
 * progress methods read these counters, and Finish maps the outcome to an error, status and reader
 * for the task while it is still alive.
 */
#include "platform/netvane/internal/transfer.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/fundo/logging.h"
#include "platform/fundo/string_util.h"
#include "platform/netvane/internal/link_rules.h"
#include "platform/netvane/internal/readers.h"

namespace nvane::internal {

namespace {

// Given to libcurl as CURLOPT_BUFFERSIZE, the largest chunk OnWrite receives at once.
constexpr long kReceiveBufferSize = 256 * 1024;
constexpr long kUploadBufferSize = 512 * 1024;
constexpr long kMaxRedirects = 10;
// TakeProgress and ProgressDue allow at most one report per 100 ms, unless the report is final.
constexpr int64_t kProgressIntervalMs = 100;
// Sample returns at once when called within 10 ms of its last reading, so frequent driver wakeups
// cost no extra ioctl calls.
constexpr int64_t kSampleIntervalMs = 10;

// A CR or LF in a header would split it into extra header lines, so Prepare drops any header
// containing one.
bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// The name match ignores case, so a caller's "expect: 100-continue" still stops Prepare from
// adding its own "Expect:".
bool HasHeader(const std::map<std::string, std::string>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
    return base::EqualsCaseInsensitiveASCII(header.first, name);
  });
}

bool IsHttpUrl(const std::string& url) {
  return base::StartsWith(url, "http://", base::CompareCase::INSENSITIVE_ASCII) ||
         base::StartsWith(url, "https://", base::CompareCase::INSENSITIVE_ASCII);
}

// Example: "/data/up/a.bin" gives "a.bin", and a path with no slash is returned whole. Logs use it
// so that they show only a file's name.
std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Scheme, host, port and path of an address, without its query or user info.
std::string LoggableAddress(const std::string& url) {
  CURLU* parts = curl_url();
  std::string result = "(bad address)";
  if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    char* path = nullptr;
    curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(parts, CURLUPART_HOST, &host, 0);
    curl_url_get(parts, CURLUPART_PORT, &port, 0);
    curl_url_get(parts, CURLUPART_PATH, &path, 0);
    result = std::string(scheme ? scheme : "") + "://" + (host ? host : "") +
             (port ? std::string(":") + port : std::string()) + (path ? path : "");
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_free(path);
  }
  curl_url_cleanup(parts);
  return result;
}

}  // namespace

// Uses the monotonic clock, so changes to the wall clock cannot fake or hide a stall. Example:
// tv_sec 5 and tv_nsec 250000000 give 5250.
int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The spec is copied, so setter calls on the task after the send do not change this request. A
// task timeout of 0 and a default of 30 give timeout_ms_ 30000. All three clocks start here, so
// the first stall is counted from construction.
Transfer::Transfer(TaskImpl* task, std::string ca_file, int default_timeout_seconds)
    : task_(task),
      life_(task->life()),
      core_(task->core()),
      spec_(task->CopySpec()),
      ca_file_(std::move(ca_file)) {
  const int seconds = spec_.timeout_seconds > 0 ? spec_.timeout_seconds : default_timeout_seconds;
  timeout_ms_ = static_cast<int64_t>(seconds) * 1000;
  started_ms_ = last_activity_ms_ = last_report_ms_ = NowMs();
}

Transfer::~Transfer() {
  // Not prepared: nothing of libcurl's to free (nor to load for it).
  if (handle_) curl_easy_cleanup(handle_);
  // The mime tree and header list are freed only after the handle that points at them has been
  // cleaned up.
  if (mime_) curl_mime_free(mime_);
  if (headers_) curl_slist_free_all(headers_);
  if (upload_feed_) upload_feed_->Abandon();
  if (save_fd_ >= 0) close(save_fd_);
}

int Transfer::Prepare() {
  if (!IsHttpUrl(spec_.url)) return kUnsupportedProtocol;
  handle_ = curl_easy_init();
  if (!handle_) return CURLE_OUT_OF_MEMORY;

  curl_easy_setopt(handle_, CURLOPT_URL, spec_.url.c_str());
  // Both the first request and every redirect are held to http and https, so a Location header
  // cannot move the request to another scheme.
  curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, (spec_.flags & kFlagNoRedirect) ? 0L : 1L);
  curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Keeps libcurl from using signals for its timeouts, which would not work across the threads
  // this library runs on.
  curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
  // An empty CA path leaves libcurl's built-in trust store in place.
  if (!ca_file_.empty()) curl_easy_setopt(handle_, CURLOPT_CAINFO, ca_file_.c_str());
  if (timeout_ms_ > 0) {
    // A watched upload's set-up stalls by the rule of its transfer (Stalled).
    const int64_t limit =
        spec_.body_kind == BodyKind::kFile ? ConnectLimitMs(timeout_ms_) : timeout_ms_;
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, long(limit));
  }
  curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(handle_, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
  // Lets code that holds only the easy handle, such as a multi-handle loop, find this Transfer
  // again.
  curl_easy_setopt(handle_, CURLOPT_PRIVATE, this);
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
  // libcurl calls the XFERINFOFUNCTION only when NOPROGRESS is 0. Without it, download activity
  // would never refresh last_activity_ms_.
  curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);

  // A bad header is dropped and logged on its own while the others are still sent. Example:
  // {"X-A", ""} becomes the line "X-A;".
  for (const auto& [name, value] : spec_.headers) {
    if (name.empty() || HasLineBreak(name) || HasLineBreak(value) ||
        name.find(':') != std::string::npos) {
      LOG(WARNING) << "http header dropped: bad name or value";
      continue;
    }
    // "Name;" is libcurl's way of sending a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    headers_ = curl_slist_append(headers_, line.c_str());
  }
  // Bodies go out at once; no round trip for "100 Continue".
  if (!HasHeader(spec_.headers, "Expect")) headers_ = curl_slist_append(headers_, "Expect:");

  // The body is prepared before the header list is handed over, because PrepareBody may append a
  // Content-Type to it.
  if (const int error = PrepareBody()) return error;
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);

  if (!spec_.save_path.empty()) {
    // An existing file is truncated, and the descriptor is not inherited by child processes. The
    // file is opened last, so an earlier failure leaves no file created.
    save_fd_ = open(spec_.save_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (save_fd_ < 0) {
      LOG(ERROR) << "http save file cannot be opened: " << spec_.save_path;
      return kWriteError;
    }
  }
  return kOk;
}

// Text and form bodies are passed by pointer into spec_.body without copying, which holds because
// spec_ is const and outlives the handle. The explicit size sends bodies containing NUL bytes
// whole. Multipart fields come from memory and files from their paths, and a file part that
// libcurl rejects ends the task with kReadError. A file body is pulled through OnRead with its
// length known in advance.
int Transfer::PrepareBody() {
  switch (spec_.body_kind) {
    case BodyKind::kNone:
      return kOk;
    case BodyKind::kText:
    case BodyKind::kForm:
      curl_easy_setopt(handle_, CURLOPT_POST, 1L);
      curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(spec_.body.size()));
      curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, spec_.body.data());
      return kOk;
    case BodyKind::kMultipart: {
      mime_ = curl_mime_init(handle_);
      for (const auto& [name, value] : spec_.multipart_fields) {
        curl_mimepart* part = curl_mime_addpart(mime_);
        curl_mime_name(part, name.c_str());
        curl_mime_data(part, value.data(), value.size());
      }
      for (const auto& [name, path] : spec_.multipart_files) {
        curl_mimepart* part = curl_mime_addpart(mime_);
        curl_mime_name(part, name.c_str());
        if (curl_mime_filedata(part, path.c_str()) != CURLE_OK) {
          LOG(ERROR) << "http multipart file cannot be read: " << BaseName(path);
          return kReadError;
        }
        curl_mime_type(part, "application/octet-stream");
      }
      curl_easy_setopt(handle_, CURLOPT_MIMEPOST, mime_);
      return kOk;
    }
    case BodyKind::kFile: {
      // A negative offset or length is rejected before any reading starts. Other range checks are
      // left to the feed (Take returning below 0).
      if (spec_.upload_offset < 0 || spec_.upload_length < 0) {
        LOG(ERROR) << "http upload range is not in the file: " << BaseName(spec_.upload_path);
        return kReadError;
      }
      // Opened and read elsewhere: a file on a dead mount must not hold up
      // this thread. The request waits for the open (BodyReady).
      upload_feed_ = FileFeed::Start(spec_.upload_path, spec_.upload_offset, spec_.upload_length);
      if (!HasHeader(spec_.headers, "Content-Type"))
        headers_ = curl_slist_append(headers_, "Content-Type: application/octet-stream");
      curl_easy_setopt(handle_, CURLOPT_POST, 1L);
      curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(spec_.upload_length));
      curl_easy_setopt(handle_, CURLOPT_READFUNCTION, &Transfer::OnRead);
      curl_easy_setopt(handle_, CURLOPT_READDATA, this);
      curl_easy_setopt(handle_, CURLOPT_SEEKFUNCTION, &Transfer::OnSeek);
      curl_easy_setopt(handle_, CURLOPT_SEEKDATA, this);
      // A connection of its own, closed with the transfer, whose send queue
      // tells what the peer took (Sample).
      curl_easy_setopt(handle_, CURLOPT_FRESH_CONNECT, 1L);
      curl_easy_setopt(handle_, CURLOPT_FORBID_REUSE, 1L);
      curl_easy_setopt(handle_, CURLOPT_SOCKOPTFUNCTION, &Transfer::OnSocket);
      curl_easy_setopt(handle_, CURLOPT_SOCKOPTDATA, this);
      curl_easy_setopt(handle_, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::OnCloseSocket);
      curl_easy_setopt(handle_, CURLOPT_CLOSESOCKETDATA, this);
      curl_easy_setopt(handle_, CURLOPT_SSL_CTX_FUNCTION, &Transfer::OnSslContext);
      curl_easy_setopt(handle_, CURLOPT_SSL_CTX_DATA, this);
      return kOk;
    }
  }
  return kOk;
}

// Without a save file the answer collects in body_. The check is written as a subtraction so it
// cannot overflow: with body_ 10 bytes short of kMaxAnswerInMemory, a 20-byte chunk is refused.
// With a save file, partial writes loop until the whole chunk is written, EINTR retries, and 0 or
// any other error marks write_failed_. The flags let Finish replace libcurl's write error with a
// precise code.
size_t Transfer::OnWrite(char* data, size_t size, size_t count, void* self_pointer) {
  auto* self = static_cast<Transfer*>(self_pointer);
  const size_t length = size * count;
  if (self->save_fd_ < 0) {
    // A server cannot make the client hold an answer of any size.
    if (length > kMaxAnswerInMemory - self->body_.size()) {
      self->answer_too_large_ = true;
      return 0;  // libcurl ends the transfer with a write error
    }
    self->body_.append(data, length);
    return length;
  }
  size_t written = 0;
  while (written < length) {
    const ssize_t result = write(self->save_fd_, data + written, length - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      self->write_failed_ = true;
      return 0;  // libcurl ends the transfer with a write error
    }
    written += static_cast<size_t>(result);
  }
  return length;
}

// Hands libcurl at most what is left of the range. Example: length 1000, position 900, buffer
// 65536 gives wanted 100. Returning 0 at the end of the range tells libcurl the body is complete.
// read_failed_ lets Finish report kReadError instead of an abort by callback.
size_t Transfer::OnRead(char* buffer, size_t size, size_t count, void* self_pointer) {
  auto* self = static_cast<Transfer*>(self_pointer);
  const int64_t remaining = self->spec_.upload_length - self->upload_position_;
  const size_t wanted = static_cast<size_t>(std::min<int64_t>(remaining, int64_t(size * count)));
  if (wanted == 0) return 0;
  const int64_t taken = self->upload_feed_->Take(buffer, wanted);
  if (taken < 0) {  // the file shrank or cannot be read
    self->read_failed_ = true;
    return CURL_READFUNC_ABORT;
  }
  if (taken == 0) {  // the reader wakes the driver when bytes come
    // The flag lets ResumeBody know that this transfer, and not another cause, paused the upload.
    self->upload_paused_ = true;
    return CURL_READFUNC_PAUSE;
  }
  self->upload_position_ += taken;
  return static_cast<size_t>(taken);
}

// Only absolute seeks inside the range are accepted, counted from the start of the range. Anything
// else answers CANTSEEK, so libcurl must do without rewinding.
int Transfer::OnSeek(void* self_pointer, curl_off_t offset, int origin) {
  auto* self = static_cast<Transfer*>(self_pointer);
  if (origin != SEEK_SET || offset < 0 || offset > self->spec_.upload_length)
    return CURL_SEEKFUNC_CANTSEEK;
  self->upload_position_ = offset;
  self->upload_feed_->Rewind(offset);
  return CURL_SEEKFUNC_OK;
}

// A request with no file body is ready at once. A feed still opening gives kPending, and a failed
// open, or any unlisted state, gives kReadError.
int Transfer::BodyReady() const {
  if (!upload_feed_) return kOk;
  switch (upload_feed_->state()) {
    case FileFeed::State::kOpening:
      return kPending;
    case FileFeed::State::kOpen:
      return kOk;
    case FileFeed::State::kFailed:
      break;
  }
  return kReadError;
}

void Transfer::SetWaker(CURLM* multi) {
  if (upload_feed_) upload_feed_->SetWaker(multi);
}

// Does nothing unless OnRead paused the upload and the feed has bytes. The flag is cleared before
// curl_easy_pause because that call can invoke OnRead again at once, which may pause and set it
// anew.
void Transfer::ResumeBody() {
  if (!upload_paused_ || !upload_feed_->Readable()) return;
  upload_paused_ = false;
  curl_easy_pause(handle_, CURLPAUSE_CONT);
}

// Installed only for file bodies. Only the main connection's socket is recorded, and returning OK
// keeps libcurl's normal handling of the socket.
int Transfer::OnSocket(void* self_pointer, curl_socket_t socket, curlsocktype purpose) {
  auto* self = static_cast<Transfer*>(self_pointer);
  if (purpose == CURLSOCKTYPE_IPCXN) {
    self->socket_ = socket;
    self->watched_ = true;
  }
  return CURL_SOCKOPT_OK;
}

int Transfer::OnCloseSocket(void* self_pointer, curl_socket_t socket) {
  auto* self = static_cast<Transfer*>(self_pointer);
  // Forgetting the descriptor stops Sample from reading counters of a closed descriptor, whose
  // number the system may reuse.
  if (socket == self->socket_) self->socket_ = CURL_SOCKET_BAD;
  // Closed with part of the body still queued (the request was given up):
  // a reset makes the kernel drop it, where a plain close would leave it
  // competing on the link with the next attempt.
  int queued = 0;
  // SIOCOUTQ gives the bytes still in the send queue. A linger of on with 0 seconds makes close
  // send a reset instead of flushing them.
  if (ioctl(socket, SIOCOUTQ, &queued) == 0 && queued > 0) {
    const linger reset{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  return close(socket);
}

CURLcode Transfer::OnSslContext(CURL*, void* context, void*) {
  // A write returns once a record is in the socket: otherwise a write counts
  // only when the whole buffer handed to it is in, and on a slow link the
  // body would show no byte sent (nor acknowledged) for as long as that takes.
  SSL_CTX_set_mode(static_cast<SSL_CTX*>(context), SSL_MODE_ENABLE_PARTIAL_WRITE);
  return CURLE_OK;
}

// Stores libcurl's counters for Sample and TakeProgress. Returning 0 means progress never aborts
// the transfer.
int Transfer::OnProgress(void* self_pointer, curl_off_t dltotal, curl_off_t dlnow,
                         curl_off_t ultotal, curl_off_t ulnow) {
  auto* self = static_cast<Transfer*>(self_pointer);
  // Sent bytes count once acknowledged (Sample).
  if (dlnow != self->dl_now_) self->last_activity_ms_ = NowMs();
  self->dl_now_ = dlnow;
  self->dl_total_ = dltotal;
  self->ul_now_ = ulnow;
  self->ul_total_ = ultotal;
  return 0;
}

// Example: ul_now_ 500000 with 120000 queued gives acked 380000, which counts as activity if
// ul_acked_ was 300000. A queue larger than ul_now_ (request head, TLS records) clamps to 0.
// Transfers without a watched connection use queued 0, so every handed-over byte counts.
void Transfer::Sample(int64_t now_ms) {
  if (now_ms - last_sample_ms_ < kSampleIntervalMs) return;
  last_sample_ms_ = now_ms;
  // A rewind (for a redirect, on another connection) starts the count again.
  if (ul_now_ < ul_sampled_) ul_acked_ = 0;
  ul_sampled_ = ul_now_;
  int64_t queued = 0;
  if (watched_) {
    int unacknowledged = 0;
    // Once closed, the connection's count stays as last read.
    if (socket_ == CURL_SOCKET_BAD || ioctl(socket_, SIOCOUTQ, &unacknowledged) != 0) return;
    queued = unacknowledged;
    // An empty queue means the peer has everything, and StallLimitMs is told so through
    // peers_turn_.
    peers_turn_ = queued == 0;
    WatchConnection(now_ms);
  }
  // The queue also holds the request head and TLS framing: an estimate
  // that never runs ahead of the peer.
  const int64_t acked = std::clamp<int64_t>(ul_now_ - queued, 0, ul_now_);
  if (acked > ul_acked_) {
    ul_acked_ = acked;
    last_activity_ms_ = now_ms;
  }
}

// Leaves the counters unchanged when the kernel's tcp_info ends before tcpi_bytes_received. The
// kernel reports rto and rtt in microseconds, so 204000 becomes 204 ms.
void Transfer::WatchConnection(int64_t now_ms) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(socket_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
    return;
  // Every step of the handshakes and every byte the peer took or sent.
  if (info.tcpi_state != tcp_state_ || info.tcpi_bytes_acked != tcp_acked_ ||
      info.tcpi_bytes_received != tcp_received_)
    last_activity_ms_ = now_ms;
  tcp_state_ = info.tcpi_state;
  tcp_acked_ = info.tcpi_bytes_acked;
  tcp_received_ = info.tcpi_bytes_received;
  rto_ms_ = info.tcpi_rto / 1000;
  rtt_ms_ = info.tcpi_rtt / 1000;
}

// On success, the whole sent body counts as acknowledged, so the last report covers it all. On
// failure, last_sample_ms_ is reset so that Sample's pacing cannot skip this final reading of the
// queue.
void Transfer::Settle(int error) {
  if (handle_) {
    curl_off_t value = 0;
    if (curl_easy_getinfo(handle_, CURLINFO_SIZE_DOWNLOAD_T, &value) == CURLE_OK) dl_now_ = value;
    if (curl_easy_getinfo(handle_, CURLINFO_SIZE_UPLOAD_T, &value) == CURLE_OK) ul_now_ = value;
  }
  if (error == kOk) {
    ul_acked_ = ul_now_;
    ul_sampled_ = ul_now_;
    return;
  }
  last_sample_ms_ = 0;
  Sample(NowMs());
}

// A timeout of 0 never stalls. Otherwise idle time is compared with StallLimitMs, which also
// receives the last RTO, RTT and peers_turn_.
bool Transfer::Stalled(int64_t now_ms) const {
  return timeout_ms_ > 0 &&
         now_ms - last_activity_ms_ > StallLimitMs(timeout_ms_, rto_ms_, rtt_ms_, peers_turn_);
}

// Upload movement is measured by acknowledged bytes, not by bytes handed to the socket.
bool Transfer::ProgressDue(int64_t now_ms) const {
  return now_ms - last_report_ms_ >= kProgressIntervalMs &&
         (dl_now_ != reported_dl_ || ul_acked_ != reported_ul_);
}

// A download report gives the running total, and an upload report gives only the bytes since the
// last one: reported 300000 and acked 380000 give done 80000. Both marks move even when nothing is
// reported, so after a rewind resets ul_acked_ to 0, counting starts again from 0. Pacing advances
// only when a report is made.
bool Transfer::TakeProgress(bool download, bool final, int64_t now_ms, int64_t* done,
                            int64_t* total) {
  if (!final && now_ms - last_report_ms_ < kProgressIntervalMs) return false;
  bool report = false;
  if (download && dl_now_ != reported_dl_) {
    *done = dl_now_;
    *total = dl_total_;
    report = true;
  } else if (!download && ul_acked_ > reported_ul_) {
    *done = ul_acked_ - reported_ul_;
    *total = ul_total_;
    report = true;
  }
  reported_dl_ = dl_now_;
  // A rewind for a redirect starts the count again.
  reported_ul_ = ul_acked_;
  if (report) last_report_ms_ = now_ms;
  return report;
}

std::string Transfer::ContentType() const {
  char* type = nullptr;
  // The string belongs to the handle, so it is copied out before the handle can go away.
  if (!handle_ || curl_easy_getinfo(handle_, CURLINFO_CONTENT_TYPE, &type) != CURLE_OK || !type)
    return {};
  return type;
}

// A callback abort caused by a failed read becomes kReadError. On any failure, write_failed_ and
// then answer_too_large_ override the code, so the latter wins when both are set. Status stays 0
// when no answer came.
void Transfer::Finish(int error) {
  if (error == CURLE_ABORTED_BY_CALLBACK && read_failed_) error = kReadError;
  if (write_failed_ && error != kOk) error = kWriteError;
  if (answer_too_large_ && error != kOk) error = kAnswerTooLarge;
  long status = 0;
  if (handle_) curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  // The save file is closed before a FileReader is made over it, so the reader sees every written
  // byte.
  if (save_fd_ >= 0) {
    close(save_fd_);
    save_fd_ = -1;
  }
  std::unique_ptr<Reader> reader;
  if (!spec_.save_path.empty())
    reader = std::make_unique<FileReader>(spec_.save_path);
  else
    reader = std::make_unique<MemoryReader>(std::move(body_), ContentType());
  LogRequest(error, static_cast<int>(status));
  // A reader is built even on error. The task is touched only while its TaskLife is still alive,
  // but the request is logged either way.
  if (life_->alive) task_->SetResult(error, static_cast<int>(status), std::move(reader));
}

// Any body makes the request a POST. LoggableAddress keeps queries and user info out of the log.
void Transfer::LogRequest(int error, int status) const {
  const char* method = spec_.body_kind == BodyKind::kNone ? "GET" : "POST";
  const int64_t elapsed = NowMs() - started_ms_;
  if (error == kOk) {
    LOG(INFO) << "http " << method << " " << LoggableAddress(spec_.url) << " status " << status
              << " in " << elapsed << " ms";
  } else {
    LOG(WARNING) << "http " << method << " " << LoggableAddress(spec_.url) << " status " << status
                 << " failed (" << error << ": " << ErrorText(error) << ") after " << elapsed
                 << " ms";
  }
}

}  // namespace nvane::internal
