// Uploads through the real pages: the main and upload plug-ins loaded in this
// process (headless windows, the shipped skins and settings), a member signed
// in by a remembered session, files dropped on the upload tab, the form
// filled and confirmed, the rows watched until they complete; against the
// curl program sending each file as one block request (the same headers,
// the MD5 computed beforehand) to the same simulator, which caps every
// connection at 25 MB/s and adds 30 ms to every request.
//   bench_upload_ui_road [--large BYTES] [--small BYTES]
// With ZL_BENCH_TRACE set it also prints when each file was dropped and its
// form shown, every UI loop gap over 30 ms and every turn of the loop that
// used over 10 ms of its own CPU time.
// Case (a): one file of 1 GiB. Case (b): three files of 256 MiB dropped one
// after another, uploading together. Prints the rates, the longest gap of
// the UI loop while the pages worked, where the UI road's time went, and last
// "ratio: X" (curl's time / the UI road's time over both cases).
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZLMain/IMainOperation.h"
#include "ZLUpload/Model/SentenceTag.h"
#include "ZLUpload/Model/WebFolderManager.h"
#include "ZLUpload/Page/IListItemUploading.h"
#include "ZLUpload/Page/PageUploading.h"
#include "ZLUpload/UploadServices.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "bench/support/process_figures.h"
#include "bench/support/upload_bench.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/md5.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/fundo/time.h"
#include "platform/kestrix/plugin.h"
#include "platform/netvane/netvane.h"
#include "platform/os/paths.h"
#include "platform/os/protect.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "tests/ZLUpload/pages/upload_page_steps.h"
#include "tests/support/ui_driver.h"
#include "tools/platform-sim/launcher/sim_launcher.h"

extern "C" IPlugin* CreatePlugin(const char* name);

using zl::bench::CpuSeconds;
using zl::bench::Md5OfFile;
using zl::bench::ParseJson;
using zl::bench::ReadAll;
using zl::test::UiDriver;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr char kUser[] = "31415927";
const base::TimeDelta kLong = base::TimeDelta::FromSeconds(600);

// A video the media probe accepts, of about `size` bytes: uncompressed
// 1280x720 frames in Matroska (each frame 1,382,400 bytes, 25 a second).
bool WriteVideo(const fs::path& path, int64_t size) {
  const int64_t frames = std::max<int64_t>(100, size / 1382400);
  const std::string source = "testsrc2=size=1280x720:rate=25";
  return !zl::bench::RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source,
                                 "-frames:v", std::to_string(frames), "-c:v", "rawvideo",
                                 "-pix_fmt", "yuv420p", path.string(), "-progress", "pipe:1"})
              .empty() &&
         fs::exists(path);
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The longest time the UI loop did not come round: a task posted every 2 ms
// notes how late it ran.
class LoopGapMeter {
 public:
  void Start() {
    running_ = true;
    last_ = began_ = Clock::now();
    last_cpu_ms_ = ThreadCpuMs();
    long_gaps_.clear();
    Post();
  }
  // Ends the measure; a tick still posted does nothing.
  void Stop() {
    running_ = false;
    ++round_;
  }
  double longest_ms() const { return longest_ms_; }
  // The most CPU time the UI thread itself used between two ticks: the part
  // of a gap that is the loop's own work rather than waiting for a core.
  double longest_cpu_ms() const { return longest_cpu_ms_; }
  // Gaps over 30 ms: when they ended (ms since the measure began) and how long.
  const std::vector<std::pair<double, double>>& long_gaps() const { return long_gaps_; }
  double Now() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - began_).count();
  }

 private:
  void Post() {
    base::MessageLoop::current()->task_runner()->PostDelayedTask(
        FROM_HERE, base::Bind(&LoopGapMeter::Tick, base::Unretained(this), round_),
        base::TimeDelta::FromMilliseconds(2));
  }
  void Tick(int round) {
    if (!running_ || round != round_) return;
    const auto now = Clock::now();
    const double cpu = ThreadCpuMs();
    const double gap = std::chrono::duration<double, std::milli>(now - last_).count() - 2.0;
    longest_ms_ = std::max(longest_ms_, gap);
    longest_cpu_ms_ = std::max(longest_cpu_ms_, cpu - last_cpu_ms_);
    if (gap > 30) long_gaps_.emplace_back(Now(), gap);
    if (cpu - last_cpu_ms_ > 10 && getenv("ZL_BENCH_TRACE"))
      std::fprintf(stderr, "own work of %.0f ms ending at %.0f ms\n", cpu - last_cpu_ms_, Now());
    last_ = now;
    last_cpu_ms_ = cpu;
    Post();
  }
  bool running_ = false;
  int round_ = 0;  // ticks of an ended measure are dropped
  Clock::time_point last_;
  Clock::time_point began_;
  double longest_ms_ = 0;
  double last_cpu_ms_ = 0;
  double longest_cpu_ms_ = 0;
  std::vector<std::pair<double, double>> long_gaps_;
};

struct RoadTimes {
  double seconds = -1;  // first drop to last completion
  double formMs = 0;    // drop to the form's OK, summed over the files
  double queuedMs = 0;  // OK to the job's first "上传中", summed
};

class Bench {
 public:
  Bench(fs::path work, fs::path simData) : work_(std::move(work)), simData_(std::move(simData)) {}

  bool Prepare() {
    const fs::path stage(ZL_BENCH_STAGE);
    sim::Launcher::Options options;
    options.data_dir = simData_;
    options.config = stage / "data" / "fixedConfig.json";
    std::string error;
    if (!simulator_.Start(options, &error)) return Fail(error);

    // The program folder: settings pointing at this simulator over plain
    // HTTP, the upload plug-in beside, the shipped skins and dictionaries.
    const fs::path bin = work_ / "bin";
    fs::create_directories(bin);
    fs::create_directories(work_ / "data");
    std::string config = ReadAll(stage / "data" / "fixedConfig.json");
    zl::bench::PointAtSimulator(&config, simulator_.base_url());
    std::ofstream(work_ / "data" / "fixedConfig.json") << config;
    fs::create_directory_symlink(stage / "skin", work_ / "skin");
    fs::create_directory_symlink(stage / "data" / "dict", work_ / "data" / "dict");
    fs::create_symlink(stage / "bin" / "libZLUpload.so", bin / "libZLUpload.so");
    os::SetProgramDirForTesting(base::UTF8ToWide(bin.string()));

    zl_common_init();
    zl::bench::LogToFileOnly();

    std::string stored;
    if (!os::ProtectData(zl::bench::CreateAccount(simulator_.base_url(), kUser), &stored))
      return Fail("no account");
    Json::Value session(Json::objectValue);
    session["userId"] = kUser;
    session["authCookie"] = stored;
    session["nickName"] = "Bench";
    session["userName"] = "bench";
    std::ofstream(fs::path(base::WideToUTF8(get_app_data_root_path())) / "lastSession.json")
        << session.toStyledString();

    plugin_ = CreatePlugin("ZLMain");
    if (!plugin_) return Fail("no main plug-in");
    plugin_->SetAttribute(L"PLUGIN_CMDLINE_KEY", L"");
    if (!plugin_->OnLoad()) return Fail("the main plug-in did not load");
    const bool ready = UiDriver::PumpUntil(
        [&] {
          IWebFolderManager* web = upload_services().webFolder;
          return Uploading() && web && web->HasCategories() && UiDriver::CenterOf(Main(), L"tab");
        },
        base::TimeDelta::FromSeconds(30));
    if (!ready) return Fail("not signed in");
    if (SentenceTag* tagger = upload_services().tagger) tagger->Suggest(L"测试");
    UiDriver::PumpUntilIdle();
    return true;
  }

  void Finish() {
    if (plugin_) {
      plugin_->OnUnload();
      plugin_->DestoryPluginEntry();
    }
    zl_common_uninit();
    os::SetProgramDirForTesting(L"");
    simulator_.Stop();
  }

  bool Shape() { return simulator_.AddFault(zl::bench::ShapedLinkRule()); }

  // Drops the files one after another on the upload tab, answering each
  // form, and waits until every row has completed.
  RoadTimes RunRoad(const std::vector<fs::path>& files, LoopGapMeter* gaps) {
    RoadTimes times;
    gaps->Start();
    const size_t videosBefore = Videos().size();
    const auto started = Clock::now();
    struct Pending {
      IListItemUploading* row;  // compared only: the row may be gone
      Clock::time_point confirmed;
    };
    std::vector<Pending> pending;
    for (const fs::path& file : files) {
      const size_t rows = Rows().size();
      const auto dropped = Clock::now();
      auto confirmed = dropped;
      bool formSeen = false;
      if (getenv("ZL_BENCH_TRACE")) std::fprintf(stderr, "%.0f ms: drop\n", gaps->Now());
      UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_upload_info_edit.xml"); },
                           [&](HWND form) {
                             formSeen = true;
                             if (getenv("ZL_BENCH_TRACE"))
                               std::fprintf(stderr, "%.0f ms: form\n", gaps->Now());
                             const std::wstring missed =
                                 zl::test::FillUploadForm(form, base::TimeDelta::FromSeconds(15));
                             if (!missed.empty())
                               std::fprintf(stderr, "the form has no %ls\n", missed.c_str());
                             confirmed = Clock::now();
                           },
                           base::TimeDelta::FromSeconds(60));
      const auto center = UiDriver::CenterOf(Main(), L"tab");
      if (!center || !UiDriver::DropFiles(UiDriver::WindowOf(Main(), L"tab"), *center,
                                          {base::UTF8ToWide(file.string())})) {
        std::fprintf(stderr, "no upload tab to drop on\n");
        return times;
      }
      if (!UiDriver::PumpUntil([&] { return formSeen && Rows().size() == rows + 1; },
                               base::TimeDelta::FromSeconds(60))) {
        std::fprintf(stderr, "the form did not queue %s\n", file.c_str());
        return times;
      }
      pending.push_back({Rows().back(), confirmed});
      times.formMs += std::chrono::duration<double, std::milli>(confirmed - dropped).count();
    }
    // Until every row is gone; each row's first "上传中" is noted on the way.
    const auto watch = [&] {
      const std::vector<IListItemUploading*> rows = Rows();
      for (auto it = pending.begin(); it != pending.end();) {
        const bool shown = std::find(rows.begin(), rows.end(), it->row) != rows.end();
        if (shown && RowMsg(it->row) != L"上传中") {
          ++it;
          continue;
        }
        times.queuedMs +=
            std::chrono::duration<double, std::milli>(Clock::now() - it->confirmed).count();
        it = pending.erase(it);
      }
      return rows.empty();
    };
    if (!UiDriver::PumpUntil(watch, kLong)) {
      std::fprintf(stderr, "the uploads did not complete\n");
      return times;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (getenv("ZL_BENCH_TRACE")) {
      std::fprintf(stderr, "%.0f ms: all completed\n", gaps->Now());
      for (const auto& [at, gap] : gaps->long_gaps())
        std::fprintf(stderr, "gap of %.0f ms ending at %.0f ms\n", gap, at);
    }
    gaps->Stop();
    // Every file arrived whole (checked here, on the UI thread, outside the measure).
    const Json::Value videos = Videos();
    if (videos.size() != videosBefore + files.size()) {
      std::fprintf(stderr, "%u videos published, %zu expected\n", videos.size(),
                   videosBefore + files.size());
      return times;
    }
    std::vector<std::string> sent, received;
    for (const fs::path& file : files) sent.push_back(Md5OfFile(file));
    for (const Json::Value& video : videos) {
      const std::string fileId = video["fileId"].asString();
      if (!checked_.insert(fileId).second) continue;  // of an earlier road
      const fs::path stored = simData_ / "upload" / fileId / "file";
      received.push_back(Md5OfFile(stored));
      fs::remove(stored);
    }
    std::sort(sent.begin(), sent.end());
    std::sort(received.begin(), received.end());
    if (sent != received) {
      std::fprintf(stderr, "an upload arrived damaged:");
      for (size_t i = 0; i < sent.size(); ++i)
        std::fprintf(stderr, " %s/%s", sent[i].c_str(), received[i].c_str());
      std::fprintf(stderr, "\n");
      return times;
    }
    times.seconds = seconds;
    return times;
  }

  // Each file as one block request of curl, all at the same time.
  double RunCurl(const std::vector<fs::path>& files) {
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> fileIds;
    std::vector<std::string> sums;
    for (size_t i = 0; i < files.size(); ++i) {
      const int64_t size = static_cast<int64_t>(fs::file_size(files[i]));
      const Json::Value slot = zl::bench::RequestSlot(
          simulator_.base_url(), passport_info_record().accessToken, size, "curl.mkv", "mkv");
      const std::string fileId = slot["data"]["file_id"].asString();
      if (fileId.empty()) {
        std::fprintf(stderr, "no slot for curl\n");
        return -1;
      }
      fileIds.push_back(fileId);
      sums.push_back(Md5OfFile(files[i]));
      commands.push_back(zl::bench::CurlBlockCommand(
          files[i], size, sums[i], fileId, slot["data"]["upload_url"].asString(),
          work_ / ("curl-" + std::to_string(i)), "%{http_code} %{size_upload}"));
    }
    std::vector<std::string> outputs(files.size());
    const auto started = Clock::now();
    std::vector<std::thread> runs;
    for (size_t i = 0; i < files.size(); ++i)
      runs.emplace_back([&, i] { outputs[i] = zl::bench::RunProgram(commands[i]); });
    for (std::thread& run : runs) run.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    bool ok = true;
    for (size_t i = 0; i < files.size(); ++i) {
      const Json::Value reply = ParseJson(ReadAll(work_ / ("curl-" + std::to_string(i))));
      if (outputs[i].rfind("200 ", 0) != 0 || reply["range_md5"].asString() != sums[i]) {
        std::fprintf(stderr, "curl upload failed: %s\n", outputs[i].c_str());
        ok = false;
      }
      fs::remove_all(simData_ / "upload" / fileIds[i]);
    }
    return ok ? seconds : -1;
  }

 private:
  bool Fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return false;
  }
  static HWND Main() { return static_cast<HWND>(getShareDataManager()->Get("MainWnd")); }
  static PageUploading* Uploading() {
    auto* operation = GetSharedObject<IMainOperation>("MainOperation");
    return operation ? dynamic_cast<PageUploading*>(operation->GetPage(L"page_uploading.xml"))
                     : nullptr;
  }
  static std::vector<IListItemUploading*> Rows() { return zl::test::UploadQueueRows(Main()); }
  static std::wstring RowMsg(IListItemUploading* row) {
    DuiLib::CControlUI* msg = row->FindControl(L"msg");
    return msg ? msg->GetText() : std::wstring();
  }
  Json::Value Videos() const {
    return ParseJson(ReadAll(simData_ / "platform" / "state.json"))["videos"];
  }

  const fs::path work_;
  const fs::path simData_;
  sim::Launcher simulator_;
  IPlugin* plugin_ = nullptr;
  std::set<std::string> checked_;  // file ids whose arrival was checked
};

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

double Rate(int64_t bytes, double seconds) { return bytes / kMiB / seconds; }

int64_t SizeOf(const std::vector<fs::path>& files) {
  int64_t total = 0;
  for (const fs::path& file : files) total += static_cast<int64_t>(fs::file_size(file));
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t large = int64_t(1) << 30;
  int64_t small = int64_t(256) << 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--large") large = std::atoll(argv[i + 1]);
    if (name == "--small") small = std::atoll(argv[i + 1]);
  }
  setenv("ZL_UI_BACKEND", "headless", 1);
  const fs::path work =
      fs::temp_directory_path() / ("bench-upload-ui-road-" + std::to_string(getpid()));
  zl::bench::UseHomeIn(work);
  const fs::path simData = zl::bench::SimulatorDataDir(work, "bench-upload-ui-sim");

  const std::vector<fs::path> one = {work / "large.mkv"};
  const std::vector<fs::path> three = {work / "small1.mkv", work / "small2.mkv",
                                       work / "small3.mkv"};
  bool ok = WriteVideo(one[0], large);
  for (const fs::path& file : three) ok = ok && WriteVideo(file, small);
  if (!ok) std::fprintf(stderr, "cannot make the videos (ffmpeg)\n");

  base::MessageLoopForUI loop;
  Bench bench(work, simData);
  ok = ok && bench.Prepare() && bench.Shape();
  LoopGapMeter gaps;
  RoadTimes roadA, roadB;
  double curlA = -1, curlB = -1;
  const double cpu = CpuSeconds(RUSAGE_SELF);
  if (ok) {
    roadA = bench.RunRoad(one, &gaps);
    roadB = roadA.seconds > 0 ? bench.RunRoad(three, &gaps) : RoadTimes();
    ok = roadA.seconds > 0 && roadB.seconds > 0;
  }
  const double roadCpu = CpuSeconds(RUSAGE_SELF) - cpu;
  if (ok) {
    curlA = bench.RunCurl(one);
    curlB = bench.RunCurl(three);
    ok = curlA > 0 && curlB > 0;
  }
  bench.Finish();
  const int64_t bytesA = ok ? SizeOf(one) : 0;
  const int64_t bytesB = ok ? SizeOf(three) : 0;
  fs::remove_all(work);
  fs::remove_all(simData);
  if (!ok) return 1;

  std::printf(
      "25 MB/s per connection, 30 ms per request; shipped settings (4 blocks of 8 MiB "
      "in flight per job, 3 jobs); simulator storage in %s\n",
      simData.parent_path().c_str());
  std::printf(
      "(a) one file of %.1f MiB: UI road %.1f MiB/s (%.2f s), curl %.1f MiB/s (%.2f s), "
      "curl/UI time %.3f\n",
      bytesA / kMiB, Rate(bytesA, roadA.seconds), roadA.seconds, Rate(bytesA, curlA), curlA,
      curlA / roadA.seconds);
  std::printf(
      "(b) three files of %.1f MiB together: UI road %.1f MiB/s (%.2f s), curl %.1f "
      "MiB/s (%.2f s), curl/UI time %.3f\n",
      bytesB / 3 / kMiB, Rate(bytesB, roadB.seconds), roadB.seconds, Rate(bytesB, curlB), curlB,
      curlB / roadB.seconds);
  std::printf(
      "UI road time outside the transfer: drop to OK %.0f ms (a), %.0f ms (b, three "
      "forms); OK to \"上传中\" %.0f ms (a), %.0f ms (b)\n",
      roadA.formMs, roadB.formMs, roadA.queuedMs, roadB.queuedMs);
  std::printf("UI road CPU (with the checks of what arrived): %.2f s for %.1f MiB\n", roadCpu,
              (bytesA + bytesB) / kMiB);
  std::printf("machine load (1 min) at the end: %.1f on %u cores\n", LoadAverage(),
              std::thread::hardware_concurrency());
  std::printf("UI loop's longest own work between two turns: %.1f ms\n", gaps.longest_cpu_ms());
  std::printf("longest UI loop gap (drop to last completion): %.1f ms\n", gaps.longest_ms());
  std::printf("ratio: %.3f\n", (curlA + curlB) / (roadA.seconds + roadB.seconds));
  return 0;
}
