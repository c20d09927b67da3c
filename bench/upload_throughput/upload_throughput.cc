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
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/process_figures.h"
#include "bench/support/upload_bench.h"
#include "bench/support/upload_job_bench.h"
#include "platform/fundo/message_loop.h"

using zl::bench::PeakResidentBytes;

namespace {

namespace fs = std::filesystem;
using Result = zl::bench::UploadJobBench::Result;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = 1024.0 * kMiB;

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
  zl::bench::UploadJobBench bench(work, sim_data, size);
  Json::Value upload(Json::objectValue);
  upload["blockParallel"] = parallel;
  upload["blockSizeMB"] = block_mb;
  bool ok = bench.Prepare(upload);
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
    ok = bench.simulator().AddFault(zl::bench::ShapedLinkRule());
    client_b = bench.RunClient();
    curl_b = bench.RunCurl();
    bench.simulator().ClearFaults();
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
