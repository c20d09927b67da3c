// Music-video output: a project of 30 JPEG photos of 3000 x 2000, the
// "温馨" theme (a 3 s title with its text, 5 s photos with slow zooms, 1 s
// fades, a tint) and 40 s of music, produced at 1280 x 720 by the output job
// in this process and by the worker program, against the ffmpeg program
// making the same slideshow: each photo decoded once and held with `loop`,
// `zoompan` for the zoom, `drawtext` for the title, `xfade` for the fades,
// the music looped and faded with `afade`; the same codec, preset, CRF, GOP,
// audio and faststart. Best of 3 wall-clock times each (start to the file at
// its path); CPU seconds and peak memory of the best run.
//
// Prints the figures, then last "ratio: X" = ours in process / ffmpeg (lower
// is better; the target is 0.8, and the worker within 5 % of in process).
// Both outputs are checked with ffprobe (H.264 + AAC, 153 s within a frame).
// Exits 1 on any failure.
#include <json/json.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZLMV/Workspace/MVOutputInProcess.h"
#include "ZLMV/Workspace/MVOutputStandaloneProcess.h"
#include "ZLUtils/ComDef.h"
#include "bench/support/test_photos.h"
#include "bench/support/process_figures.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/run_loop.h"
#include "platform/fundo/strings.h"
#include "platform/os/paths.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/event_listener.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 30;
constexpr int kPhotoWidth = 3000;
constexpr int kPhotoHeight = 2000;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 25;
constexpr int kTitleMs = 3000;
constexpr int kPhotoMs = 5000;
constexpr int kFadeMs = 1000;
constexpr int kDurationMs = kTitleMs + kPhotos * kPhotoMs;
constexpr int kRuns = 3;

struct Run {
  double seconds = 0;
  double cpu = 0;
  double peakMiB = 0;
};

// The best (fastest) of the runs.
Run Best(const std::vector<Run>& runs) {
  return *std::min_element(runs.begin(), runs.end(),
                           [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
}

// The largest peak memory (VmHWM) of the children of this process while it
// runs, sampled every 50 ms: a forked child's own usage figures would count
// the memory it shared with this process before it ran its program.
class ChildPeakSampler {
 public:
  ChildPeakSampler() : thread_([this] { Sample(); }) {}
  ~ChildPeakSampler() {
    stop_ = true;
    thread_.join();
  }
  double MiB() const { return peakKiB_ / 1024.0; }

 private:
  void Sample() {
    while (!stop_) {
      std::error_code error;
      for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child; children >> child;) {
          std::ifstream status("/proc/" + std::to_string(child) + "/status");
          for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0)
              peakKiB_ = std::max<long>(peakKiB_, std::atol(line.c_str() + 6));
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::atomic<bool> stop_ = false;
  std::atomic<long> peakKiB_ = 0;
  std::thread thread_;
};

// Waits for the job's end: true on its finish (type 1), false on 7.
class EndWaiter : public trimora::EventListener {
 public:
  bool Wait() {
    loop_.Run();
    return finished_;
  }
  void OnEvent(int64_t, int64_t, int type, int, int) override {
    if (type != trimora::kEventEnded && type != trimora::kEventWorkerEnded) return;
    finished_ = type == trimora::kEventEnded;
    loop_.Quit();
  }

 private:
  base::RunLoop loop_;
  bool finished_ = false;
};

Json::Value GraphJson(const fs::path& script, const std::vector<fs::path>& photos,
                      const fs::path& music, const std::string& out) {
  Json::Value root(Json::objectValue);
  Json::Value& filters = root["filters"];
  root["filterChains"].append("VideoScene>>VideoEncoder>>VideoWriter");
  root["filterChains"].append("AudioReader>>AudioEncoder>>AudioWriter");
  filters["AudioReader"]["file"] = music.string();
  filters["AudioReader"]["duration"] = kDurationMs;
  filters["AudioEncoder"]["codecdesc"] = "aac";
  filters["AudioWriter"]["filename"] = out + "_A0.out";
  filters["VideoScene"]["script"] = script.string();
  for (const fs::path& photo : photos) {
    Json::Value entry;
    entry["path"] = photo.string();
    filters["VideoScene"]["photos"].append(entry);
  }
  filters["VideoEncoder"]["codecdesc"] = "h264";
  filters["VideoEncoder"]["width"] = kWidth;
  filters["VideoEncoder"]["height"] = kHeight;
  filters["VideoWriter"]["filename"] = out + "_V0.out";
  root["muxer"]["filename"] = out;
  return root;
}

// Runs one output job to its end; false when it did not finish.
bool Produce(MVOutput& job, const Json::Value& graph, Run* run, bool worker) {
  const double cpuBefore = zl::bench::CpuSeconds(worker ? RUSAGE_CHILDREN : RUSAGE_SELF);
  const ChildPeakSampler children;
  const Clock::time_point start = Clock::now();
  EndWaiter waiter;
  int unused = 0;
  if (!job.Prepare(graph) || !job.Run(2, &waiter, &unused) || !waiter.Wait()) return false;
  run->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  job.Stop(1);  // the worker is reaped here
  run->cpu = zl::bench::CpuSeconds(worker ? RUSAGE_CHILDREN : RUSAGE_SELF) - cpuBefore;
  run->peakMiB = worker ? children.MiB() : zl::bench::PeakResidentBytes() / 1048576.0;
  return true;
}

// The same slideshow by the ffmpeg program.
std::vector<std::string> FfmpegCommand(const fs::path& title, const std::vector<fs::path>& photos,
                                       const fs::path& music, const std::string& font,
                                       const fs::path& out) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", title.string()};
  for (const fs::path& photo : photos) {
    argv.insert(argv.end(), {"-i", photo.string()});
  }
  argv.insert(argv.end(), {"-stream_loop", "-1", "-i", music.string()});
  const auto frames = [](int ms) { return ms * kFps / 1000; };
  std::ostringstream fit;
  fit << "scale=" << kWidth << ":" << kHeight
      << ":force_original_aspect_ratio=decrease,pad=" << kWidth << ":" << kHeight
      << ":(ow-iw)/2:(oh-ih)/2,setsar=1";
  const std::string tint = "drawbox=c=0xFF9933@0.094:t=fill";
  std::ostringstream graph;
  // The title: its picture held 4 s (3 s and the fade), its text at the bottom.
  graph << "[0:v]" << fit.str() << ",loop=loop=" << frames(kTitleMs + kFadeMs)
        << ":size=1:start=0,setpts=N/" << kFps << "/TB,fps=" << kFps << "," << tint
        << ",drawtext=fontfile=" << font
        << ":text=温馨时光:fontsize=72:fontcolor=0xFFF4E0:x=(w-tw)/2:y=h-th-20,format=yuv420p[c0];";
  for (int i = 0; i < kPhotos; ++i) {
    // Each photo 5 s plus the fade into the next one (not the last).
    const int count = frames(kPhotoMs + (i + 1 < kPhotos ? kFadeMs : 0));
    const bool inward = (i + 1) % 2 == 1;
    graph << "[" << i + 1 << ":v]" << fit.str() << ",zoompan=z='"
          << (inward ? "1+0.08*on/" : "1.08-0.08*on/") << count << "':d=" << count
          << ":x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':s=" << kWidth << "x" << kHeight
          << ":fps=" << kFps << "," << tint << ",format=yuv420p[c" << i + 1 << "];";
  }
  std::string last = "c0";
  for (int i = 0; i < kPhotos; ++i) {
    const double offset = (kTitleMs + i * kPhotoMs) / 1000.0;
    const std::string next = std::string("x").append(std::to_string(i + 1));
    graph << "[" << last << "][c" << i + 1 << "]xfade=transition=fade:duration=" << kFadeMs / 1000.0
          << ":offset=" << offset << "[" << next << "];";
    last = next;
  }
  const double seconds = kDurationMs / 1000.0;
  graph << "[" << kPhotos + 1 << ":a]atrim=0:" << seconds
        << ",asetpts=N/SR/TB,afade=t=out:st=" << seconds - 2 << ":d=2[a]";
  const std::vector<std::string> output = {"-filter_complex",
                                           graph.str(),
                                           "-map",
                                           "[" + last + "]",
                                           "-map",
                                           "[a]",
                                           "-c:v",
                                           "libx264",
                                           "-preset",
                                           "veryfast",
                                           "-crf",
                                           "21",
                                           "-g",
                                           std::to_string(2 * kFps),
                                           "-pix_fmt",
                                           "yuv420p",
                                           "-colorspace",
                                           "bt709",
                                           "-color_primaries",
                                           "bt709",
                                           "-color_trc",
                                           "bt709",
                                           "-c:a",
                                           "aac",
                                           "-b:a",
                                           "160k",
                                           "-ar",
                                           "44100",
                                           "-ac",
                                           "2",
                                           "-t",
                                           std::to_string(seconds),
                                           "-movflags",
                                           "+faststart",
                                           out.string()};
  argv.insert(argv.end(), output.begin(), output.end());
  return argv;
}

// Runs a program and waits; its own CPU time and peak memory.
bool RunTimed(std::vector<std::string> arguments, Run* run) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  run->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  run->cpu = secs(usage.ru_utime) + secs(usage.ru_stime);
  run->peakMiB = usage.ru_maxrss / 1024.0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "h264,aac,<seconds>" when the file has exactly those streams and length.
bool CheckVideo(const fs::path& file, const char* who) {
  const std::string streams =
      zl::bench::RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of",
                             "csv=p=0", file.string()});
  const std::string length =
      zl::bench::RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                             "csv=p=0", file.string()});
  const double seconds = std::atof(length.c_str());
  const bool good =
      streams == "h264\naac\n" && std::fabs(seconds - kDurationMs / 1000.0) <= 1.0 / kFps + 0.03;
  if (!good) {
    std::fprintf(stderr, "%s: unexpected output (streams \"%s\", %.3f s)\n", who, streams.c_str(),
                 seconds);
  }
  return good;
}

void SetEnv(const char* name, const fs::path& path) {
  fs::create_directories(path);
  setenv(name, path.c_str(), 1);
}

int Bench(const fs::path& dir) {
  // A user of our own: the app-data root, the channel and the logs stay here.
  SetEnv("XDG_DATA_HOME", dir / "data");
  SetEnv("XDG_CONFIG_HOME", dir / "config");
  SetEnv("XDG_CACHE_HOME", dir / "cache");
  SetEnv("XDG_RUNTIME_DIR", dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all);
  os::SetProgramDirForTesting(base::UTF8ToWide(ZL_STAGE_BIN_DIR));
  const fs::path theme = fs::path(ZL_STAGE_BIN_DIR) / "../data/template/温馨";

  std::vector<fs::path> photos;
  for (int i = 0; i < kPhotos; ++i) {
    photos.push_back(dir / ("photo" + std::to_string(i) + ".jpg"));
    if (!zl::bench::WriteTestPhoto(photos.back(), kPhotoWidth, kPhotoHeight, i)) return 1;
  }
  const fs::path music = dir / "music.m4a";
  zl::bench::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=440:duration=40", "-c:a", "aac", music.string()});
  const std::string font = zl::bench::RunProgram({"fc-match", "-f", "%{file}", "Noto Sans CJK SC"});
  if (!fs::exists(music) || font.empty()) {
    std::fprintf(stderr, "cannot make the music or find the font\n");
    return 1;
  }

  base::MessageLoopForUI loop;
  zl_common_init();
  if (!GetEditEngineFactory()->Init(trimora::EditEngineFactory::kInitDefault)) return 1;
  std::vector<Run> inProcess(kRuns), worker(kRuns), reference(kRuns);
  bool ok = true;
  for (int i = 0; i < kRuns && ok; ++i) {
    const fs::path ours = dir / "ours.mp4";
    const fs::path theirs = dir / "ffmpeg.mp4";
    for (const fs::path& file : {ours, theirs}) fs::remove(file);
    // The two modes take turns going first, so a change of the machine's
    // load between runs does not always favour the same one.
    const auto inProcessRun = [&] {
      MVOutputInProcess job;
      const bool done =
          Produce(job, GraphJson(theme / "template.lua", photos, music, ours.string()),
                  &inProcess[i], false) &&
          CheckVideo(ours, "in process");
      fs::remove(ours);
      return done;
    };
    const auto workerRun = [&] {
      MVOutputStandaloneProcess job(Json::Value(), base::UTF8ToWide(ours.string() + "_A0.out"),
                                    base::UTF8ToWide(ours.string() + "_V0.out"),
                                    base::UTF8ToWide(ours.string()));
      const bool done =
          Produce(job, GraphJson(theme / "template.lua", photos, music, ours.string()), &worker[i],
                  true) &&
          CheckVideo(ours, "worker");
      fs::remove(ours);
      return done;
    };
    ok = i % 2 == 0 ? inProcessRun() && workerRun() : workerRun() && inProcessRun();
    ok = ok &&
         RunTimed(FfmpegCommand(theme / "title.png", photos, music, font, theirs), &reference[i]) &&
         CheckVideo(theirs, "ffmpeg");
    std::printf("run %d: in process %.2f s, worker %.2f s, ffmpeg %.2f s\n", i + 1,
                inProcess[i].seconds, worker[i].seconds, reference[i].seconds);
    std::fflush(stdout);
  }
  GetEditEngineFactory()->Release();
  zl_common_uninit();
  if (!ok) return 1;

  const Run a = Best(inProcess), w = Best(worker), f = Best(reference);
  std::printf("%d photos of %dx%d, title and 40 s of music to %dx%d, %d s, best of %d:\n", kPhotos,
              kPhotoWidth, kPhotoHeight, kWidth, kHeight, kDurationMs / 1000, kRuns);
  std::printf("in process: %.2f s, CPU %.1f s, peak %.0f MiB (this process)\n", a.seconds, a.cpu,
              a.peakMiB);
  std::printf("worker:     %.2f s, CPU %.1f s, peak %.0f MiB (the worker)\n", w.seconds, w.cpu,
              w.peakMiB);
  std::printf("ffmpeg:     %.2f s, CPU %.1f s, peak %.0f MiB\n", f.seconds, f.cpu, f.peakMiB);
  std::printf("worker / in process: %.3f (target <= 1.05)\n", w.seconds / a.seconds);
  std::printf("ratio: %.3f (ours in process / ffmpeg; target <= 0.8)\n", a.seconds / f.seconds);
  return 0;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("mv_output-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const int status = Bench(dir);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
