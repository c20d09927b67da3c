/*
 * Compares the client's upload task with curl sending the same file to the simulator. Prepare
 * writes an incompressible file and its MD5, starts the simulator with merged settings, points the
 * client at it and signs a manager in; RunClient and RunCurl then each upload the file once, check
 * what arrived against the MD5 and delete the simulator's copy; Finish tears down in reverse.
 * JobWatcher is the manager's listener: it counts uploaded bytes and quits the run loop RunClient
 * spins when the task completes or fails.
 */
#include "bench/support/upload_job_bench.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "ZLUpload/Model/UploadTaskFile.h"
#include "ZLUpload/Model/UploadTaskManager.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/SharedRecords.h"
#include "bench/support/process_figures.h"
#include "bench/support/upload_bench.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/run_loop.h"
#include "platform/fundo/strings.h"
#include "platform/fundo/time.h"
#include "platform/netvane/netvane.h"
#include "platform/os/paths.h"

namespace zl::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kUser[] = "31415926";

}  // namespace

bool WriteIncompressibleFile(const fs::path& path, int64_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Pieces of 1 << 19 words of 8 bytes are 4 MiB; a 10 MiB file is written as 4, 4 and 2 MiB.
  std::vector<uint64_t> piece(1 << 19);
  // A fixed seed makes every file the same; the shift steps 13, 7 and 17 carry on across pieces,
  // so the pieces do not restart from the seed.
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
  // False when any write failed, which also ends the loop early.
  return static_cast<bool>(out);
}

void JobWatcher::onEvent(uint64_t uploaded, uint64_t, UploadEventSource kind, int code,
                         IUploadTask* job, int) {
  // Only events of the blocks phase update the byte count.
  if (kind == UploadEventPhase && code == UploadPhaseBlocks)
    uploaded_ = static_cast<int64_t>(uploaded);
  if (kind != UploadEventStatusChanged || !job) return;
  const int status = job->GetStatus();
  if (status == UploadStatusCompleted || status == UploadStatusFailed) {
    status_ = status;
    if (run_loop_) run_loop_->Quit();
  }
}

void JobWatcher::Watch(base::RunLoop* run_loop) {
  run_loop_ = run_loop;
  // -1 stands for not yet ended; RunClient reads it as a timeout.
  status_ = -1;
  uploaded_ = 0;
}

UploadJobBench::UploadJobBench(fs::path work, fs::path sim_data, int64_t size)
    : work_(std::move(work)), sim_data_(std::move(sim_data)), size_(size) {}

UploadJobBench::~UploadJobBench() = default;

bool UploadJobBench::Prepare(const Json::Value& upload, bool https) {
  video_ = work_ / "video.bin";
  if (!WriteIncompressibleFile(video_, size_)) return Fail("cannot write " + video_.string());
  video_md5_ = Md5OfFile(video_);

  sim::Launcher::Options options;
  options.data_dir = sim_data_;
  // The fixed settings are read and each member of `upload` replaces the key of the same name
  // under "upload".
  Json::Value settings = ParseJson(ReadAll(ZL_BENCH_FIXED_CONFIG));
  for (const std::string& key : upload.getMemberNames()) settings["upload"][key] = upload[key];
  fs::create_directories(work_ / "data");
  fs::create_directories(work_ / "bin");
  std::ofstream(work_ / "data" / "fixedConfig.json") << settings.toStyledString();
  // The settings file is written first so the simulator can be started from it, then rewritten
  // once the simulator's addresses are known.
  options.config = work_ / "data" / "fixedConfig.json";
  options.tls = https;
  // With HTTPS a plain listener is also asked for, and its address replaces the plain HTTP ones.
  options.plain_listener = https;
  std::string error;
  if (!simulator_.Start(options, &error)) return Fail(error);
  if (https) nvane::GetNetvaneFactory()->SetCaFile(simulator_.ca_file());
  std::string config = ReadAll(options.config);
  PointAtSimulator(&config, simulator_.base_url(), https ? simulator_.plain_url() : "");
  std::ofstream(options.config, std::ios::trunc) << config;
  os::SetProgramDirForTesting(base::UTF8ToWide((work_ / "bin").string()));

  // Common init runs only after the settings and the program folder are in place.
  zl_common_init();
  LogToFileOnly();

  // The passport record gets the user and the account's cookie before the manager's Init.
  ZLPassportInfo& passport = passport_info_record();
  passport.userId = kUser;
  passport.authCookie = CreateAccount(simulator_.base_url(), kUser);
  manager_ = std::make_unique<UploadTaskManager>();
  manager_->SetListener(&watcher_);
  if (!manager_->Init(GetUploadBaseDir(get_app_data_root_path(), kUser)))
    return Fail("the client could not sign in");
  return true;
}

// Torn down in reverse: the manager before common state, the simulator last.
void UploadJobBench::Finish() {
  manager_.reset();
  zl_common_uninit();
  simulator_.Stop();
}

UploadJobBench::Result UploadJobBench::RunClient(double limit_seconds) {
  IUploadTask* job = manager_->CreateTask(base::UTF8ToWide(video_.string()));
  job->Reset();
  job->Save(false, L"");
  manager_->AddTask(job);
  Result result;
  base::RunLoop run_loop;
  watcher_.Watch(&run_loop);
  // CPU time of this whole process, taken just before the task starts.
  const double cpu = CpuSeconds(RUSAGE_SELF);
  const auto started = Clock::now();
  job->Start();
  // A positive limit posts a quit after that many seconds; the watcher's status then stays -1.
  if (limit_seconds > 0)
    base::MessageLoop::current()->PostDelayedTask(FROM_HERE, run_loop.QuitClosure(),
                                                  base::TimeDelta::FromSecondsD(limit_seconds));
  run_loop.Run();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  result.cpu = CpuSeconds(RUSAGE_SELF) - cpu;
  result.uploaded = watcher_.uploaded();
  result.timed_out = watcher_.status() == -1;
  std::string file_id;
  if (result.timed_out) {
    // An unfinished task is paused before it is removed.
    job->Pause();
    std::fprintf(stderr, "client upload still running after %.0f s: given up\n", seconds);
  } else {
    file_id = job->GetJson()["upload"]["id"].asString();
    // The simulator keeps the assembled upload under its data folder by file id.
    const fs::path assembled = sim_data_ / "upload" / file_id / "file";
    // Seconds are set only when the upload completed and its MD5 matches; otherwise result.seconds
    // keeps its default.
    if (watcher_.status() != UploadStatusCompleted)
      std::fprintf(stderr, "client upload failed: %ls\n", job->GetErrorMessage().c_str());
    else if (Md5OfFile(assembled) != video_md5_)
      std::fprintf(stderr, "client upload arrived damaged\n");
    else
      result.seconds = seconds;
  }
  manager_->RemoveTask(job);
  // After RemoveTask the job is deleted here.
  delete job;
  // Deleting the simulator's copy keeps runs from filling its storage, which may be /dev/shm.
  if (!file_id.empty()) fs::remove_all(sim_data_ / "upload" / file_id);
  return result;
}

UploadJobBench::Result UploadJobBench::RunCurl(double limit_seconds) {
  Result result;
  const Json::Value slot = RequestSlot(simulator_.base_url(), passport_info_record().accessToken,
                                       size_, "video.bin", "bin");
  const std::string file_id = slot["data"]["file_id"].asString();
  if (file_id.empty()) {
    std::fprintf(stderr, "no slot for curl\n");
    return result;
  }
  const fs::path answer = work_ / "curl-answer.json";
  std::vector<std::string> arguments =
      CurlBlockCommand(video_, size_, video_md5_, file_id, slot["data"]["upload_url"].asString(),
                       answer, "%{http_code} %{size_upload} %{time_total}",
                       simulator_.scheme() == "https" ? simulator_.ca_file() : "");
  // --max-time goes right after "curl" and takes whole seconds: 90.7 becomes 90.
  if (limit_seconds > 0)
    arguments.insert(arguments.begin() + 1,
                     {"--max-time", std::to_string(static_cast<int64_t>(limit_seconds))});
  // RUSAGE_CHILDREN counts only children that have been waited for, and RunProgram waits for curl
  // before returning.
  const double cpu = CpuSeconds(RUSAGE_CHILDREN);
  const std::string output = RunProgram(arguments);
  result.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu;
  int status = 0;
  double uploaded = 0, seconds = 0;
  const Json::Value reply = ParseJson(ReadAll(answer));
  // Success needs all three -w figures, status 200, every byte sent, and the range_md5 of the
  // answer equal to the file's MD5.
  if (std::sscanf(output.c_str(), "%d %lf %lf", &status, &uploaded, &seconds) == 3 &&
      status == 200 && uploaded == static_cast<double>(size_) &&
      reply["range_md5"].asString() == video_md5_)
    result.seconds = seconds;
  else
    std::fprintf(stderr, "curl upload failed: %s %s\n", output.c_str(), ReadAll(answer).c_str());
  fs::remove_all(sim_data_ / "upload" / file_id);
  return result;
}

bool UploadJobBench::Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return false;
}

}  // namespace zl::bench
