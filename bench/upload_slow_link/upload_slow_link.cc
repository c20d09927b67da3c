// A whole upload job through the upload engine with the shipped settings over
// a slow link shaped the way a queue in front of it shapes it (unevenly among
// connections), against the curl program sending the same file as one block
// request over the same link to the same simulator.
//   bench_upload_slow_link [--size BYTES] [--rate BYTES_PER_S] [--latency MS]
//                          [--shaping both|kernel|fifo]
// Shapings (2 Mbit/s by default):
//   kernel: a tbf queue on the loopback of a network namespace the benchmark
//           makes for itself (needs root and the ip and tc programs; skipped
//           otherwise). The benchmark runs itself again inside it.
//   fifo:   the simulator's shared link serving one connection at a time.
// Prints for each the times, the block requests the engine sent, how many of
// them the service did not take whole, and the bytes it sent twice (the
// bodies the service read beyond the file's size); last "ratio: X" (curl's
// time / the engine's time; with both shapings, the lower of the two).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/process_figures.h"
#include "bench/support/upload_bench.h"
#include "bench/support/upload_job_bench.h"
#include "platform/fundo/message_loop.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr char kKernelRatio[] = "kernel ratio: ";

struct Options {
  int64_t size = int64_t(30) << 20;
  int64_t rate = 250000;  // 2 Mbit/s
  int latency = 0;
  std::string shaping = "both";
};

struct BlockCount {
  int sent = 0;
  int failed = 0;
  int64_t received = 0;  // body bytes the service read, over all block requests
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
    count.received += entry["bodySize"].asInt64();
    if (entry["status"].asInt() != 200 || entry["bodyCut"].asBool() ||
        entry["bodySize"].asInt64() != size)
      ++count.failed;
  }
  return count;
}

// Runs a program with `arguments`; true when it exits with 0.
bool Run(std::vector<std::string> arguments, bool quiet = false) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// One upload each way over the shaping already in place (the simulator's
// shared link shaped when `fifo`); curl's time / the engine's, or -1.
double RunCase(const Options& options, bool fifo) {
  const fs::path work =
      fs::temp_directory_path() / ("bench-upload-slow-link-" + std::to_string(getpid()));
  zl::bench::UseHomeIn(work);
  const fs::path sim_data = zl::bench::SimulatorDataDir(work, "bench-slow-link-sim");

  base::MessageLoopForUI loop;
  zl::bench::UploadJobBench bench(work, sim_data, options.size);
  bool ok = bench.Prepare(Json::Value(Json::objectValue));  // the shipped settings
  if (fifo) {
    Json::Value link(Json::objectValue);
    link["rate"] = static_cast<Json::Int64>(options.rate);
    link["latency"] = options.latency;
    link["fifo"] = true;
    ok = ok && bench.simulator().SetLink(link);
  }
  std::printf("%s: file %.1f MiB; shipped settings; %.2f Mbit/s%s\n", fifo ? "fifo" : "kernel",
              options.size / kMiB, options.rate * 8 / 1e6,
              fifo ? " through the simulator's link, one connection at a time"
                   : " by a tbf queue on the loopback of a network namespace");
  std::fflush(stdout);

  zl::bench::UploadJobBench::Result client, curl;
  BlockCount blocks;
  if (ok) {
    client = bench.RunClient();
    blocks = CountBlocks(bench.simulator());
    std::printf(
        "  engine: %.1f s (%.1f kB/s); %d block requests, %d not taken whole; %.2f MiB sent "
        "twice\n",
        client.seconds, options.size / 1e3 / client.seconds, blocks.sent, blocks.failed,
        std::max<int64_t>(0, blocks.received - options.size) / kMiB);
    std::fflush(stdout);
    curl = bench.RunCurl();
    std::printf("  curl, one request: %.1f s (%.1f kB/s)\n", curl.seconds,
                options.size / 1e3 / curl.seconds);
    ok = client.seconds > 0 && curl.seconds > 0;
  }
  bench.Finish();
  fs::remove_all(work);
  fs::remove_all(sim_data);
  if (!ok) return -1;
  const double ratio = curl.seconds / client.seconds;
  std::printf("  %s%.3f\n", fifo ? "fifo ratio: " : kKernelRatio, ratio);
  std::fflush(stdout);
  return ratio;
}

// Makes a network namespace whose loopback a tbf queue shapes, runs this
// program again inside it for the kernel case and removes the namespace.
// The case's ratio, -1 when it failed; 0 when the namespace cannot be made
// (not root, no ip or tc).
double RunKernelCase(const Options& options, const char* self) {
  const std::string name = "zl-bench-" + std::to_string(getpid());
  const std::string rate = std::to_string(options.rate * 8) + "bit";
  const bool made = geteuid() == 0 && Run({"ip", "netns", "add", name}, true) &&
                    Run({"ip", "-n", name, "link", "set", "lo", "mtu", "1500"}) &&
                    Run({"ip", "-n", name, "link", "set", "lo", "up"}) &&
                    Run({"ip", "netns", "exec", name, "tc", "qdisc", "add", "dev", "lo", "root",
                         "tbf", "rate", rate, "burst", "16kb", "latency", "100ms"});
  double ratio = 0;
  if (made) {
    const std::string output = zl::bench::RunProgram(
        {"ip", "netns", "exec", name, self, "--size", std::to_string(options.size), "--rate",
         std::to_string(options.rate), "--latency", std::to_string(options.latency), "--shaping",
         "kernel-inside"});
    std::fputs(output.c_str(), stdout);
    const auto at = output.find(kKernelRatio);
    ratio = at == std::string::npos ? -1 : std::atof(output.c_str() + at + sizeof kKernelRatio - 1);
  }
  Run({"ip", "netns", "del", name}, true);
  return ratio;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--size") options.size = std::atoll(argv[i + 1]);
    if (name == "--rate") options.rate = std::atoll(argv[i + 1]);
    if (name == "--latency") options.latency = std::atoi(argv[i + 1]);
    if (name == "--shaping") options.shaping = argv[i + 1];
  }
  if (options.shaping == "kernel-inside") {
    const double ratio = RunCase(options, false);
    return ratio > 0 ? 0 : 1;
  }

  std::vector<double> ratios;
  if (options.shaping == "both" || options.shaping == "kernel") {
    std::fflush(stdout);
    const double ratio = RunKernelCase(options, fs::read_symlink("/proc/self/exe").c_str());
    if (ratio == 0) {
      std::printf("kernel: skipped (needs root and the ip and tc programs)\n");
      if (options.shaping == "kernel") return 1;
    } else {
      ratios.push_back(ratio);
    }
  }
  if (options.shaping == "both" || options.shaping == "fifo")
    ratios.push_back(RunCase(options, true));
  if (ratios.empty() || *std::min_element(ratios.begin(), ratios.end()) < 0) return 1;
  std::printf("ratio: %.3f\n", *std::min_element(ratios.begin(), ratios.end()));
  return 0;
}
