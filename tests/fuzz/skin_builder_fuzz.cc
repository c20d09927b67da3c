// The skin builder: XML text built into a headless window (fonts, defaults,
// styles, images, includes, every stock control and layout with its
// attributes), laid out, painted and destroyed. Custom controls of the shared
// library are not built here.
#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_impl_base.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

class SkinWindow : public DuiLib::WindowImplBase {
 public:
  explicit SkinWindow(std::wstring xml) : xml_(std::move(xml)) {}

 protected:
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return xml_; }
  const wchar_t* GetWindowClassName() const override { return L"FuzzSkin"; }

 private:
  std::wstring xml_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zl::fuzz::Setup();
  setenv("ZL_UI_BACKEND", "headless", 1);
  static base::MessageLoopForUI loop;
  // An empty skin folder: included files and images are missing.
  zl::fuzz::WriteScratchFile("skin/.keep", "");
  DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->SetResourcePath(
      zl::fuzz::WideScratchPath("skin"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = zl::fuzz::AsText(data, size);
  // Other text names a skin file.
  if (!text.starts_with('<')) return 0;
  auto window = std::make_unique<SkinWindow>(base::UTF8ToWide(text));
  if (!window->Create(nullptr, L"fuzz", WS_POPUP, 0, 0, 0, 200, 100)) return 0;
  window->ShowWindow(true, true);
  window->GetPaintManager()->UpdateLayout();
  DuiLib::RenderWindowImage(window->GetHWND());
  return 0;
}
