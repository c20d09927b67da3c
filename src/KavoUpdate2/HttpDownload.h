// The updater's HTTP downloads, on libcurl's easy interface.
//
// Only http and https are spoken, redirects included, and every address of a
// redirect chain is checked against the same rule before it is asked. TLS
// peer and host verification are always on. No compressed answer is asked
// for or taken (an answer with a Content-Encoding is refused), and every
// answer has a size cap.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kavo {

struct UrlRule {
  // https only; plain http is then taken from loopback addresses alone, and
  // only when `allow_loopback_http` is set.
  bool https_required = false;
  bool allow_loopback_http = false;
};

// True when `url` is an http or https address the rule admits. The host is
// judged by its text here; the address actually connected is checked again.
bool IsUrlAllowed(const std::string& url, const UrlRule& rule);

// The host and path of `url`, for log lines (never the query).
std::string UrlForLog(const std::string& url);

class CHttpDownload {
 public:
  CHttpDownload();
  ~CHttpDownload();
  CHttpDownload(const CHttpDownload&) = delete;
  CHttpDownload& operator=(const CHttpDownload&) = delete;

  void SetUrl(const std::wstring& url);
  // A whole header line: name, colon and value.
  void AddHeader(const std::string& line);
  void SetRule(const UrlRule& rule) { rule_ = rule; }
  // Certificates to trust in place of the system's (empty: the system's).
  void SetCaFile(const std::string& path) { ca_file_ = path; }
  // A longer answer fails the download.
  void SetMaxBytes(std::size_t bytes) { max_bytes_ = bytes; }

  // Downloads into the file at `path`, created or emptied first (also when the
  // request then fails or is refused). A failed request leaves it empty.
  bool Download(const std::wstring& path);
  // Downloads into `text` (its content replaced); a failed request leaves it empty.
  bool Download(std::string* text);

 private:
  class Sink;
  bool Perform(Sink& sink);

  const long connect_timeout_seconds_ = 30;
  const long timeout_seconds_ = 60;
  std::string url_;
  std::vector<std::string> headers_;
  UrlRule rule_;
  std::string ca_file_;
  std::size_t max_bytes_ = 1u << 20;
};

}  // namespace kavo
