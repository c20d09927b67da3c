/*
 * Small blocking helpers the upload benchmarks build on: file and JSON reading, MD5 of a file,
 * requests through the netvane sync client, pointing the client's home folders and settings at the
 * simulator, and building a curl command for one whole-file block upload.
 */
#include "bench/support/upload_bench.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/fundo/logging.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"

namespace zl::bench {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parse errors are collected into a string and dropped; only the value is answered.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  Json::parseFromStream(builder, in, &value, &errors);
  return value;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again: "a" to "aa" in "a" gives "aa" and stops.
void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (auto at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

std::string Md5OfFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  base::MD5Context context;
  base::MD5Init(&context);
  std::vector<char> buffer(1 << 20);
  // The last read comes up short and fails, but gcount still holds its bytes, so they are hashed
  // too: a 2.5 MiB file is hashed as two full pieces and one of 0.5 MiB. A file that cannot be
  // opened hashes as empty input.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
    base::MD5Update(&context,
                    std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  base::MD5Digest digest;
  base::MD5Final(&digest, &context);
  return base::MD5DigestToBase16(digest);
}

Json::Value Request(const std::string& url, const std::map<std::string, std::string>& query,
                    const std::string& body) {
  nvane::Client* client = nvane::GetNetvaneFactory()->GetSyncClient();
  std::unique_ptr<nvane::Task> task(client->CreateTask(url, query));
  task->SetTimeout(30);
  if (!body.empty()) task->SetBody(body);
  // A failed send, or an answer not read as a string, gives a null value.
  if (!client->Send(task.get())) return {};
  auto* reader = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  return reader ? ParseJson(reader->GetString()) : Json::Value();
}

void UseHomeIn(const fs::path& work) {
  // Only the home folder is created here; the XDG folders inside it are only named.
  fs::create_directories(work / "home");
  setenv("HOME", (work / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (work / "home" / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (work / "home" / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (work / "home" / "cache").c_str(), 1);
}

fs::path SimulatorDataDir(const fs::path& work, const std::string& name) {
  std::error_code error;
  const bool shm = fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0;
  // The process id in the /dev/shm name keeps benchmarks running at the same time apart.
  return shm ? fs::path("/dev/shm") / (name + "-" + std::to_string(getpid())) : work / "sim";
}

void LogToFileOnly() {
  logging::LoggingSettings quiet;
  quiet.logging_dest = logging::LOG_TO_FILE;
  quiet.log_file = base::UTF8ToWide(logging::GetLogFileFullPath());
  logging::BaseInitLoggingImpl(quiet);
}

void PointAtSimulator(std::string* config, const std::string& base_url,
                      const std::string& plain_url) {
  // Replaces the fixed loopback addresses the shipped settings carry, everywhere they occur.
  ReplaceAll(config, "https://127.0.0.1:17443", base_url);
  ReplaceAll(config, "http://127.0.0.1:17380", plain_url.empty() ? base_url : plain_url);
}

std::string CreateAccount(const std::string& base_url, const std::string& user) {
  Json::Value account(Json::objectValue);
  account["dailyLimit"] = 0;
  std::ostringstream body;
  body << account;
  // The body is {"dailyLimit": 0}; a failed request gives a null answer, whose authcookie reads as
  // an empty string.
  return Request(base_url + "/sim/accounts/" + user, {}, body.str())["data"]["authcookie"]
      .asString();
}

Json::Value ShapedLinkRule() {
  Json::Value rule(Json::objectValue);
  rule["rate"] = 25000000;
  rule["latency"] = 30;
  return rule;
}

Json::Value RequestSlot(const std::string& base_url, const std::string& access_token, int64_t size,
                        const std::string& file_name, const std::string& file_type) {
  Json::Value name(Json::objectValue);
  name["wsc_filename"] = file_name;
  Json::StreamWriterBuilder writer;
  // Empty indentation writes the JSON body on one line; the file name also goes into the query.
  writer["indentation"] = "";
  return Request(base_url + "/split_upload_request",
                 {{"access_token", access_token},
                  {"file_type", file_type},
                  {"file_size", std::to_string(size)},
                  {"wsc_filename", file_name}},
                 Json::writeString(writer, name));
}

std::vector<std::string> CurlBlockCommand(const fs::path& file, int64_t size,
                                          const std::string& md5, const std::string& file_id,
                                          const std::string& url, const fs::path& answer,
                                          const std::string& write_out,
                                          const std::string& ca_file) {
  // The range is inclusive, so a 1000-byte file sends "range: 0-999"; the empty Expect header
  // stops curl waiting for a 100 Continue, and -X POST replaces the PUT that -T would use.
  std::vector<std::string> command = {"curl", "-sS",
                                      "-o",   answer.string(),
                                      "-w",   write_out,
                                      "-X",   "POST",
                                      "-H",   "Expect:",
                                      "-H",   "Content-Type: application/octet-stream",
                                      "-H",   "file_id: " + file_id,
                                      "-H",   "range: 0-" + std::to_string(size - 1),
                                      "-H",   "md5: " + md5,
                                      "-T",   file.string(),
                                      url};
  // Inserted right after "curl" and "-sS", ahead of the options that carry values.
  if (!ca_file.empty()) command.insert(command.begin() + 2, {"--cacert", ca_file});
  return command;
}

}  // namespace zl::bench
