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

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  Json::parseFromStream(builder, in, &value, &errors);
  return value;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (auto at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

std::string Md5OfFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  base::MD5Context context;
  base::MD5Init(&context);
  std::vector<char> buffer(1 << 20);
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
  if (!client->Send(task.get())) return {};
  auto* reader = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  return reader ? ParseJson(reader->GetString()) : Json::Value();
}

void UseHomeIn(const fs::path& work) {
  fs::create_directories(work / "home");
  setenv("HOME", (work / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (work / "home" / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (work / "home" / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (work / "home" / "cache").c_str(), 1);
}

fs::path SimulatorDataDir(const fs::path& work, const std::string& name) {
  std::error_code error;
  const bool shm = fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0;
  return shm ? fs::path("/dev/shm") / (name + "-" + std::to_string(getpid())) : work / "sim";
}

void LogToFileOnly() {
  logging::LoggingSettings quiet;
  quiet.logging_dest = logging::LOG_TO_FILE;
  quiet.log_file = base::UTF8ToWide(logging::GetLogFileFullPath());
  logging::BaseInitLoggingImpl(quiet);
}

}  // namespace zl::bench
