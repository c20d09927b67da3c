// A whole upload job through the upload engine with the shipped settings,
// over one slow link that every connection shares (the simulator's shared
// link: 1 Mbit/s each way, 60 ms round trip), against the curl program
// sending the same file as one block request over the same link to the same
// simulator.
//   bench_upload_slow_link [--size BYTES] [--rate BYTES_PER_S] [--latency MS]
// Prints both times, the block requests the engine sent and how many of them
// failed, and last "ratio: X" (curl's time / the engine's time).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/upload_bench.h"
#include "bench/support/upload_job_bench.h"
#include "platform/fundo/message_loop.h"

namespace {

namespace fs = std::filesystem;

constexpr double kMiB = 1024.0 * 1024.0;

struct BlockCount {
  int sent = 0;
  int failed = 0;
};

// The block requests in the simulator's log: failed are those not taken
// whole or not answered 200.
BlockCount CountBlocks(sim::Launcher& simulator) {
  BlockCount count;
  for (const Json::Value& entry : simulator.RequestLog()) {
    if (entry["path"].asString() != "/upload/block") continue;
    ++count.sent;
    const std::string range = entry["headers"]["range"].asString();
    const auto dash = range.find('-');
    const int64_t size = dash == std::string::npos
                             ? -1
                             : std::atoll(range.c_str() + dash + 1) - std::atoll(range.c_str()) + 1;
    if (entry["status"].asInt() != 200 || entry["bodyCut"].asBool() ||
        entry["bodySize"].asInt64() != size)
      ++count.failed;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t size = int64_t(16) << 20;
  int64_t rate = 125000;  // 1 Mbit/s
  int latency = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--size") size = std::atoll(argv[i + 1]);
    if (name == "--rate") rate = std::atoll(argv[i + 1]);
    if (name == "--latency") latency = std::atoi(argv[i + 1]);
  }

  const fs::path work =
      fs::temp_directory_path() / ("bench-upload-slow-link-" + std::to_string(getpid()));
  zl::bench::UseHomeIn(work);
  const fs::path sim_data = zl::bench::SimulatorDataDir(work, "bench-slow-link-sim");

  base::MessageLoopForUI loop;
  zl::bench::UploadJobBench bench(work, sim_data, size);
  bool ok = bench.Prepare(Json::Value(Json::objectValue));  // the shipped settings
  Json::Value link(Json::objectValue);
  link["rate"] = static_cast<Json::Int64>(rate);
  link["latency"] = latency;
  ok = ok && bench.simulator().SetLink(link);
  std::printf(
      "file: %.1f MiB; shipped settings; one link shared by every connection: %.2f Mbit/s each "
      "way, %d ms round trip\n",
      size / kMiB, rate * 8 / 1e6, latency);
  std::fflush(stdout);

  zl::bench::UploadJobBench::Result client, curl;
  BlockCount blocks;
  if (ok) {
    client = bench.RunClient();
    blocks = CountBlocks(bench.simulator());
    std::printf("engine: %.1f s (%.1f kB/s); %d block requests, %d failed\n", client.seconds,
                size / 1e3 / client.seconds, blocks.sent, blocks.failed);
    std::fflush(stdout);
    curl = bench.RunCurl();
    std::printf("curl, one request: %.1f s (%.1f kB/s)\n", curl.seconds, size / 1e3 / curl.seconds);
    ok = client.seconds > 0 && curl.seconds > 0;
  }
  bench.Finish();
  fs::remove_all(work);
  fs::remove_all(sim_data);
  if (!ok) return 1;
  std::printf("blocks failed: %d\n", blocks.failed);
  std::printf("ratio: %.3f\n", curl.seconds / client.seconds);
  return 0;
}
