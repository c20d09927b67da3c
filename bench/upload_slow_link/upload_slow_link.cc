// A whole upload job through the upload engine with the shipped settings
// (HTTPS with the simulator's test CA, through the client's HTTP library) over
// slow links shaped the way a queue in front of them shapes them (unevenly
// among connections), against the curl program sending the same file as one
// block request (one POST) through the same TLS listener, the same link and
// the same simulator.
//   bench_upload_slow_link [--links 2m,256k,64k] [--shaping both|kernel|fifo]
//                          [--size BYTES] [--scheme https|http] [--limit FACTOR]
//                          [--rate BYTES_PER_S [--latency MS] [--burst B]
//                           [--queue-latency L]]
// The default run has four cases:
//   2m    kernel: tbf rate 2Mbit burst 16kb latency 100ms, 30 MiB;
//         fifo:   the simulator's shared link at 2 Mbit/s serving one
//                 connection at a time, 30 MiB;
//   256k  kernel: tbf rate 256kbit burst 16kb latency 400ms, 3 MB;
//   64k   kernel: tbf rate 64kbit burst 8kb latency 1000ms, 500 kB.
// A kernel case runs this program again inside a network namespace of its own
// whose loopback (mtu 1500) the tbf queue shapes (needs root and the ip and tc
// programs; skipped otherwise). --rate replaces the cases by one kernel and
// one fifo link at that rate (as the 2m ones, with --burst, --queue-latency
// and --latency, the round trip the simulator's link adds). --size replaces
// every case's file size.
// curl runs first; the engine then has FACTOR (3) times curl's time, after
// which its job is given up and the case counts as ratio 0.
// Prints for each case its link, the scheme, curl's and the engine's times,
// the block requests the engine sent, how many of them the service did not
// take whole, the bytes it sent twice (body bytes the service read more than
// once), what a job that did not finish had sent (the requests the service
// was still reading when it was given up are not counted), the block
// requests that failed on the client's side (from its log) and the packets
// the tbf queue dropped, and "<shaping> ratio: X"
// (curl's time / the engine's); last "ratio: X", the lowest of all cases.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/process_figures.h"
#include "bench/support/upload_bench.h"
#include "bench/support/upload_job_bench.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/message_loop.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr char kRatioSuffix[] = " ratio: ";

struct Link {
  std::string name;     // what --links selects
  std::string shaping;  // "kernel" or "fifo"
  int64_t rate = 0;     // bytes per second
  std::string burst;    // of the tbf queue
  std::string queue_latency;
  int latency = 0;  // round trip the simulator's link adds, ms
  int64_t size = 0;
};

struct Options {
  std::vector<Link> links;
  std::string shaping = "both";
  std::string scheme = "https";
  double limit = 3;
  std::string inside;  // the shaping of the one case this process runs
};

std::vector<Link> DefaultLinks() {
  return {{"2m", "kernel", 250000, "16kb", "100ms", 0, int64_t(30) << 20},
          {"2m", "fifo", 250000, "", "", 0, int64_t(30) << 20},
          {"256k", "kernel", 32000, "16kb", "400ms", 0, 3000000},
          {"64k", "kernel", 8000, "8kb", "1000ms", 0, 500000}};
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// Byte ranges [first, end) merged; their total length.
int64_t CoveredBytes(std::vector<std::pair<int64_t, int64_t>> ranges) {
  std::sort(ranges.begin(), ranges.end());
  int64_t covered = 0, end = 0;
  for (const auto& [first, last] : ranges) {
    const int64_t from = std::max(first, end);
    if (last > from) covered += last - from;
    end = std::max(end, last);
  }
  return covered;
}

struct BlockCount {
  int sent = 0;
  int failed = 0;
  int64_t received = 0;  // body bytes the service read, over all block requests
  int64_t distinct = 0;  // of those, bytes of the file read at least once
  int64_t held = 0;      // bytes of the file in blocks taken whole
  int64_t twice() const { return received - distinct; }
};

// The block requests in the simulator's log: failed are those not taken
// whole or not answered 200.
BlockCount CountBlocks(sim::Launcher& simulator) {
  BlockCount count;
  std::vector<std::pair<int64_t, int64_t>> read, taken;
  for (const Json::Value& entry : simulator.RequestLog()) {
    if (entry["path"].asString() != "/upload/block") continue;
    ++count.sent;
    const std::string range = entry["headers"]["range"].asString();
    const auto dash = range.find('-');
    const int64_t first = std::atoll(range.c_str());
    const int64_t size =
        dash == std::string::npos ? -1 : std::atoll(range.c_str() + dash + 1) - first + 1;
    const int64_t body = entry["bodySize"].asInt64();
    count.received += body;
    read.emplace_back(first, first + body);
    if (entry["status"].asInt() != 200 || entry["bodyCut"].asBool() || body != size)
      ++count.failed;
    else
      taken.emplace_back(first, first + size);
  }
  count.distinct = CoveredBytes(read);
  count.held = CoveredBytes(taken);
  return count;
}

// The block requests the client's HTTP library reported as failed in its log
// file: "N (28: Timeout was reached) after A-B s", one entry per error.
std::string FailedBlockRequests(const std::string& log_file) {
  struct Failures {
    int count = 0;
    double shortest = 1e9, longest = 0;
  };
  std::map<std::string, Failures> by_error;
  std::ifstream in(log_file);
  for (std::string line; std::getline(in, line);) {
    const auto error = line.find(" failed (");
    const auto after = line.find(") after ");
    if (line.find("/upload/block") == std::string::npos || error == std::string::npos ||
        after == std::string::npos || after < error)
      continue;
    Failures& failures = by_error[line.substr(error + 9, after - error - 9)];
    const double seconds = std::atof(line.c_str() + after + 8) / 1000;
    ++failures.count;
    failures.shortest = std::min(failures.shortest, seconds);
    failures.longest = std::max(failures.longest, seconds);
  }
  std::string text;
  char piece[160];
  for (const auto& [error, failures] : by_error) {
    std::snprintf(piece, sizeof piece, "%s%d (%s) after %.1f-%.1f s", text.empty() ? "" : "; ",
                  failures.count, error.c_str(), failures.shortest, failures.longest);
    text += piece;
  }
  return text.empty() ? "none" : text;
}

// Packets the tbf queue on this namespace's loopback dropped so far; -1
// without one.
int64_t QueueDrops() {
  const std::string stats = zl::bench::RunProgram({"tc", "-s", "qdisc", "show", "dev", "lo"});
  const auto at = stats.find("dropped ");
  return at == std::string::npos ? -1 : std::atoll(stats.c_str() + at + 8);
}

std::string LinkText(const Link& link) {
  char text[200];
  if (link.shaping == "kernel")
    std::snprintf(text, sizeof text,
                  "%.2f Mbit/s by a tbf queue (rate %lldbit burst %s latency %s) on the "
                  "loopback of a network namespace, mtu 1500",
                  link.rate * 8 / 1e6, static_cast<long long>(link.rate * 8), link.burst.c_str(),
                  link.queue_latency.c_str());
  else
    std::snprintf(text, sizeof text,
                  "%.2f Mbit/s through the simulator's link, one connection at a time",
                  link.rate * 8 / 1e6);
  return text;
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

void PrintEngine(const Options& options, const Link& link,
                 const zl::bench::UploadJobBench::Result& client, const BlockCount& blocks,
                 double limit) {
  if (client.timed_out)
    std::printf(
        "  engine: not finished after %.1f s (%gx curl's time), given up; it counted "
        "%.2f MiB of %.2f MiB uploaded; of the block requests it had ended the service read "
        "%.2f MiB and holds %.2f MiB\n",
        limit, options.limit, client.uploaded / kMiB, link.size / kMiB, blocks.received / kMiB,
        blocks.held / kMiB);
  else if (client.seconds > 0)
    std::printf("  engine: %.1f s (%.1f kB/s)\n", client.seconds, link.size / 1e3 / client.seconds);
  else
    std::printf("  engine: failed\n");
  std::printf("  engine: %d block requests, %d not taken whole; %.2f MiB sent twice\n", blocks.sent,
              blocks.failed, blocks.twice() / kMiB);
}

// Curl then the engine over the shaping already in place (the simulator's
// shared link shaped when fifo); curl's time / the engine's, 0 when the
// engine did not finish in time, or -1.
double RunCase(const Options& options, const Link& link) {
  const bool fifo = link.shaping == "fifo";
  const fs::path work =
      fs::temp_directory_path() / ("bench-upload-slow-link-" + std::to_string(getpid()));
  zl::bench::UseHomeIn(work);
  const fs::path sim_data = zl::bench::SimulatorDataDir(work, "bench-slow-link-sim");

  base::MessageLoopForUI loop;
  zl::bench::UploadJobBench bench(work, sim_data, link.size);
  // The shipped settings.
  bool ok = bench.Prepare(Json::Value(Json::objectValue), options.scheme == "https");
  if (fifo) {
    Json::Value settings(Json::objectValue);
    settings["rate"] = static_cast<Json::Int64>(link.rate);
    settings["latency"] = link.latency;
    settings["fifo"] = true;
    ok = ok && bench.simulator().SetLink(settings);
  }
  std::printf("%s: %s; file %.2f MiB (%lld bytes); %s; shipped settings\n", link.shaping.c_str(),
              LinkText(link).c_str(), link.size / kMiB, static_cast<long long>(link.size),
              options.scheme.c_str());
  std::fflush(stdout);

  double ratio = -1;
  if (ok) {
    // A bound for curl alone, so that the case always ends.
    const double nominal = static_cast<double>(link.size) / static_cast<double>(link.rate);
    const int64_t drops = fifo ? -1 : QueueDrops();
    const zl::bench::UploadJobBench::Result curl = bench.RunCurl(60 + 10 * nominal);
    const int64_t curl_drops = fifo ? -1 : QueueDrops();
    if (curl.seconds > 0)
      std::printf("  curl, one request: %.1f s (%.1f kB/s)", curl.seconds,
                  link.size / 1e3 / curl.seconds);
    else
      std::printf("  curl, one request: failed");
    if (drops >= 0)
      std::printf("; the queue dropped %lld packets", (long long)(curl_drops - drops));
    std::printf("\n");
    std::fflush(stdout);

    if (curl.seconds > 0) {
      bench.simulator().ClearRequestLog();
      const double limit = options.limit * curl.seconds;
      const zl::bench::UploadJobBench::Result client = bench.RunClient(limit);
      const BlockCount blocks = CountBlocks(bench.simulator());
      const int64_t client_drops = fifo ? -1 : QueueDrops();
      PrintEngine(options, link, client, blocks, limit);
      std::printf("  engine: block requests failed on its side: %s",
                  FailedBlockRequests(logging::GetLogFileFullPath()).c_str());
      if (drops >= 0)
        std::printf("; the queue dropped %lld packets", (long long)(client_drops - curl_drops));
      std::printf("\n");
      if (client.timed_out) ratio = 0;
      if (client.seconds > 0) ratio = curl.seconds / client.seconds;
    }
  }
  bench.Finish();
  fs::remove_all(work);
  fs::remove_all(sim_data);
  if (ratio >= 0) std::printf("  %s%s%.3f\n", link.shaping.c_str(), kRatioSuffix, ratio);
  std::fflush(stdout);
  return ratio;
}

std::vector<std::string> CaseArguments(const char* self, const Options& options, const Link& link) {
  return {self,
          "--inside",
          link.shaping,
          "--size",
          std::to_string(link.size),
          "--rate",
          std::to_string(link.rate),
          "--latency",
          std::to_string(link.latency),
          "--burst",
          link.burst,
          "--queue-latency",
          link.queue_latency,
          "--scheme",
          options.scheme,
          "--limit",
          std::to_string(options.limit)};
}

// The ratio line of a case's output; -1 without one.
double RatioIn(const std::string& output, const Link& link) {
  const std::string mark = link.shaping + kRatioSuffix;
  const auto at = output.rfind(mark);
  return at == std::string::npos ? -1 : std::atof(output.c_str() + at + mark.size());
}

// Runs one case in a process of its own: for kernel shaping inside a network
// namespace whose loopback a tbf queue shapes, made for it and removed after.
// The case's ratio (-1 when it failed); nullopt when the namespace cannot be
// made (not root, no ip or tc).
std::optional<double> RunCaseProcess(const char* self, const Options& options, const Link& link,
                                     int index) {
  std::vector<std::string> arguments = CaseArguments(self, options, link);
  if (link.shaping != "kernel") return RatioIn(zl::bench::RunProgram(arguments, true), link);
  const std::string name = "zl-slowbench-" + std::to_string(getpid()) + "-" + std::to_string(index);
  const bool made = geteuid() == 0 && Run({"ip", "netns", "add", name}, true) &&
                    Run({"ip", "-n", name, "link", "set", "lo", "mtu", "1500"}) &&
                    Run({"ip", "-n", name, "link", "set", "lo", "up"}) &&
                    Run({"ip", "netns", "exec", name, "tc", "qdisc", "add", "dev", "lo", "root",
                         "tbf", "rate", std::to_string(link.rate * 8) + "bit", "burst", link.burst,
                         "latency", link.queue_latency});
  std::optional<double> ratio;
  if (made) {
    arguments.insert(arguments.begin(), {"ip", "netns", "exec", name});
    ratio = RatioIn(zl::bench::RunProgram(arguments, true), link);
  }
  Run({"ip", "netns", "del", name}, true);
  return ratio;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  std::vector<std::string> names;
  Link custom{"custom", "kernel", 0, "16kb", "100ms", 0, int64_t(30) << 20};
  int64_t size = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--links") names = Split(value, ',');
    if (name == "--shaping") options.shaping = value;
    if (name == "--scheme") options.scheme = value;
    if (name == "--limit") options.limit = std::atof(value.c_str());
    if (name == "--inside") options.inside = value;
    if (name == "--size") size = std::atoll(value.c_str());
    if (name == "--rate") custom.rate = std::atoll(value.c_str());
    if (name == "--latency") custom.latency = std::atoi(value.c_str());
    if (name == "--burst") custom.burst = value;
    if (name == "--queue-latency") custom.queue_latency = value;
  }
  if (custom.rate > 0) {
    options.links = {custom, custom};
    options.links[1].shaping = "fifo";
  } else {
    for (const Link& link : DefaultLinks())
      if (names.empty() || std::find(names.begin(), names.end(), link.name) != names.end())
        options.links.push_back(link);
  }
  for (Link& link : options.links)
    if (size > 0) link.size = size;
  if (!options.inside.empty()) {
    custom.shaping = options.inside;
    custom.size = size;
    options.links = {custom};
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  if (!options.inside.empty()) return RunCase(options, options.links.front()) >= 0 ? 0 : 1;

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<double> ratios;
  bool failed = false;
  int index = 0;
  for (const Link& link : options.links) {
    if (options.shaping != "both" && options.shaping != link.shaping) continue;
    std::fflush(stdout);
    const std::optional<double> ratio = RunCaseProcess(self.c_str(), options, link, index++);
    if (!ratio) {
      std::printf("kernel: %.2f Mbit/s skipped (needs root and the ip and tc programs)\n",
                  link.rate * 8 / 1e6);
      failed = failed || options.shaping == "kernel";
    } else if (*ratio < 0) {
      failed = true;
    } else {
      ratios.push_back(*ratio);
    }
  }
  if (failed || ratios.empty()) return 1;
  std::printf("ratio: %.3f\n", *std::min_element(ratios.begin(), ratios.end()));
  return 0;
}
