// What the upload benchmarks share: files and JSON read plainly, MD5 of a
// large file, blocking requests of the client's HTTP library, a per-user home
// inside the work folder, and the simulator's storage folder.
#pragma once

#include <json/json.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zl::bench {

std::string ReadAll(const std::filesystem::path& path);
// Null when the text is no JSON.
Json::Value ParseJson(const std::string& text);
void ReplaceAll(std::string* text, const std::string& from, const std::string& to);
// Lower-case hex, read in 1 MiB pieces.
std::string Md5OfFile(const std::filesystem::path& path);
// A blocking request (a body makes it a POST); the answer as JSON.
Json::Value Request(const std::string& url, const std::map<std::string, std::string>& query,
                    const std::string& body);
// The client's per-user folders (HOME and the XDG ones) inside `work`.
void UseHomeIn(const std::filesystem::path& work);
// Where the simulator keeps what it receives: in /dev/shm when it can be
// written (its storage is not what is measured), else in `work`.
std::filesystem::path SimulatorDataDir(const std::filesystem::path& work, const std::string& name);
// The client's log lines go to its log file only.
void LogToFileOnly();

// The shipped settings' service addresses replaced by the simulator's: the
// HTTPS ones by `base_url`, the plain HTTP ones by `plain_url` (when empty by
// `base_url` too).
void PointAtSimulator(std::string* config, const std::string& base_url,
                      const std::string& plain_url = "");
// A simulator account without a daily limit; its "authcookie".
std::string CreateAccount(const std::string& base_url, const std::string& user);
// The fault rule of a shaped link: 25 MB/s per connection, 30 ms per request.
Json::Value ShapedLinkRule();
// An upload slot for `file_name` of `size` bytes (the simulator's answer).
Json::Value RequestSlot(const std::string& base_url, const std::string& access_token, int64_t size,
                        const std::string& file_name, const std::string& file_type);
// The curl program sending `file` whole as one block request of the slot
// (the client's "file_id", "range" and "md5" headers); the answer goes to
// `answer`, the -w `write_out` figures to standard output. A non-empty
// `ca_file` is the CA curl trusts for HTTPS.
std::vector<std::string> CurlBlockCommand(const std::filesystem::path& file, int64_t size,
                                          const std::string& md5, const std::string& file_id,
                                          const std::string& url,
                                          const std::filesystem::path& answer,
                                          const std::string& write_out,
                                          const std::string& ca_file = "");

}  // namespace zl::bench
