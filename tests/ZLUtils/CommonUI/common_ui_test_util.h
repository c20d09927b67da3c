// Test windows whose skins get the shared library's custom controls, and a
// look at what they paint.
#pragma once

#include <memory>
#include <string>

#include "ZLUtils/CommonUI/CommonCreator.h"
#include "platform/orvo/graphics_context.h"
#include "platform/orvo/image.h"
#include "platform/skindo/window/window_api.h"
#include "tests/platform/skindo/skin_test_util.h"

namespace zl::test {

// A test window that makes its custom tags with the shared control factory.
class FactoryWindow : public TestWindow {
 public:
  using TestWindow::TestWindow;
  DuiLib::CControlUI* CreateControl(const wchar_t* tag) override {
    return get_default_control_creator()->CreateControl(tag);
  }
};

// A picture of one colour.
inline std::shared_ptr<Orvo::Image> SolidImage(int width, int height, Orvo::ARGB color) {
  auto image = Orvo::Image::Create(width, height);
  Orvo::GraphicsContext context(*image);
  context.fillRect(Orvo::SkRect::MakeWH(static_cast<float>(width), static_cast<float>(height)),
                   color);
  return image;
}

class CommonUiTest : public SkinTest {
 protected:
  // A shown window with `xml` at the given size, laid out.
  FactoryWindow* ShowSkin(const std::wstring& xml, const std::wstring& group = L"") {
    factory_windows_.push_back(std::make_unique<FactoryWindow>(xml, group));
    FactoryWindow* window = factory_windows_.back().get();
    EXPECT_NE(window->CreateTopLevel(), nullptr);
    window->ShowWindow(true, true);
    window->GetPaintManager()->UpdateLayout();
    return window;
  }
  // What the window paints now.
  static std::shared_ptr<Orvo::Image> Shot(TestWindow* window) {
    return DuiLib::RenderWindowImage(window->GetHWND());
  }
  static POINT Center(const DuiLib::CControlUI* control) {
    const RECT r = control->GetPos();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  std::vector<std::unique_ptr<FactoryWindow>> factory_windows_;
};

}  // namespace zl::test
