// Media probe benchmark: reads the information of a set of generated files
// with the engine's "FFmpeg" service, in this process, and runs ffprobe on
// each for comparison (a whole process per file, as a client calling the
// program would). Prints the figures per file, then
// "ratio: X" = client time / ffprobe time net of ffprobe's own start-up
// (medians summed over the files; the start-up is the median of
// "ffprobe -version" runs, once per file), so the ratio compares the reading
// of the files rather than the starting of a program.
//
//   media_probe [rounds]     (default 9; needs the ffmpeg and ffprobe programs)
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fundo/strings.h"
#include "platform/trimora/ffmpeg_service.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Sample {
  const char* name;
  std::vector<std::string> args;  // ffmpeg arguments before the output file
};

std::vector<Sample> Samples() {
  const std::vector<std::string> h264 = {"-c:v",      "libx264",  "-preset",
                                         "ultrafast", "-pix_fmt", "yuv420p"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  return {
      {"h264_720p_aac.mp4", with({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=10", "-f",
                                  "lavfi", "-i", "sine=duration=10"},
                                 with(h264, {"-c:a", "aac"}))},
      {"h264_1080p_faststart.mp4", with({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=5"},
                                        with(h264, {"-movflags", "+faststart"}))},
      {"vp8_360p.webm",
       {"-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=5", "-c:v", "libvpx", "-deadline",
        "realtime", "-cpu-used", "8"}},
      {"h264_opus.mkv", with({"-f", "lavfi", "-i", "testsrc2=s=854x480:r=24:d=8", "-f", "lavfi",
                              "-i", "sine=duration=8"},
                             with(h264, {"-c:a", "libopus"}))},
      {"aac_30s.m4a", {"-f", "lavfi", "-i", "sine=duration=30", "-c:a", "aac"}},
      {"mp3_20s.mp3", {"-f", "lavfi", "-i", "sine=duration=20", "-c:a", "libmp3lame"}},
  };
}

// Runs argv with its output thrown away; true when it exits 0.
bool Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename F>
double MillisecondsOf(F&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  char pattern[] = "/tmp/media-probe-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path dir = pattern;

  std::printf("generating %zu files in %s\n", Samples().size(), dir.c_str());
  std::vector<fs::path> files;
  for (const Sample& sample : Samples()) {
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    command.insert(command.end(), sample.args.begin(), sample.args.end());
    files.push_back(dir / sample.name);
    command.push_back(files.back().string());
    if (!Run(command)) {
      std::fprintf(stderr, "ffmpeg failed on %s\n", sample.name);
      fs::remove_all(dir);
      return 1;
    }
  }

  // The service the engine hands out as "FFmpeg".
  const trimora::FFmpegService media;
  bool ok = true;

  // What an ffprobe run costs before it reads anything, for reading the figures.
  std::vector<double> startup;
  for (int round = 0; round <= rounds && ok; ++round) {
    const double ms = MillisecondsOf([&] { ok = Run({"ffprobe", "-v", "error", "-version"}); });
    if (round > 0) startup.push_back(ms);
  }
  if (!ok) {
    std::fprintf(stderr, "ffprobe does not run\n");
    fs::remove_all(dir);
    return 1;
  }

  std::printf("%-26s %8s %11s %8s %12s %12s\n", "file", "ms", "size", "fps", "client ms",
              "ffprobe ms");
  double client_total = 0;
  double ffprobe_total = 0;
  for (const fs::path& file : files) {
    const std::wstring wide = base::UTF8ToWide(file.string());
    std::vector<double> client;
    std::vector<double> ffprobe;
    std::unique_ptr<trimora::MediaInfo> info;
    for (int round = 0; round <= rounds && ok; ++round) {  // round 0 warms the caches
      const double client_ms = MillisecondsOf([&] { info = media.GetMediaInfo(wide); });
      const double ffprobe_ms = MillisecondsOf([&] {
        ok = Run({"ffprobe", "-v", "error", "-show_format", "-show_streams", file.string()});
      });
      ok = ok && info;
      if (round > 0) {
        client.push_back(client_ms);
        ffprobe.push_back(ffprobe_ms);
      }
    }
    if (!ok) {
      std::fprintf(stderr, "probe failed on %s\n", file.c_str());
      break;
    }
    const double client_ms = Median(client);
    const double ffprobe_ms = Median(ffprobe);
    client_total += client_ms;
    ffprobe_total += ffprobe_ms;
    const std::string size = std::to_string(info->width) + "x" + std::to_string(info->height);
    std::printf("%-26s %8lld %11s %8.2f %12.3f %12.3f\n", file.filename().c_str(),
                static_cast<long long>(info->duration), size.c_str(), info->frameRate, client_ms,
                ffprobe_ms);
  }
  fs::remove_all(dir);
  if (!ok) return 1;
  const double startup_ms = Median(startup);
  std::printf("ffprobe start-up alone (-version): %.3f ms per run\n", startup_ms);
  const double net_ms = ffprobe_total - startup_ms * static_cast<double>(files.size());
  std::printf("total (medians, %d rounds): client %.3f ms, ffprobe %.3f ms (with start-up: %.3f)\n",
              rounds, client_total, ffprobe_total, client_total / ffprobe_total);
  if (net_ms <= 0) {
    std::fprintf(stderr, "ffprobe's reading is lost in its start-up: no net figure\n");
    return 1;
  }
  std::printf("ffprobe net of start-up: %.3f ms\n", net_ms);
  std::printf("ratio: %.3f (client / ffprobe net of start-up)\n", client_total / net_ms);
  return 0;
}
