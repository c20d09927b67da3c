// Adding photos to the music-video editor: 50 generated 4000 x 3000 JPEGs are
// dropped on the real editor page (PageMV in its modal window, headless, with
// its preview player, its timeline and the real workspace and engine) until
// every thumbnail of the timeline has landed and the window has painted them.
// A heartbeat on the UI loop meanwhile measures its longest stall. Afterwards
// (not timed) the timeline is scrolled through to check that every thumbnail
// paints as a picture. For comparison ffmpeg makes the same 50 thumbnails at
// 160 x 90 in one process; its start-up (the same command on one small
// picture) is taken off its time. Prints the figures, then last "ratio: X" =
// client time / ffmpeg time (lower is better; target <= 1.0; the stall's
// target is 100 ms). Exits 1 when a thumbnail is not painted.
//
// The editor's workspace reads its templates from the "data" folder beside
// the program's folder: the build links bench/data to the staged data.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ZLMV/PageMV.h"
#include "ZLMV/PluginWorkspace.h"
#include "ZLMV/UI/TimelineUI.h"
#include "ZLMain/MainOperation.h"
#include "ZLMain/MainThread.h"
#include "ZLUtils/ComDef.h"
#include "ZLUtils/ShareDataManager.h"
#include "bench/support/process_figures.h"
#include "bench/support/test_photos.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/run_loop.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/font_system.h"
#include "platform/orvo/image.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_system.h"
#include "platform/trimora/edit_engine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 50;
constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr auto kHeartbeat = std::chrono::milliseconds(2);
constexpr auto kLimit = std::chrono::seconds(120);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool WritePhotos(const fs::path& dir, std::vector<fs::path>* paths) {
  for (int i = 0; i < kPhotos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo%02d.jpg", i);
    paths->push_back(dir / name);
  }
  std::vector<std::thread> writers;
  std::vector<char> ok(kPhotos, 0);
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      for (int i = w; i < kPhotos; i += 4)
        ok[i] = zl::bench::WriteTestPhoto((*paths)[i], kPhotoWidth, kPhotoHeight, i);
    });
  }
  for (std::thread& writer : writers) writer.join();
  return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

// Records the longest gap between heartbeats of the UI loop; once
// `finished` answers true, quits after running `then`.
struct Heartbeat {
  Clock::time_point last = Clock::now();
  Clock::duration longest{};
  std::function<bool()> finished;

  void Beat(std::function<void()> then) {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
    if (finished()) {
      then();
      return;
    }
    base::MessageLoop::current()->PostDelayedTask(
        FROM_HERE, base::Closure([this, then] { Beat(then); }),
        base::TimeDelta::FromMilliseconds(kHeartbeat.count()));
  }
};

HWND FindWindowByTitle(const std::wstring& title) {
  for (HWND hwnd : DuiLib::WindowSystem::Get().GetTopLevelWindows())
    if (DuiLib::WindowSystem::Get().GetWindowText(hwnd) == title) return hwnd;
  return nullptr;
}

// The elements in view whose centre shows a picture, not the placeholder.
std::set<int> PaintedInView(const Orvo::Image* image, TimelineUI* timeline) {
  std::set<int> painted;
  if (!image) return painted;
  const RECT view = timeline->GetPos();
  for (int i = 0; i < timeline->elementCount(); ++i) {
    const RECT rect = timeline->ElementRect(i);
    const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    if (centre.x < view.left || centre.x >= view.right) continue;
    if (timeline->HasThumbnail(i) &&
        image->pixel(centre.x, centre.y) != TimelineUI::kPlaceholderColor)
      painted.insert(i);
  }
  return painted;
}

// Scrolls through the timeline with the wheel, painting each view, and
// answers how many elements painted as pictures.
int ScrollAndCount(HWND hwnd, TimelineUI* timeline) {
  const auto turn = [timeline](WPARAM direction, int notches) {
    for (int notch = 0; notch < notches; ++notch) {
      DuiLib::TEventUI wheel;
      wheel.Type = DuiLib::UIEVENT_SCROLLWHEEL;
      wheel.pSender = timeline;
      wheel.wParam = direction;
      timeline->Event(wheel);
    }
  };
  turn(DuiLib::SB_LINEUP, timeline->scroll() / 30 + 1);
  std::set<int> painted;
  for (int guard = 0; guard < 1000; ++guard) {
    const auto image = DuiLib::RenderWindowImage(hwnd);
    for (int i : PaintedInView(image.get(), timeline)) painted.insert(i);
    const int before = timeline->scroll();
    turn(DuiLib::SB_LINEDOWN, 10);
    if (timeline->scroll() == before) break;
  }
  return static_cast<int>(painted.size());
}

// Wall time of ffmpeg making 160 x 90 thumbnails of `pattern` into `out`.
double FfmpegMs(const std::string& pattern, const fs::path& out, bool sequence) {
  std::vector<std::string> args{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  if (sequence) args.insert(args.end(), {"-f", "image2", "-start_number", "0"});
  args.insert(args.end(),
              {"-i", pattern, "-vf", "scale=160:90:force_original_aspect_ratio=decrease", "-f",
               "image2", out.string()});
  const Clock::time_point start = Clock::now();
  zl::bench::RunProgram(args);
  return Ms(Clock::now() - start);
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("mv_add_photos-" + std::to_string(getpid()));
  fs::create_directories(dir / "home");
  setenv("ZL_UI_BACKEND", "headless", 1);
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "home/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "home/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir / "home/cache").c_str(), 1);

  std::vector<fs::path> photos;
  if (!WritePhotos(dir, &photos)) {
    std::fprintf(stderr, "mv_add_photos: cannot write the photos in %s\n", dir.c_str());
    fs::remove_all(dir);
    return 1;
  }

  Orvo::FontSystem::LoadAliasFile(ZL_STAGE_DIR "/data/zl-fonts.conf");
  base::MessageLoopForUI loop;
  zl_common_init();
  GetEditEngineFactory()->Init(1);
  std::unique_ptr<IMainThread> thread = CreateMainThread();
  thread->Start();
  getShareDataManager()->Register("MainThread", thread.get());

  int status = 0;
  double clientMs = 0;
  double landedMs = 0;
  double stallMs = 0;
  int painted = 0;
  int visible = 0;
  {
    DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->SetResourcePath(
        base::UTF8ToWide(ZL_STAGE_DIR "/skin"));
    MainOperation operation;
    getShareDataManager()->Register("MainOperation", static_cast<IMainOperation*>(&operation));
    std::list<std::wstring> paths;
    for (const fs::path& path : photos) paths.push_back(base::UTF8ToWide(path.string()));

    auto* page = new PageMV();
    HWND hwnd = nullptr;
    TimelineUI* timeline = nullptr;
    const Clock::time_point deadline = Clock::now() + kLimit;
    Clock::time_point start;
    Heartbeat heartbeat;
    // Done once every thumbnail has landed and the window has painted them.
    heartbeat.finished = [&] {
      if (Clock::now() > deadline) return true;
      for (int i = 0; i < timeline->elementCount(); ++i)
        if (!timeline->HasThumbnail(i)) return false;
      if (timeline->elementCount() < kPhotos) return false;
      landedMs = Ms(Clock::now() - start);
      auto image = DuiLib::RenderWindowImage(hwnd);
      clientMs = Ms(Clock::now() - start);
      painted = static_cast<int>(PaintedInView(image.get(), timeline).size());
      visible = painted;
      return true;
    };
    // Once the editor is up: the drop, then the heartbeat until done.
    std::function<void()> begin = [&] {
      hwnd = FindWindowByTitle(L"page_mv.xml");
      auto* manager = hwnd ? DuiLib::CPaintManagerUI::FromWindow(hwnd) : nullptr;
      timeline = manager ? dynamic_cast<TimelineUI*>(manager->FindControl(L"timeline")) : nullptr;
      if (!timeline) {
        if (Clock::now() > deadline) {
          if (hwnd) ::PostMessage(hwnd, WM_CLOSE, 0, 0);
          return;
        }
        loop.PostDelayedTask(FROM_HERE, base::Closure([&] { begin(); }),
                             base::TimeDelta::FromMilliseconds(20));
        return;
      }
      base::RunLoop().RunUntilIdle();  // the first layout and paint
      start = Clock::now();
      heartbeat.last = start;
      page->OnDropFiles(paths);
      heartbeat.Beat([&] {
        // Not timed: scrolled through, every thumbnail paints as a picture.
        painted = ScrollAndCount(hwnd, timeline);
        ::PostMessage(hwnd, WM_CLOSE, 0, 0);
      });
    };
    loop.PostTask(FROM_HERE, base::Closure([&] { begin(); }));
    operation.ShowModal(L"ZLMV", L"page_mv.xml", page);
    stallMs = Ms(heartbeat.longest);
    if (painted < kPhotos || visible == 0) status = 1;
    getShareDataManager()->Unregister("MainOperation");
  }
  SetPluginWorkspace(nullptr);
  getShareDataManager()->Unregister("MainThread");
  thread.reset();
  GetEditEngineFactory()->Release();

  // ffmpeg: the same 50 thumbnails in one process, less its start-up on one small picture.
  fs::create_directories(dir / "ffmpeg");
  const double ffmpegAllMs =
      FfmpegMs((dir / "photo%02d.jpg").string(), dir / "ffmpeg/thumb%02d.png", true);
  int ffmpegThumbs = 0;
  for (int i = 1; i <= kPhotos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "thumb%02d.png", i);
    if (fs::exists(dir / "ffmpeg" / name)) ++ffmpegThumbs;
  }
  zl::bench::WriteTestPhoto(dir / "small.jpg", 64, 48, 0);
  const double ffmpegStartMs =
      FfmpegMs((dir / "small.jpg").string(), dir / "ffmpeg/small%02d.png", false);
  const double ffmpegMs = std::max(1.0, ffmpegAllMs - ffmpegStartMs);
  fs::remove_all(dir);

  std::printf("photos: %d JPEGs of %dx%d, thumbnails painted: %d\n", kPhotos, kPhotoWidth,
              kPhotoHeight, painted);
  std::printf(
      "client: %.1f ms from the drop to the painted thumbnails (%.1f ms to the last landing; %d in "
      "view)\n",
      clientMs, landedMs, visible);
  std::printf("longest UI loop stall: %.1f ms (target <= 100 ms)\n", stallMs);
  std::printf("ffmpeg: %.1f ms for %d thumbnails (%.1f ms in all, %.1f ms start-up)\n", ffmpegMs,
              ffmpegThumbs, ffmpegAllMs, ffmpegStartMs);
  if (status != 0 || ffmpegThumbs != kPhotos) {
    std::fprintf(stderr, "mv_add_photos: not every thumbnail was made\n");
    return 1;
  }
  std::printf("ratio: %.3f (client %.1f ms / ffmpeg %.1f ms; target <= 1.0)\n", clientMs / ffmpegMs,
              clientMs, ffmpegMs);
  return 0;
}
