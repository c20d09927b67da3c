/*
 * Test helpers and a gtest fixture that run upload code against a separate simulator process.
 * SetUp starts the simulator, points the network factory at its CA file and writes client config
 * into a fresh program directory, replacing the upload settings. It then initialises common code
 * and the edit engine and registers an account whose cookie goes into the passport record.
 * TearDown undoes these steps in reverse. Other helpers write reproducible files, hash byte
 * ranges, pump the message loop, and read the simulator's request log and data directory back so
 * tests can check what the server received.
 */
#include "tests/ZLUpload/engine/upload_fixture.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "ZLUpload/Model/UploadTaskFile.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/os/paths.h"
#include "platform/trimora/edit_engine.h"

namespace zl::test {

namespace fs = std::filesystem;

namespace {

constexpr unsigned char kCoverPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x02, 0x00, 0x00, 0x00, 0x3b, 0x96, 0x39,
    0x91, 0x00, 0x00, 0x00, 0x27, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x0d, 0xc7, 0x31, 0x01, 0x00,
    0x30, 0x0c, 0xc3, 0x30, 0xc3, 0x09, 0x88, 0x80, 0x28, 0x9c, 0x9c, 0x86, 0xbe, 0xe9, 0x13, 0x60,
    0xf0, 0x70, 0x08, 0x35, 0xf5, 0xea, 0xfa, 0x33, 0x33, 0x6f, 0x6e, 0x3e, 0xc0, 0x3f, 0x0b, 0xa1,
    0x15, 0xb6, 0x02, 0x84, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A file that cannot be opened yields an empty string, which ParseJson then rejects.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parser error text is discarded; callers only see false on malformed input.
bool ParseJson(const std::string& text, Json::Value* value) {
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  return Json::parseFromStream(builder, in, value, &errors);
}

// Empty, non-numeric or out-of-range text gives -1, so a missing range header shows up as offset
// -1 instead of throwing.
int64_t ToInt64(const std::string& text) {
  try {
    return std::stoll(text);
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

// Parse failure is ignored, so the caller gets a null value for bad text.
Json::Value ReadJsonText(const std::string& text) {
  Json::Value value;
  ParseJson(text, &value);
  return value;
}

// Between checks the current message loop is run until idle, so posted tasks and callbacks can
// make progress.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return WaitUntil(done, limit, [] { base::MessageLoop::current()->RunUntilIdle(); });
}

void PumpFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  // The limit is twice the duration, so the time check, not the limit, normally ends the wait; the
  // result is ignored.
  PumpUntil([end] { return std::chrono::steady_clock::now() >= end; }, duration * 2);
}

// Fills the file with xorshift32 output in 1 MiB chunks (2^18 words). Because chunks are generated
// the same way whatever the size, a file of N bytes is a prefix of any larger file with the same
// seed. For example, 2.5 MiB is written as 1 MiB, 1 MiB, then 0.5 MiB. A size of zero or less
// leaves an empty file.
void WriteTestFile(const fs::path& path, int64_t size, uint32_t seed) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint32_t> buffer(1 << 18);
  // Adding 1 makes seed 0 start at state 1; a zero state would stay zero under xorshift.
  uint32_t state = seed * 2654435761u + 1;
  for (int64_t written = 0; written < size;) {
    for (uint32_t& word : buffer) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      word = state;
    }
    const int64_t piece =
        std::min<int64_t>(size - written, static_cast<int64_t>(buffer.size() * sizeof(uint32_t)));
    out.write(reinterpret_cast<const char*>(buffer.data()), piece);
    written += piece;
  }
}

std::string Md5OfRange(const fs::path& path, int64_t offset, int64_t size) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  base::MD5Context context;
  base::MD5Init(&context);
  std::vector<char> buffer(1 << 20);
  // Stops at end of file, so a range running past the end hashes only the bytes that exist; a size
  // of 0 hashes empty input.
  while (size > 0 && in) {
    const auto wanted = static_cast<std::streamsize>(std::min<int64_t>(size, buffer.size()));
    in.read(buffer.data(), wanted);
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    base::MD5Update(&context, std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    size -= got;
  }
  base::MD5Digest digest;
  base::MD5Final(&digest, &context);
  return base::MD5DigestToBase16(digest);
}

std::string Md5OfFile(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  // An unreadable size returns an empty string, distinct from the hash of an empty file.
  return error ? std::string() : Md5OfRange(path, 0, static_cast<int64_t>(size));
}

void WriteCoverPicture(const fs::path& path) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(kCoverPng), sizeof kCoverPng);
}

bool EventRecorder::Has(UploadEventSource kind, int code) const {
  for (const RecordedEvent& event : events)
    if (event.kind == kind && (code < 0 || event.code == code)) return true;
  return false;
}

UploadSimTest::UploadSimTest() = default;
UploadSimTest::~UploadSimTest() = default;

// SetUp stores this as the whole upload object of fixedConfig.json, dropping any other keys that
// object held.
Json::Value UploadSimTest::UploadSection() const {
  Json::Value upload(Json::objectValue);
  upload["blockParallel"] = 4;
  upload["blockSizeMB"] = 1;
  return upload;
}

void UploadSimTest::SetUp() {
  sim_ = std::make_unique<SimulatorProcess>();
  ASSERT_TRUE(sim_->ok());
  // Must precede any request, including the account registration below.
  nvane::GetNetvaneFactory()->SetCaFile(sim_->ca_file());

  program_dir_ = work() / "bin";
  fs::create_directories(program_dir_);
  sim_->WriteClientConfig(program_dir_);
  const fs::path config = work() / "data" / "fixedConfig.json";
  Json::Value settings;
  ASSERT_TRUE(ParseJson(ReadAll(config), &settings));
  settings["upload"] = UploadSection();
  std::ofstream(config, std::ios::trunc) << settings.toStyledString();
  // The config and program directory are in place before zl_common_init so that initialisation
  // reads them.
  os::SetProgramDirForTesting(base::UTF8ToWide(program_dir_.string()));

  zl_common_init();
  ASSERT_TRUE(GetEditEngineFactory()->Init(trimora::EditEngineFactory::kInitDefault));
  cookie_ = PutAccount(uid_, Json::Value(Json::objectValue));
  ASSERT_FALSE(cookie_.empty());
  ZLPassportInfo& passport = passport_info_record();
  passport.userId = uid_;
  passport.authCookie = cookie_;
}

void UploadSimTest::TearDown() {
  GetEditEngineFactory()->Release();
  zl_common_uninit();
  os::SetProgramDirForTesting(L"");
  sim_.reset();
}

std::wstring UploadSimTest::BaseDir() const {
  return GetUploadBaseDir(get_app_data_root_path(), uid_);
}

fs::path UploadSimTest::UploadFolder() const {
  return fs::path(base::WideToUTF8(BaseDir())) / "upload";
}

Json::Value UploadSimTest::PostJson(const std::string& path, const Json::Value& body) {
  nvane::Client* client = nvane::GetNetvaneFactory()->GetSyncClient();
  std::unique_ptr<nvane::Task> task(client->CreateTask(sim().Url(path), {}));
  Json::StreamWriterBuilder writer;
  task->SetBody(Json::writeString(writer, body));
  task->SetHeaders({{"Content-Type", "application/json"}});
  Json::Value answer;
  // A failed send, or a reply that is not a string response, returns a null value.
  if (!client->Send(task.get())) return answer;
  auto* reader = dynamic_cast<nvane::ResponseAsString*>(task->GetReader());
  if (reader) ParseJson(reader->GetString(), &answer);
  return answer;
}

std::string UploadSimTest::PutAccount(const std::string& uid, const Json::Value& fields) {
  const Json::Value answer = PostJson("/sim/accounts/" + uid, fields);
  // Empty when the reply is not an object; tests treat that as registration failure.
  return answer.isObject() ? answer["data"]["authcookie"].asString() : std::string();
}

Json::Value UploadSimTest::SimState(const std::string& relative) const {
  Json::Value value;
  ParseJson(ReadAll(sim_->data_dir() / relative), &value);
  return value;
}

fs::path UploadSimTest::AssembledFile(const std::string& fileId) const {
  return sim_->data_dir() / "upload" / fileId / "file";
}

// Range headers are inclusive "start-end": "1048576-2097151" gives offset 1048576 and size
// 1048576. Without a dash the size is -1.
std::vector<LoggedBlock> UploadSimTest::LoggedBlocks() {
  std::vector<LoggedBlock> blocks;
  for (const Json::Value& entry : sim().Requests("/upload/block")) {
    const std::string range = entry["headers"]["range"].asString();
    const auto dash = range.find('-');
    LoggedBlock block;
    block.id = entry["id"].asInt64();
    block.offset = ToInt64(range.substr(0, dash));
    block.size =
        dash == std::string::npos ? -1 : ToInt64(range.substr(dash + 1)) - block.offset + 1;
    block.md5 = entry["headers"]["md5"].asString();
    // Rate and latency faults slow a request down; the others spoil it.
    const std::string fault = entry["fault"].asString();
    const bool spoiled = fault.find("fail=") != std::string::npos ||
                         fault.find("code=") != std::string::npos ||
                         fault.find("nonJson") != std::string::npos;
    block.received = entry["bodySize"].asInt64();
    // Accepted only for status 200, no spoiling fault, an uncut body, and a received size equal to
    // the range size.
    block.accepted = entry["status"].asInt() == 200 && !spoiled && !entry["bodyCut"].asBool() &&
                     entry["bodySize"].asInt64() == block.size;
    blocks.push_back(block);
  }
  return blocks;
}

int UploadSimTest::CountRequests(const std::string& path) {
  return static_cast<int>(sim().Requests(path).size());
}

}  // namespace zl::test
