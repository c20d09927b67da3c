// The update dialog's installer download from the platform simulator: the
// time from "btn_update" to the started installer (download to the file,
// the MD5 check, the start through a stand-in for pkexec) against `curl -o` of
// the same address followed by `md5sum` of its file.
//   bench_update_download [--size BYTES] [--runs N]
// Prints the figures, then last "ratio: X" (ours / curl and md5sum, best run
// of each; lower is better). The installer is a sparse file, so the disk
// reads little; both sides write the same amount. curl's own time_total
// leaves its start-up out; md5sum's start-up is part of its (small) share.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ZLMain/MainOperation.h"
#include "ZLMain/Page/PageCheckUpdate.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "bench/support/process_figures.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/layouts/tab_layout.h"
#include "tests/support/ui_driver.h"
#include "tools/platform-sim/launcher/sim_launcher.h"

using zl::test::UiDriver;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr char kInstaller[] = "KVUploader/KAVOUploader-bench.exe";

bool MakeSparseFile(const fs::path& path, int64_t size) {
  fs::create_directories(path.parent_path());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const bool made = fd >= 0 && ftruncate(fd, size) == 0;
  if (fd >= 0) close(fd);
  return made;
}

// A POST to the simulator; the answer as JSON.
Json::Value Post(const std::string& url, const std::string& body) {
  std::unique_ptr<nvane::Task> task(
      nvane::GetNetvaneFactory()->GetSyncClient()->CreateTask(url, {}));
  task->SetBody(body);
  task->SetTimeout(120);
  Json::Value answer;
  if (nvane::GetNetvaneFactory()->GetSyncClient()->Send(task.get())) {
    if (auto* text = dynamic_cast<nvane::ResponseAsString*>(task->GetReader()))
      Json::Reader().parse(text->GetString(), answer);
  }
  return answer;
}

HWND FindDialog() { return UiDriver::FindWindowByTitle(L"wnd_main_check_update.xml"); }

// Seconds from the click to the started installer; negative on failure.
double OursOnce(MainOperation* op, const fs::path& data_root, int64_t size,
                double* download_seconds) {
  fs::remove(data_root / "KAVOUploader.exe");
  // The stand-in for pkexec ends at once with 0: the installer "ran".
  if (!op->ShowModeless(L"ZLMain", L"wnd_main_check_update.xml",
                        new PageCheckUpdate("/bin/true", base::UTF8ToWide(data_root.string()))))
    return -1;
  const HWND dialog = FindDialog();
  auto* tab = dynamic_cast<DuiLib::CTabLayoutUI*>(UiDriver::FindControl(dialog, L"tab"));
  if (!tab || !UiDriver::PumpUntil([tab] { return tab->GetCurSel() == 1; })) {
    std::fprintf(stderr, "the dialog found no new version\n");
    return -1;
  }
  DuiLib::CControlUI* button = UiDriver::FindControl(dialog, L"btn_update");
  DuiLib::CControlUI* progress = UiDriver::FindControl(dialog, L"download_progress");
  const auto started = Clock::now();
  button->Activate();
  // The end of the download shows 100%; the checks and the start follow.
  Clock::time_point downloaded = started;
  const bool closed = UiDriver::PumpUntil(
      [&] {
        if (!::IsWindow(dialog)) return true;
        if (downloaded == started && progress->GetText() == L"正在升级...100%")
          downloaded = Clock::now();
        return false;
      },
      base::TimeDelta::FromSeconds(300));
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  *download_seconds = std::chrono::duration<double>(downloaded - started).count();
  std::error_code error;
  if (!closed ||
      fs::file_size(data_root / "KAVOUploader.exe", error) != static_cast<uintmax_t>(size)) {
    std::fprintf(stderr, "the dialog did not start the installer\n");
    if (::IsWindow(dialog)) UiDriver::Close(dialog, 2);
    return -1;
  }
  return seconds;
}

// Seconds for `curl -o` and `md5sum` of the file; negative on failure.
double CurlOnce(const std::string& url, const fs::path& out, const std::string& md5,
                double* download_seconds) {
  fs::remove(out);
  const std::string answer = zl::bench::RunProgram(
      {"curl", "-sS", "-o", out.string(), "-w", "%{http_code} %{time_total}", url});
  int status = 0;
  double curl_seconds = 0;
  if (std::sscanf(answer.c_str(), "%d %lf", &status, &curl_seconds) != 2 || status != 200) {
    std::fprintf(stderr, "curl failed: %s\n", answer.c_str());
    return -1;
  }
  const auto started = Clock::now();
  const std::string sum = zl::bench::RunProgram({"md5sum", out.string()});
  const double md5_seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (sum.substr(0, 32) != md5) {
    std::fprintf(stderr, "md5sum gave %s\n", sum.c_str());
    return -1;
  }
  *download_seconds = curl_seconds;
  return curl_seconds + md5_seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t size = int64_t{1} << 30;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--size") size = std::atoll(argv[i + 1]);
    if (name == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  setenv("ZL_UI_BACKEND", "headless", 1);
  base::MessageLoopForUI loop;

  const fs::path work =
      fs::temp_directory_path() / ("bench-update-download-" + std::to_string(getpid()));
  const fs::path data_root = work / "data";
  fs::create_directories(data_root);
  sim::Launcher simulator;
  sim::Launcher::Options options;
  options.data_dir = work / "sim";
  std::string error;
  if (!MakeSparseFile(options.data_dir / "static/product" / kInstaller, size) ||
      !simulator.Start(options, &error)) {
    std::fprintf(stderr, "cannot start: %s\n", error.c_str());
    fs::remove_all(work);
    return 1;
  }
  nvane::Factory* factory = nvane::GetNetvaneFactory();
  factory->Init();
  const Json::Value info =
      Post(simulator.base_url() + "/sim/download-site/update-info",
           std::string(R"({"version": "9.0.0.0", "installer": ")") + kInstaller + "\"}");
  const std::string md5 = info["data"]["md5"].asString();
  const std::string url = info["data"]["url"].asString();

  // The page framework: the shipped skins, settings that name the simulator.
  DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->SetResourcePath(
      base::UTF8ToWide(ZL_STAGE_DIR "/skin"));
  const fs::path fixed = work / "fixedConfig.json";
  FILE* file = std::fopen(fixed.c_str(), "w");
  if (file) {
    std::fprintf(file, "{\"service\": {\"StaticDownloadHost\": \"%s\"}}\n",
                 simulator.base_url().c_str());
    std::fclose(file);
  }
  std::unique_ptr<ZLPersistConfig> config(create_persist_config(
      base::UTF8ToWide(fixed.string()), base::UTF8ToWide((work / "varConfig.json").string())));
  getShareDataManager()->Register("ZLPersistConfig", config.get());
  fixed_info_record().versionW = L"7.5.0.6";
  auto op = std::make_unique<MainOperation>();
  getShareDataManager()->Register("MainOperation", static_cast<IMainOperation*>(op.get()));

  std::printf("installer: %.1f MiB from %s (plain HTTP, loopback), md5 %s\n", size / kMiB,
              url.c_str(), md5.c_str());
  // A first, uncounted round warms up both sides (page cache, connections).
  double ours_download = 0, curl_download = 0;
  bool failed = md5.empty() || OursOnce(op.get(), data_root, size, &ours_download) <= 0 ||
                CurlOnce(url, work / "curl.bin", md5, &curl_download) <= 0;
  double best_ours = 0, best_curl = 0;
  for (int run = 1; run <= runs && !failed; ++run) {
    const double ours = OursOnce(op.get(), data_root, size, &ours_download);
    const double curl = CurlOnce(url, work / "curl.bin", md5, &curl_download);
    failed = ours <= 0 || curl <= 0;
    if (failed) break;
    std::printf(
        "run %d: ours %.2f s (download %.2f s, check and start %.2f s), curl and md5sum %.2f s "
        "(download %.2f s, md5sum %.2f s)\n",
        run, ours, ours_download, ours - ours_download, curl, curl_download, curl - curl_download);
    best_ours = best_ours == 0 ? ours : std::min(best_ours, ours);
    best_curl = best_curl == 0 ? curl : std::min(best_curl, curl);
  }
  getShareDataManager()->Unregister("MainOperation");
  op.reset();
  getShareDataManager()->Unregister("ZLPersistConfig");
  config.reset();
  factory->Uninit();
  simulator.Stop();
  fs::remove_all(work);
  if (failed) return 1;
  std::printf("ours (download, MD5 check, start): %.2f s (best of %d)\n", best_ours, runs);
  std::printf("curl -o, then md5sum: %.2f s (best of %d)\n", best_curl, runs);
  std::printf("peak resident memory: %.1f MiB\n", zl::bench::PeakResidentBytes() / kMiB);
  std::printf("ratio: %.3f\n", best_ours / best_curl);
  return 0;
}
