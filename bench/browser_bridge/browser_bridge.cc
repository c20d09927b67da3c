// The script bridge's throughput: page script hands a 10 KiB JSON text to
// window.external.returnJson 1,000 times (each call awaited), through the
// browser control to its delegate's OnReturnJson; compared with a bare
// WebKitGTK program with one script-message handler with reply
// (bench_browser_bridge_bare) running the same page and calls.
//   bench_browser_bridge [--count N] [--runs R]
// Both load the page from the same simulator route and time the calls in
// the page (performance.now), after 50 uncounted calls; start-up is not
// counted. The sides take turns, R runs each (3 by default), and the best
// run of each counts. Prints the times, then last "ratio: X" (ours / bare:
// below 1 is faster). Needs a display; without one it runs itself under xvfb-run.
// Exits 1 when a side fails or a text arrives changed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ZLMain/MainOperation.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/CommonUI/BrowserDelegate.h"
#include "bench/browser_bridge/bridge_page.h"
#include "bench/support/process_figures.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/os/paths.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_wnd.h"
#include "tools/platform-sim/launcher/sim_launcher.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWarm = 50;

constexpr char kSkin[] = R"XML(<?xml version="1.0" encoding="utf-8"?>
<Window size="360,240"><VerticalLayout><BrowserControl name="browser" width="320" height="200" />
</VerticalLayout></Window>
)XML";

// Receives the calls and closes the window after the last one.
class BridgePage final : public IPageLogic, public BrowserDelegate {
 public:
  BridgePage(std::string url, std::string script)
      : url_(std::move(url)), script_(std::move(script)) {}

  bool OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI*) override {
    hwnd_ = wnd->GetHWND();
    browser_ = dynamic_cast<BrowserControlUI*>(pm->FindControl(L"browser"));
    browser_->setDelegate(this);
    browser_->navigateUrl(base::UTF8ToWide(url_).c_str(), script_.c_str());
    return true;
  }
  void OnBrowserShow() override { browser_->showBrowser(true); }
  void OnReturnJson(std::string json) override {
    ++received;
    if (json.rfind("{\"elapsedMs\"", 0) == 0) {
      last = json;
      ::PostMessage(hwnd_, WM_CLOSE, 0, 0);
    } else if (static_cast<int>(json.size()) != kPayloadBytes) {
      ++bad;
    }
  }

  static inline int received = 0;
  static inline int bad = 0;
  static inline std::string last;

 private:
  std::string url_;
  std::string script_;
  HWND hwnd_ = nullptr;
  BrowserControlUI* browser_ = nullptr;
};

double ElapsedOf(const std::string& text, const char* key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::atof(text.c_str() + at + std::strlen(key));
}

bool WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

// Milliseconds the control's bridge takes for `count` calls; negative on failure.
double Ours(const fs::path& root, const std::string& site, const std::string& url, int count) {
  const fs::path bin = root / "bin";
  fs::create_directories(bin);
  fs::create_symlink(fs::path(ZL_STAGE_DIR) / "bin" / "libwebvane.so", bin / "libwebvane.so");
  WriteFile(root / "data" / "fixedConfig.json", "{\"service\": {\"AccountService\": \"" + site +
                                                    "\", \"VerifyCenter\": \"" + site + "\"}}");
  WriteFile(root / "skin" / "Bench" / "wnd_bench.xml", kSkin);
  os::SetProgramDirForTesting(base::UTF8ToWide(bin.string()));
  BridgePage::received = 0;
  BridgePage::bad = 0;
  BridgePage::last.clear();
  base::MessageLoopForUI loop;
  zl_common_init();
  {
    MainOperation op;
    const std::string script = "runBench(function(t) { return window.external.returnJson(t); }, " +
                               std::to_string(kWarm) + ", " + std::to_string(count) + ");";
    op.ShowModal(L"Bench", L"wnd_bench.xml", new BridgePage(url, script));
  }
  zl_common_uninit();
  std::printf("ours: received %d, changed %d\n", BridgePage::received, BridgePage::bad);
  if (BridgePage::bad || BridgePage::received != kWarm + count + 1) return -1;
  return ElapsedOf(BridgePage::last, "\"elapsedMs\":");
}

double Bare(const std::string& url, int count) {
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bare" /
                           "bench_browser_bridge_bare";
  const std::string out =
      zl::bench::RunProgram({program.string(), url, std::to_string(kWarm), std::to_string(count)});
  std::printf("bare: %s", out.c_str());
  if (out.find("bad 0") == std::string::npos) return -1;
  return ElapsedOf(out, "elapsed_ms ");
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::perror("xvfb-run");
    return 1;
  }
  int count = 1000;
  int runs = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--count") == 0) count = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  if (count <= 0 || runs <= 0) return 1;

  char pattern[] = "/tmp/zlbench-bridge-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    setenv(name, (root / "home" / name).c_str(), 1);

  sim::Launcher simulator;
  sim::Launcher::Options options;
  options.data_dir = root / "sim";
  std::string error;
  if (!simulator.Start(options, &error)) {
    std::fprintf(stderr, "simulator: %s\n", error.c_str());
    return 1;
  }
  const std::string site = simulator.base_url();
  const std::string url =
      site + "/diag/page?type=text%2Fhtml&body=" + nvane::url_escape(kBridgePage);

  double bare = -1;
  double ours = -1;
  for (int run = 0; run < runs; ++run) {
    const double bare_run = Bare(url, count);
    const double ours_run = Ours(root / ("run" + std::to_string(run)), site, url, count);
    std::printf("run %d: ours %.1f ms, bare %.1f ms\n", run + 1, ours_run, bare_run);
    if (bare_run <= 0 || ours_run <= 0) {
      bare = ours = -1;
      break;
    }
    if (bare < 0 || bare_run < bare) bare = bare_run;
    if (ours < 0 || ours_run < ours) ours = ours_run;
  }
  simulator.Stop();
  fs::remove_all(root);
  if (ours <= 0 || bare <= 0) {
    std::fprintf(stderr, "a side failed (ours %.1f ms, bare %.1f ms)\n", ours, bare);
    return 1;
  }
  std::printf("calls: %d of %d bytes, each awaited\n", count, kPayloadBytes);
  std::printf("ours, best run: %.1f ms (%.1f us per call)\n", ours, ours * 1000 / count);
  std::printf("bare WebKitGTK handler, best run: %.1f ms (%.1f us per call)\n", bare,
              bare * 1000 / count);
  std::printf("ratio: %.3f (our bridge's time / the bare handler's; target at most 1.3)\n",
              ours / bare);
  return 0;
}
