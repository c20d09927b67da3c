/*
 * Fetches one URL through libcurl's easy interface into a file or a string, and follows redirects
 * itself so that each hop's address passes IsUrlAllowed before it is requested. Download builds a
 * Sink, which owns the destination and enforces the byte cap and the no-encoding rule through the
 * header and data callbacks. Perform then sets the handle's options once and loops over the hops.
 * For each hop it refreshes the Hop that OpenSocket reads, so under https_required plain http
 * reaches only loopback addresses. Every failure path empties the Sink before returning false.
 */
#include "KavoUpdate2/HttpDownload.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/fundo/logging.h"
#include "platform/fundo/string_util.h"
#include "platform/fundo/strings.h"
#include "platform/os/net_address.h"

namespace kavo {

namespace {

// Counts redirects after the first request, so the loop makes at most 11 requests.
constexpr int kMaxRedirects = 10;

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// Returns an empty string when the part is absent or cannot be read; curl's copy is released with
// curl_free.
std::string UrlPart(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw) return {};
  std::unique_ptr<char, CurlTextDeleter> text(raw);
  return text.get();
}

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string path;
};

// Fails when libcurl cannot parse the URL or when it has no host. Scheme and host are lower-cased
// so that "HTTPS" compares equal to "https"; the path is kept as written.
bool SplitUrl(const std::string& url, UrlParts* parts) {
  std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return false;
  parts->scheme = base::ToLowerASCII(UrlPart(handle.get(), CURLUPART_SCHEME));
  parts->host = base::ToLowerASCII(UrlPart(handle.get(), CURLUPART_HOST));
  parts->path = UrlPart(handle.get(), CURLUPART_PATH);
  return !parts->host.empty();
}

bool IsLoopbackAddress(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

// State of one hop for the socket check.
struct Hop {
  bool loopback_only = false;
};

// libcurl calls this for every socket it opens, and returning CURL_SOCKET_BAD makes that connect
// fail. Sockets for any purpose other than an IP connection are refused outright.
curl_socket_t OpenSocket(void* data, curlsocktype purpose, curl_sockaddr* address) {
  const Hop* hop = static_cast<const Hop*>(data);
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  if (hop->loopback_only && !IsLoopbackAddress(&address->addr)) {
    LOG(ERROR) << "plain http refused to an address outside loopback";
    return CURL_SOCKET_BAD;
  }
  // SOCK_CLOEXEC keeps the socket from leaking into programs this process starts.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

bool IsUrlAllowed(const std::string& url, const UrlRule& rule) {
  UrlParts parts;
  if (!SplitUrl(url, &parts)) return false;
  if (parts.scheme == "https") return true;
  if (parts.scheme != "http") return false;
  if (!rule.https_required) return true;
  return rule.allow_loopback_http && os::IsLoopbackHost(parts.host);
}

// Built from scheme, host and path only, so port, user info, query and fragment never reach the
// log.
std::string UrlForLog(const std::string& url) {
  UrlParts parts;
  if (!SplitUrl(url, &parts)) return "(bad address)";
  return parts.scheme + "://" + parts.host + parts.path;
}

// Where the answer goes: a file (emptied before each try) or a text.
class CHttpDownload::Sink {
 public:
  // The text is emptied at once, so even a download that fails before any request leaves it empty.
  Sink(std::string* text, std::size_t max_bytes) : text_(text), max_bytes_(max_bytes) {
    text_->clear();
  }
  // O_TRUNC empties the target at open, and O_NOFOLLOW refuses a symbolic link as the last path
  // component. The fstat check then refuses anything but a regular file and leaves fd_ at -1, so
  // ok() is false.
  Sink(const std::wstring& path, std::size_t max_bytes) : max_bytes_(max_bytes) {
    // O_NONBLOCK: a FIFO in the target's place must not block the run.
    fd_ = ::open(base::WideToUTF8(path).c_str(),
                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) {
      PLOG(ERROR) << "cannot open download target " << path;
      return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
      LOG(ERROR) << "download target is not a regular file: " << path;
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Sink() {
    if (fd_ >= 0) ::close(fd_);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // A text sink is always usable; a file sink is usable only when its open and checks succeeded.
  bool ok() const { return text_ || fd_ >= 0; }

  // Forgets what an earlier try wrote.
  bool Reset() {
    written_ = 0;
    encoded_ = false;
    if (text_) {
      text_->clear();
      return true;
    }
    // Truncating alone would keep the file offset, and the next write would leave a hole, so the
    // offset is moved back to 0.
    return ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
  }

  bool Write(const char* data, std::size_t size) {
    // Written as a subtraction so written_ + size cannot overflow; written_ never exceeds
    // max_bytes_. With a 1048576 cap and 1048000 bytes written, a 1000-byte piece is refused
    // because only 576 remain. Once encoded_ is set, every piece is refused.
    if (encoded_ || size > max_bytes_ - written_) return false;
    written_ += size;
    if (text_) {
      text_->append(data, size);
      return true;
    }
    // write may store fewer bytes than asked, so the loop continues from where it stopped and
    // retries on EINTR.
    while (size > 0) {
      const ssize_t written = ::write(fd_, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }

  // Returning anything but the full count makes libcurl abort the transfer with a write error.
  static size_t OnData(char* data, size_t size, size_t count, void* sink) {
    const size_t bytes = size * count;
    // A piece that cannot be stored ends the transfer with an error.
    return static_cast<Sink*>(sink)->Write(data, bytes) ? bytes : 0;
  }

  // Notes a Content-Encoding other than "identity": such an answer is never
  // taken (its body ends the transfer).
  static size_t OnHeader(char* data, size_t size, size_t count, void* sink) {
    const size_t bytes = size * count;
    // The whole line is lower-cased so the header name matches in any case; the trim below removes
    // the trailing CR LF.
    const std::string line = base::ToLowerASCII(std::string(data, bytes));
    constexpr std::string_view kName = "content-encoding:";
    if (line.starts_with(kName)) {
      const std::string_view value =
          base::TrimWhitespaceASCII(std::string_view(line).substr(kName.size()), base::TRIM_ALL);
      if (!value.empty() && value != "identity") static_cast<Sink*>(sink)->encoded_ = true;
    }
    return bytes;
  }

  bool encoded() const { return encoded_; }

 private:
  std::string* text_ = nullptr;
  int fd_ = -1;
  const std::size_t max_bytes_;
  std::size_t written_ = 0;
  bool encoded_ = false;
};

// Paired with curl_global_cleanup in the destructor, once per object.
CHttpDownload::CHttpDownload() { curl_global_init(CURL_GLOBAL_DEFAULT); }

CHttpDownload::~CHttpDownload() { curl_global_cleanup(); }

void CHttpDownload::SetUrl(const std::wstring& url) { url_ = base::SysWideToNativeMB(url); }

void CHttpDownload::AddHeader(const std::string& line) { headers_.push_back(line); }

bool CHttpDownload::Download(const std::wstring& path) {
  // A target that cannot be opened as a regular file fails before any request is made.
  Sink sink(path, max_bytes_);
  if (!sink.ok()) return false;
  return Perform(sink);
}

bool CHttpDownload::Download(std::string* text) {
  Sink sink(text, max_bytes_);
  return Perform(sink);
}

// One easy handle serves every hop of the redirect chain, so the options set here hold for each
// request; only URL, timeout and proxy change per hop.
bool CHttpDownload::Perform(Sink& sink) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return false;
  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  for (const std::string& line : headers_) {
    // curl_slist_append returns the list head, which is the same node once the list exists. The
    // old pointer is released rather than freed so no node is freed twice, and on failure
    // header_list still owns the list built so far.
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (!grown) return false;
    header_list.release();
    header_list.reset(grown);
  }

  char error_text[CURL_ERROR_SIZE] = {};
  Hop hop;
  CURL* handle = curl.get();
  const bool options_set =
      curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      // Plain answers only: nothing is decoded, so nothing can grow past the cap.
      curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes_)) ==
          CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Sink::OnHeader) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HEADERDATA, &sink) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds_) == CURLE_OK &&
      (!header_list ||
       curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK) &&
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Sink::OnData) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK &&
      // Redirects are followed below, each address checked first.
      curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      (ca_file_.empty() ||
       curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file_.c_str()) == CURLE_OK) &&
      curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &hop) == CURLE_OK;
  if (!options_set) return false;

  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole chain. With the 60 s default, a first hop that took 20 s leaves
  // the next hop about 40000 ms.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds_);
  std::string url = url_;
  for (int hops = 0; hops <= kMaxRedirects; ++hops) {
    UrlParts parts;
    if (!IsUrlAllowed(url, rule_) || !SplitUrl(url, &parts)) {
      LOG(ERROR) << "download refused: " << UrlForLog(url);
      // Emptied so that a refused redirect leaves no body from an earlier hop behind.
      sink.Reset();
      return false;
    }
    const long remaining_ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (remaining_ms <= 0) {
      LOG(ERROR) << "download timed out: " << UrlForLog(url);
      sink.Reset();
      return false;
    }
    const bool loopback = os::IsLoopbackHost(parts.host);
    // OpenSocket reads this through the pointer given as OPENSOCKETDATA, so it must be set before
    // this hop's perform.
    hop.loopback_only = rule_.https_required && parts.scheme == "http";
    // Resetting per hop also clears encoded_, so an encoded redirect body does not condemn the
    // final answer.
    if (!sink.Reset() || curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, remaining_ms) != CURLE_OK ||
        // Loopback is never reached through a proxy.
        curl_easy_setopt(handle, CURLOPT_PROXY, loopback ? "" : nullptr) != CURLE_OK) {
      return false;
    }

    const auto started = Clock::now();
    const CURLcode result = curl_easy_perform(handle);
    long status = 0;
    const CURLcode info = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const auto elapsed_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    // A write refused because of a Content-Encoding shows up here as a transfer error, so the log
    // names that reason instead.
    if (result != CURLE_OK) {
      LOG(ERROR) << "GET " << UrlForLog(url) << " failed after " << elapsed_ms << " ms: "
                 << (sink.encoded() ? "compressed answer refused" : curl_easy_strerror(result));
      sink.Reset();
      return false;
    }
    LOG(INFO) << "GET " << UrlForLog(url) << " " << status << " in " << elapsed_ms << " ms";

    char* location = nullptr;
    // CURLINFO_REDIRECT_URL gives the target libcurl would have followed. A 3xx answer without one
    // falls through and fails below.
    if (status >= 300 && status < 400 &&
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
      url = location;
      continue;
    }
    // Only a 2xx answer counts, and its body stays in the sink.
    if (info == CURLE_OK && status >= 200 && status <= 299) return true;
    std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(info));
    sink.Reset();
    return false;
  }
  // Reached when the eleventh request still answered with a redirect.
  LOG(ERROR) << "too many redirects: " << UrlForLog(url_);
  sink.Reset();
  return false;
}

}  // namespace kavo
