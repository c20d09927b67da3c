// Paints a 1002x650 skinned window of 300 controls (labels, buttons, check
// boxes, edits, progress bars with Chinese text and skin images) again and
// again in the headless backend. Prints the figures, then last "ratio: X" =
// time per full-window frame / 16.67 ms (one frame at 60 Hz).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fundo/message_loop.h"
#include "platform/orvo/font_system.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_impl_base.h"

namespace {

// Thirty rows of ten controls give the 300 controls the first printed line reports.
constexpr int kRows = 30;
constexpr int kControlsPerRow = 10;  // the row layout itself is not counted
constexpr int kFrames = 200;

// Builds the whole skin as one XML string; every row repeats the same ten controls, with its
// number, progress value and check state taken from the row index.
std::wstring BuildSkin() {
  std::wstring xml =
      L"<Window size=\"1002,650\"><Font id=\"0\" name=\"微软雅黑\" size=\"12\" default=\"true\"/>"
      L"<VerticalLayout bkcolor=\"#FFF5F7FA\" inset=\"8,4,8,4\" childpadding=\"1\">";
  for (int row = 0; row < kRows; ++row) {
    const std::wstring n = std::to_wstring(row);
    xml += L"<HorizontalLayout height=\"20\" childpadding=\"4\">";
    xml += L"<Label width=\"90\" text=\"上传任务 " + n + L"\" textcolor=\"#FF333333\"/>";
    xml +=
        L"<Label width=\"120\" text=\"旅行记录 海边日落.mp4\" endellipsis=\"true\" "
        L"textcolor=\"#FF606B78\"/>";
    // The progress value is row * 3, so it runs from 0 on row 0 to 87 on row 29, and the label
    // after it shows the same number with a percent sign.
    xml += L"<Progress width=\"120\" value=\"" + std::to_wstring(row * 3) +
           L"\" bkcolor=\"#FFE1E5EA\" forecolor=\"#FF5AA704\" padding=\"0,6,0,6\" height=\"8\"/>";
    xml += L"<Label width=\"50\" text=\"" + std::to_wstring(row * 3) + L"%\" align=\"right\"/>";
    // Odd rows are selected and even rows are not, so both source rectangles of the check image
    // get drawn.
    xml += L"<CheckBox width=\"80\" text=\"自动上传\" selected=\"" +
           std::wstring(row % 2 ? L"true" : L"false") +
           L"\" textpadding=\"20,0,0,0\" normalimage=\"file='images/check.png' source='0,0,16,16' "
           L"dest='0,2,16,18'\""
           L" selectedimage=\"file='images/check.png' source='16,0,32,16' dest='0,2,16,18'\"/>";
    xml +=
        L"<Edit width=\"140\" text=\"标签 旅行 风景\" bordersize=\"1\" bordercolor=\"#FFCCD1D7\" "
        L"textpadding=\"4,0,4,0\"/>";
    xml +=
        L"<Button width=\"70\" text=\"开始\" textcolor=\"#FFFFFFFF\""
        L" normalimage=\"file='images/button_blue.png' source='0,0,40,28' corner='6,6,6,6'\"/>";
    xml +=
        L"<Button width=\"60\" text=\"删除\" bkcolor=\"#FFFFFFFF\" bordersize=\"1\" "
        L"bordercolor=\"#FFCCD1D7\"/>";
    // row % 10 puts one digit from 0 to 9 into the time text, so row 13 shows 00:03:12.
    xml += L"<Label width=\"110\" text=\"剩余 00:0" + std::to_wstring(row % 10) +
           L":12\" textcolor=\"#FF8A94A0\"/>";
    xml += L"<Control bkcolor=\"#FFE8F3FE\"/>";
    xml += L"</HorizontalLayout>";
  }
  xml += L"</VerticalLayout></Window>";
  return xml;
}

// A window whose skin is the XML built above, handed over as the skin file's content rather than a
// file name, with an empty skin folder.
class BenchWindow : public DuiLib::WindowImplBase {
 public:
  explicit BenchWindow(std::wstring xml) : xml_(std::move(xml)) {}

 protected:
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return xml_; }
  const wchar_t* GetWindowClassName() const override { return L"BenchWindow"; }

 private:
  std::wstring xml_;
};

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main() {
  // Set before the message loop and the window exist, overwriting any value already in the
  // environment, so that every run paints with the headless backend.
  setenv("ZL_UI_BACKEND", "headless", 1);
  Orvo::FontSystem::LoadAliasFile(ZL_STAGE_DIR "/data/zl-fonts.conf");
  base::MessageLoopForUI loop;
  DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->SetResourcePath(
      ZL_SOURCE_DIR L"/tests/platform/skindo/skins/demo");
  BenchWindow window(BuildSkin());
  // The position and size passed are all zero; the client size is read back afterwards and
  // printed.
  if (!window.Create(nullptr, L"bench", WS_POPUP, 0, 0, 0, 0, 0)) {
    std::fprintf(stderr, "skin_paint: the window could not be built\n");
    return 1;
  }
  window.ShowWindow(true, true);
  const HWND hwnd = window.GetHWND();
  RECT client;
  ::GetClientRect(hwnd, &client);

  // Timed on its own because this first update also pays for loading images and fonts, which later
  // frames do not.
  auto start = std::chrono::steady_clock::now();
  ::UpdateWindow(hwnd);  // first layout and paint: images and fonts load here
  const double first = Milliseconds(std::chrono::steady_clock::now() - start);

  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) {
    // Marks the layout stale and recomputes it without painting, so this loop measures layout
    // alone.
    window.GetPaintManager()->NeedUpdate();
    window.GetPaintManager()->UpdateLayout();
  }
  const double layout = Milliseconds(std::chrono::steady_clock::now() - start) / kFrames;

  start = std::chrono::steady_clock::now();
  // Invalidating the whole client area (null rectangle, no background erase) and then updating
  // paints every control synchronously, so each pass is one full-window frame.
  for (int i = 0; i < kFrames; ++i) {
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::UpdateWindow(hwnd);
  }
  // Average per frame; the ratio divides it by 1000 / 60 = 16.67 ms, so 8.33 ms per frame prints
  // ratio 0.500.
  const double frame = Milliseconds(std::chrono::steady_clock::now() - start) / kFrames;

  std::printf("window %ldx%ld, %d controls, %d frames\n", static_cast<long>(client.right),
              static_cast<long>(client.bottom), kRows * kControlsPerRow, kFrames);
  std::printf("first layout and paint: %.2f ms\n", first);
  std::printf("layout of the whole tree: %.3f ms\n", layout);
  std::printf("full-window paint: %.2f ms per frame\n", frame);
  // Last: the headline, time per frame against one frame at 60 Hz.
  std::printf("ratio: %.3f (%.2f ms per frame / 16.67 ms frame at 60 Hz)\n",
              frame / (1000.0 / 60.0), frame);
  return 0;
}
