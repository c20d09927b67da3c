// A whole upload job (slot, MD5-checked blocks in parallel, finish,
// registration) through the upload engine to the platform simulator, against
// the curl program sending the same file as one block request (the same
// "file_id", "range" and "md5" headers, the MD5 computed beforehand) to the
// same simulator, which then does the same work for both.
//   bench_upload_throughput [--size BYTES] [--parallel N] [--block-mb M]
// Case (a): plain loopback. Case (b): the simulator caps every connection at
// 25 MB/s and adds 30 ms to every request. Prints the rates, CPU seconds per
// GiB, the client's peak resident memory, and last "ratio: X" for case (b)
// (client rate / curl rate).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ZLUpload/Model/UploadTaskFile.h"
#include "ZLUpload/Model/UploadTaskManager.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/SharedRecords.h"
#include "bench/support/process_figures.h"
#include "bench/support/upload_bench.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/run_loop.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/os/paths.h"
#include "tools/platform-sim/launcher/sim_launcher.h"

using zl::bench::CpuSeconds;
using zl::bench::Md5OfFile;
using zl::bench::ParseJson;
using zl::bench::PeakResidentBytes;
using zl::bench::ReadAll;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = 1024.0 * kMiB;
constexpr char kUser[] = "31415926";

// Bytes that do not compress or repeat, written in 4 MiB pieces.
bool WriteVideo(const fs::path& path, int64_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint64_t> piece(1 << 19);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int64_t written = 0; written < size && out;) {
    for (uint64_t& word : piece) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    const auto count = static_cast<std::streamsize>(
        std::min<int64_t>(size - written, static_cast<int64_t>(piece.size() * 8)));
    out.write(reinterpret_cast<const char*>(piece.data()), count);
    written += count;
  }
  return static_cast<bool>(out);
}

struct Result {
  double seconds = -1;
  double cpu = 0;
};

// Ends the UI loop when the job stops uploading for good.
class JobWatcher : public IUploadEventListener {
 public:
  void onEvent(uint64_t, uint64_t, UploadEventSource kind, int, IUploadTask* job, int) override {
    if (kind != UploadEventStatusChanged || !job) return;
    const int status = job->GetStatus();
    if (status == UploadStatusCompleted || status == UploadStatusFailed) {
      status_ = status;
      if (run_loop_) run_loop_->Quit();
    }
  }
  void Watch(base::RunLoop* run_loop) {
    run_loop_ = run_loop;
    status_ = -1;
  }
  int status() const { return status_; }

 private:
  base::RunLoop* run_loop_ = nullptr;
  int status_ = -1;
};

class Bench {
 public:
  // The simulator keeps what it receives in `sim_data` (its storage is not
  // what is measured: the real service stores on machines of its own).
  Bench(fs::path work, fs::path sim_data, int64_t size)
      : work_(std::move(work)), sim_data_(std::move(sim_data)), size_(size) {}

  bool Prepare(int parallel, int block_mb) {
    video_ = work_ / "video.bin";
    if (!WriteVideo(video_, size_)) return Fail("cannot write " + video_.string());
    video_md5_ = Md5OfFile(video_);

    // The client's settings: the shipped ones, every service on this simulator over plain HTTP.
    sim::Launcher::Options options;
    options.data_dir = sim_data_;
    Json::Value settings = ParseJson(ReadAll(ZL_BENCH_FIXED_CONFIG));
    settings["upload"]["blockParallel"] = parallel;
    settings["upload"]["blockSizeMB"] = block_mb;
    fs::create_directories(work_ / "data");
    fs::create_directories(work_ / "bin");
    std::ofstream(work_ / "data" / "fixedConfig.json") << settings.toStyledString();
    options.config = work_ / "data" / "fixedConfig.json";
    std::string error;
    if (!simulator_.Start(options, &error)) return Fail(error);
    std::string config = ReadAll(options.config);
    zl::bench::PointAtSimulator(&config, simulator_.base_url());
    std::ofstream(options.config, std::ios::trunc) << config;
    os::SetProgramDirForTesting(base::UTF8ToWide((work_ / "bin").string()));

    zl_common_init();
    zl::bench::LogToFileOnly();

    ZLPassportInfo& passport = passport_info_record();
    passport.userId = kUser;
    passport.authCookie = zl::bench::CreateAccount(simulator_.base_url(), kUser);
    manager_ = std::make_unique<UploadTaskManager>();
    manager_->SetListener(&watcher_);
    if (!manager_->Init(GetUploadBaseDir(get_app_data_root_path(), kUser)))
      return Fail("the client could not sign in");
    return true;
  }

  void Finish() {
    manager_.reset();
    zl_common_uninit();
    simulator_.Stop();
  }

  Result RunClient() {
    IUploadTask* job = manager_->CreateTask(base::UTF8ToWide(video_.string()));
    job->Reset();
    job->Save(false, L"");
    manager_->AddTask(job);
    Result result;
    base::RunLoop run_loop;
    watcher_.Watch(&run_loop);
    const double cpu = CpuSeconds(RUSAGE_SELF);
    const auto started = Clock::now();
    job->Start();
    run_loop.Run();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    result.cpu = CpuSeconds(RUSAGE_SELF) - cpu;
    const std::string file_id = job->GetJson()["upload"]["id"].asString();
    const fs::path assembled = sim_data_ / "upload" / file_id / "file";
    if (watcher_.status() != UploadStatusCompleted)
      std::fprintf(stderr, "client upload failed: %ls\n", job->GetErrorMessage().c_str());
    else if (Md5OfFile(assembled) != video_md5_)
      std::fprintf(stderr, "client upload arrived damaged\n");
    else
      result.seconds = seconds;
    manager_->RemoveTask(job);
    delete job;
    fs::remove_all(sim_data_ / "upload" / file_id);
    return result;
  }

  Result RunCurl() {
    Result result;
    const Json::Value slot = zl::bench::RequestSlot(
        simulator_.base_url(), passport_info_record().accessToken, size_, "video.bin", "bin");
    const std::string file_id = slot["data"]["file_id"].asString();
    if (file_id.empty()) {
      std::fprintf(stderr, "no slot for curl\n");
      return result;
    }
    const fs::path answer = work_ / "curl-answer.json";
    const std::vector<std::string> arguments = zl::bench::CurlBlockCommand(
        video_, size_, video_md5_, file_id, slot["data"]["upload_url"].asString(), answer,
        "%{http_code} %{size_upload} %{time_total}");
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    const std::string output = zl::bench::RunProgram(arguments);
    result.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu;
    int status = 0;
    double uploaded = 0, seconds = 0;
    const Json::Value reply = ParseJson(ReadAll(answer));
    if (std::sscanf(output.c_str(), "%d %lf %lf", &status, &uploaded, &seconds) == 3 &&
        status == 200 && uploaded == static_cast<double>(size_) &&
        reply["range_md5"].asString() == video_md5_)
      result.seconds = seconds;
    else
      std::fprintf(stderr, "curl upload failed: %s %s\n", output.c_str(), ReadAll(answer).c_str());
    fs::remove_all(sim_data_ / "upload" / file_id);
    return result;
  }

  bool Shape(bool on) {
    return on ? simulator_.AddFault(zl::bench::ShapedLinkRule()) : simulator_.ClearFaults();
  }

 private:
  bool Fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return false;
  }

  const fs::path work_;
  const fs::path sim_data_;
  const int64_t size_;
  fs::path video_;
  std::string video_md5_;
  sim::Launcher simulator_;
  JobWatcher watcher_;
  std::unique_ptr<UploadTaskManager> manager_;
};

double Rate(int64_t size, const Result& result) { return size / kMiB / result.seconds; }

}  // namespace

int main(int argc, char** argv) {
  int64_t size = int64_t(2) << 30;
  int parallel = 4;
  int block_mb = 8;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--size") size = std::atoll(argv[i + 1]);
    if (name == "--parallel") parallel = std::atoi(argv[i + 1]);
    if (name == "--block-mb") block_mb = std::atoi(argv[i + 1]);
  }

  const fs::path work =
      fs::temp_directory_path() / ("bench-upload-throughput-" + std::to_string(getpid()));
  zl::bench::UseHomeIn(work);

  const fs::path sim_data = zl::bench::SimulatorDataDir(work, "bench-upload-sim");

  base::MessageLoopForUI loop;
  Bench bench(work, sim_data, size);
  bool ok = bench.Prepare(parallel, block_mb);
  std::printf(
      "file: %.1f MiB; block parallelism %d, block size %d MiB; plain HTTP on loopback; "
      "simulator storage in %s\n",
      size / kMiB, parallel, block_mb, sim_data.parent_path().c_str());
  std::fflush(stdout);
  Result client_a, curl_a, client_b, curl_b;
  if (ok) {
    client_a = bench.RunClient();
    curl_a = bench.RunCurl();
    ok = client_a.seconds > 0 && curl_a.seconds > 0;
  }
  if (ok) {
    std::printf(
        "(a) loopback: client %.1f MiB/s (%.2f s), curl %.1f MiB/s (%.2f s), client/curl %.3f\n",
        Rate(size, client_a), client_a.seconds, Rate(size, curl_a), curl_a.seconds,
        curl_a.seconds / client_a.seconds);
    std::fflush(stdout);
    ok = bench.Shape(true);
    client_b = bench.RunClient();
    curl_b = bench.RunCurl();
    bench.Shape(false);
    ok = ok && client_b.seconds > 0 && curl_b.seconds > 0;
  }
  const int64_t peak = PeakResidentBytes();
  bench.Finish();
  fs::remove_all(work);
  fs::remove_all(sim_data);
  if (!ok) return 1;

  const double gib = size / kGiB;
  std::printf(
      "(b) 25 MB/s per connection, 30 ms per request: client %.1f MiB/s (%.2f s), "
      "curl %.1f MiB/s (%.2f s)\n",
      Rate(size, client_b), client_b.seconds, Rate(size, curl_b), curl_b.seconds);
  std::printf("cpu per GiB sent: client %.3f s (a), %.3f s (b); curl %.3f s (a), %.3f s (b)\n",
              client_a.cpu / gib, client_b.cpu / gib, curl_a.cpu / gib, curl_b.cpu / gib);
  std::printf("client peak resident memory: %.1f MiB\n", peak / kMiB);
  std::printf("ratio: %.3f\n", curl_b.seconds / client_b.seconds);
  return 0;
}
