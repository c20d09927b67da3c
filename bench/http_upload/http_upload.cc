// One large file-range upload to the platform simulator: the client's rate
// against the curl program's to the same endpoint, and the client's peak
// resident memory.
//   bench_http_upload [--size BYTES] [--runs N]
// Prints the figures, then last "ratio: X" (client rate / curl rate, best run
// of each). Both go through the same simulator, which caps the rate; the CPU
// each spends per GiB is printed as well.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/support/process_figures.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/values.h"
#include "platform/fundo/waitable_event.h"
#include "platform/netvane/netvane.h"
#include "tools/platform-sim/launcher/sim_launcher.h"

using zl::bench::CpuSeconds;
using zl::bench::PeakResidentBytes;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kMiB = 1024.0 * 1024.0;

// The file is created or truncated, then extended to size bytes by ftruncate without writing, so
// it reads back as zeros. The result is false if open or ftruncate fails; an opened descriptor is
// closed either way.
bool MakeSparseFile(const fs::path& path, int64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const bool made = fd >= 0 && ftruncate(fd, size) == 0;
  if (fd >= 0) close(fd);
  return made;
}

// Seconds the client takes to send the file as one request; negative on failure.
double ClientUpload(nvane::Client* client, const std::string& url, const std::string& path,
                    int64_t size) {
  // Only the callback signals done, and this function does not return before Wait ends, so the
  // lambda's references to done, ok and size stay valid.
  base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                           base::WaitableEvent::InitialState::NOT_SIGNALED);
  bool ok = false;
  // The md5 query value is the same one curl sends as "?md5=0".
  nvane::Task* task = client->CreateTask(url, {{"md5", "0"}});
  // The range from offset 0 for size bytes is the whole file.
  task->SetUploadFile(path, 0, size);
  task->SetTimeout(30);
  // Success needs no error, status 200 and the reply's JSON data.size equal to the bytes sent; for
  // the default 2 GiB, that is 2147483648. The callback deletes the finished task.
  task->SetCallback(base::Bind([&](nvane::Task* finished) {
    int received = 0;
    auto* json = dynamic_cast<nvane::ResponseAsJson*>(finished->GetReader());
    double data_size = 0;
    if (json && json->GetJson()) json->GetJson()->GetDouble("data.size", &data_size);
    received = data_size == static_cast<double>(size);
    ok = finished->GetError() == nvane::kOk && finished->GetStatusCode() == 200 && received;
    if (!ok)
      std::fprintf(stderr, "client upload failed: error %d (%s), status %d\n", finished->GetError(),
                   nvane::ErrorText(finished->GetError()).c_str(), finished->GetStatusCode());
    delete finished;
    done.Signal();
  }));
  const auto started = Clock::now();
  // If Send refuses the task, it is deleted here and the wait is skipped.
  if (!client->Send(task)) {
    delete task;
    return -1;
  }
  done.Wait();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return ok ? seconds : -1;
}

// Seconds the curl program takes for the same request; negative on failure.
double CurlUpload(const std::string& url, const std::string& path, int64_t size) {
  const std::string full_url = url + "?md5=0";
  // -T uploads the file, and -X POST sets the method. The empty "Expect:" header stops curl from
  // waiting for a 100-continue answer. -w prints the status, bytes uploaded and total seconds,
  // which are parsed below.
  std::vector<std::string> arguments = {
      "curl", "-sS",  "-o",    "/dev/null", "-w", "%{http_code} %{size_upload} %{time_total}",
      "-X",   "POST", "-H",    "Expect:",   "-H", "Content-Type: application/octet-stream",
      "-T",   path,   full_url};
  const std::string output = zl::bench::RunProgram(std::move(arguments));
  int http_code = 0;
  double uploaded = 0, seconds = 0;
  // All three fields must parse, and the uploaded count must equal size exactly, or the run fails.
  if (std::sscanf(output.c_str(), "%d %lf %lf", &http_code, &uploaded, &seconds) != 3 ||
      http_code != 200 || uploaded != static_cast<double>(size)) {
    std::fprintf(stderr, "curl upload failed: %s\n", output.c_str());
    return -1;
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  // The default is 2 GiB (2147483648 bytes). Flags are read in name-value pairs, and an unknown
  // name skips its pair.
  int64_t size = int64_t(2) << 30;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--size") size = std::atoll(argv[i + 1]);
    if (name == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }

  const fs::path work =
      fs::temp_directory_path() / ("bench-http-upload-" + std::to_string(getpid()));
  fs::create_directories(work);
  const fs::path file = work / "upload.bin";
  const fs::path warm_up_file = work / "warm-up.bin";
  // The warm-up file is min(size, 256 MiB): 268435456 bytes for the default size.
  const int64_t warm_up = std::min<int64_t>(size, int64_t(256) << 20);
  // Sparse files: the disk is not what is measured.
  if (!MakeSparseFile(file, size) || !MakeSparseFile(warm_up_file, warm_up)) {
    std::fprintf(stderr, "cannot make the files in %s\n", work.c_str());
    fs::remove_all(work);
    return 1;
  }

  sim::Launcher simulator;
  sim::Launcher::Options options;
  options.data_dir = work / "sim";
  std::string error;
  if (!simulator.Start(options, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    fs::remove_all(work);
    return 1;
  }
  const std::string url = simulator.base_url() + "/diag/upload";

  nvane::Factory* factory = nvane::GetNetvaneFactory();
  factory->Init();
  std::unique_ptr<nvane::Client> client(factory->CreateClient("bench"));
  // Taken before any upload, as the baseline printed beside the final peak.
  const int64_t resident_before = PeakResidentBytes();

  std::printf("file: %.1f MiB as one file-range request to %s (plain HTTP, loopback)\n",
              size / kMiB, url.c_str());
  // A first, uncounted round warms up both sides (connections, threads, caches).
  bool failed = ClientUpload(client.get(), url, warm_up_file.string(), warm_up) <= 0 ||
                CurlUpload(url, warm_up_file.string(), warm_up) <= 0;
  double best_client = 0, best_curl = 0;
  double client_cpu = 0, curl_cpu = 0;
  for (int run = 1; run <= runs && !failed; ++run) {
    // The client's CPU is this process's own time around its upload, and curl's is the children's
    // time around its run. Warm-up CPU counts for neither.
    const double self_before = CpuSeconds(RUSAGE_SELF);
    const double client_seconds = ClientUpload(client.get(), url, file.string(), size);
    client_cpu += CpuSeconds(RUSAGE_SELF) - self_before;
    const double children_before = CpuSeconds(RUSAGE_CHILDREN);
    const double curl_seconds = CurlUpload(url, file.string(), size);
    curl_cpu += CpuSeconds(RUSAGE_CHILDREN) - children_before;
    failed = client_seconds <= 0 || curl_seconds <= 0;
    if (failed) break;
    // For example, 2048 MiB in 4 s gives 512 MiB/s.
    const double client_rate = size / kMiB / client_seconds;
    const double curl_rate = size / kMiB / curl_seconds;
    std::printf("run %d: client %.1f MiB/s (%.2f s), curl %.1f MiB/s (%.2f s)\n", run, client_rate,
                client_seconds, curl_rate, curl_seconds);
    // The best rates start at 0, and each run keeps the higher rate.
    best_client = std::max(best_client, client_rate);
    best_curl = std::max(best_curl, curl_rate);
  }
  // The client is released before the factory's Uninit, and both before the simulator stops.
  client.reset();
  factory->Uninit();
  simulator.Stop();
  fs::remove_all(work);
  if (failed) return 1;

  const int64_t peak = PeakResidentBytes();
  std::printf("client rate: %.1f MiB/s (best of %d)\n", best_client, runs);
  std::printf("curl rate: %.1f MiB/s (best of %d)\n", best_curl, runs);
  // This is the total volume sent over the counted runs in GiB: 2 GiB × 5 runs = 10 GiB, so 5 s of
  // client CPU prints 0.500.
  const double gib = static_cast<double>(size) * runs / (1024.0 * kMiB);
  std::printf("cpu per GiB sent: client %.3f s, curl %.3f s\n", client_cpu / gib, curl_cpu / gib);
  std::printf("client peak resident memory: %.1f MiB (%.1f MiB before the uploads)\n", peak / kMiB,
              resident_before / kMiB);
  // A ratio above 1 means the client's best rate beat curl's.
  std::printf("ratio: %.3f\n", best_client / best_curl);
  return 0;
}
