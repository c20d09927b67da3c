// Resident memory of the image editor: its picture control ("ImageEdit")
// with the real engine and picture cache, as the dialog uses it. A 12000 x
// 9000 JPEG is opened, turned once, laid out and closed; then 50 JPEGs of
// 4000 x 3000 one after the other, each turned and closed. Prints the
// resident memory before, while open (after the turn) and after closing, the
// peak while editing, and the cache's bytes (its limit is 256 MB); last
// "ratio: X" = growth after closing the 12000 x 9000 photo / the bytes of
// that picture at full size (lower is better; target <= 0.25).
//
// Then the real dialog ("wnd_image_editor.xml" through the page manager,
// headless windows) on one 4000 x 3000 photo, opened and cancelled 40 times,
// each from a click in a modal page, as the editor page opens it while its
// own modal loop runs: "opened 40 times: +X MB" is the resident memory after the
// 40th close against after the first (lower is better; target: under 64 and
// within the cache's limit).
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ZLMV/PageImageEditor.h"
#include "ZLMV/UI/ImageEditUI.h"
#include "ZLMain/MainOperation.h"
#include "ZLUtils/ComDef.h"
#include "bench/support/process_figures.h"
#include "bench/support/test_photos.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/window/window_wnd.h"
#include "platform/trimora/edit_engine.h"
#include "platform/trimora/image_cache.h"
#include "tests/support/ui_driver.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBigWidth = 12000;
constexpr int kBigHeight = 9000;
constexpr int kPhotos = 50;
constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr RECT kControl{0, 0, 760, 480};  // the dialog's picture area

double Mb(int64_t bytes) { return double(bytes) / (1 << 20); }

trimora::ImageCache* Cache() { return GetEditEngineFactory()->GetService<trimora::ImageCache>(); }

// Opens the control on `path`, turns it once and lays it out; answers the
// resident bytes while it is open.
int64_t EditOnce(const fs::path& path) {
  trimora::MVPhoto photo;
  photo.path = path.string();
  auto edit = std::make_unique<ImageEditUI>(&photo);
  edit->DoInit();
  edit->SetPos(kControl);
  edit->Rotate(90);
  edit->Layout();
  const int64_t open = zl::bench::ResidentBytes();
  if (edit->displayWidth() <= 0) std::fprintf(stderr, "no picture: %s\n", path.c_str());
  return open;
}

void Print(const char* what, int64_t before, int64_t open, int64_t after) {
  std::printf("%s: before %.0f MB, open %.0f MB, after closing %.0f MB (cache %.0f MB)\n", what,
              Mb(before), Mb(open), Mb(after), Mb(int64_t(Cache()->cached_bytes())));
}

constexpr int kOpenings = 40;

using zl::test::UiDriver;

HWND EditorWindow() { return UiDriver::FindWindowByTitle(L"wnd_image_editor.xml"); }

// Opens the image editor on `path` and cancels it; false when it did not
// open or close.
bool OpenAndCancel(MainOperation& op, const fs::path& path) {
  trimora::MVPhoto photo;
  photo.path = path.string();
  bool shown = false;
  UiDriver::WhenWindow(EditorWindow, [&](HWND editor) {
    auto* edit = dynamic_cast<ImageEditUI*>(UiDriver::FindControl(editor, L"img_editor"));
    shown = edit && edit->displayWidth() > 0;
    UiDriver::Click(editor, L"btn_cancel");
  });
  auto page = std::make_unique<PageImageEditor>(&photo);
  const int result = op.ShowModal(L"ZLMV", L"wnd_image_editor.xml", page.get());
  if (result != -1) (void)page.release();  // the page manager deleted it
  return shown && result == PageImageEditor::kResultCancel && EditorWindow() == nullptr;
}

// A modal page whose first button opens the editor, inside that click, as
// the editor page's turn button does.
class OpeningsHost : public IPageLogic {
 public:
  OpeningsHost(MainOperation& op, fs::path photo) : op_(op), photo_(std::move(photo)) {}
  void Notify(DuiLib::TNotifyUI& msg) override {
    if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK || !msg.pSender || msg.pSender->GetName() != L"btn1")
      return;
    ok = ok && OpenAndCancel(op_, photo_);
  }

  bool ok = true;

 private:
  MainOperation& op_;
  const fs::path photo_;
};

// The real dialog opened and closed kOpenings times; false on failure.
bool OpenManyTimes(const fs::path& photo) {
  base::MessageLoopForUI loop;
  zl_common_init();
  DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->SetResourcePath(
      base::UTF8ToWide((fs::path(ZL_STAGE_DIR) / "skin").string()));
  bool ok = false;
  {
    MainOperation op;
    auto host = std::make_unique<OpeningsHost>(op, photo);
    OpeningsHost* raw = host.get();
    int64_t afterFirst = 0;
    int64_t afterLast = 0;
    UiDriver::WhenWindow([] { return UiDriver::FindWindowByTitle(L"wnd_msgbox.xml"); },
                         [&](HWND window) {
                           for (int i = 0; i < kOpenings && raw->ok; ++i) {
                             raw->ok = UiDriver::Click(window, L"btn1") && raw->ok;
                             malloc_trim(0);
                             if (i == 0) afterFirst = zl::bench::ResidentBytes();
                           }
                           afterLast = zl::bench::ResidentBytes();
                           UiDriver::Close(window, 1);
                         });
    const int result = op.ShowModal(L"ZLMain", L"wnd_msgbox.xml", host.get());
    if (result != -1) {
      (void)host.release();
      ok = raw->ok && result == 1;
      if (ok)
        std::printf("opened %d times: +%.0f MB (cache %.0f MB, its limit %.0f MB)\n", kOpenings,
                    Mb(afterLast - afterFirst), Mb(int64_t(Cache()->cached_bytes())),
                    Mb(int64_t(Cache()->budget_bytes())));
    }
  }
  zl_common_uninit();
  return ok;
}

}  // namespace

int main() {
  const fs::path dir =
      fs::temp_directory_path() / ("image_editor_memory-" + std::to_string(getpid()));
  fs::create_directories(dir / "home");
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "home/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir / "home/cache").c_str(), 1);
  // Windows in memory: the same figures with or without a display.
  setenv("ZL_UI_BACKEND", "headless", 1);

  const fs::path big = dir / "big.jpg";
  std::vector<fs::path> photos;
  bool written = zl::bench::WriteTestPhoto(big, kBigWidth, kBigHeight, 0);
  for (int i = 0; i < kPhotos && written; ++i) {
    photos.push_back(dir / ("photo" + std::to_string(i) + ".jpg"));
    written = zl::bench::WriteTestPhoto(photos.back(), kPhotoWidth, kPhotoHeight, i + 1);
  }
  if (!written) {
    std::fprintf(stderr, "image_editor_memory: cannot write the photos in %s\n", dir.c_str());
    fs::remove_all(dir);
    return 1;
  }
  // Writing the photos is not the editor's: its memory is given back and the
  // peak starts again.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";

  GetEditEngineFactory()->Init(trimora::EditEngineFactory::kInitDefault);
  const int64_t before = zl::bench::ResidentBytes();
  const int64_t open = EditOnce(big);
  const int64_t after = zl::bench::ResidentBytes();
  Print("12000x9000", before, open, after);
  const int64_t peak_big = zl::bench::PeakResidentBytes();

  const int64_t before_many = zl::bench::ResidentBytes();
  int64_t open_most = 0;
  for (const fs::path& photo : photos) open_most = std::max(open_most, EditOnce(photo));
  const int64_t after_many = zl::bench::ResidentBytes();
  Print("50 x 4000x3000 (open: the largest)", before_many, open_most, after_many);
  std::printf("peak: %.0f MB during the 12000x9000 photo, %.0f MB in all\n", Mb(peak_big),
              Mb(zl::bench::PeakResidentBytes()));
  const int64_t full_size = int64_t{kBigWidth} * kBigHeight * 4;
  std::printf("ratio: %.2f\n", double(after - before) / double(full_size));

  const bool opened = OpenManyTimes(photos.front());
  if (!opened) std::fprintf(stderr, "image_editor_memory: the editor did not open and close\n");

  GetEditEngineFactory()->Release();
  fs::remove_all(dir);
  return opened ? 0 : 1;
}
