// skin-shot SKIN.xml OUT.png [--group G] [--size WxH]
// skin-shot SKIN.xml --window [--group G] [--size WxH]
//
// Builds a skin in a headless window and writes what it paints as PNG, or
// with --window shows it in a real window until it is closed (Escape, the
// window manager's close, or a button whose name holds "close"). With
// --group the skin file lies in the folder of that skin group, whose parent
// is the skin folder; without it the skin's own folder is the skin folder.
// Custom controls of the shared library are available as in the client.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ZLUtils/CommonUI/CommonCreator.h"
#include "platform/fundo/message_loop.h"
#include "platform/fundo/strings.h"
#include "platform/orvo/image.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/window/window_api.h"
#include "platform/skindo/window/window_impl_base.h"
#include "platform/skindo/window/window_system.h"

namespace {

namespace fs = std::filesystem;

class ShotWindow : public DuiLib::WindowImplBase {
 public:
  ShotWindow(std::wstring file, std::wstring group)
      : file_(std::move(file)), group_(std::move(group)) {}

  DuiLib::CControlUI* CreateControl(const wchar_t* tag) override {
    return get_default_control_creator()->CreateControl(tag);
  }
  void Notify(DuiLib::TNotifyUI& msg) override {
    if (msg.sType == L"click" && msg.pSender &&
        msg.pSender->GetName().find(L"close") != std::wstring::npos) {
      Close(IDCANCEL);
      return;
    }
    WindowImplBase::Notify(msg);
  }

 protected:
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return file_; }
  std::wstring GetSkinGroup() override { return group_; }
  const wchar_t* GetWindowClassName() const override { return L"SkinShot"; }

 private:
  std::wstring file_;
  std::wstring group_;
};

int Usage() {
  std::fprintf(stderr,
               "usage: skin-shot SKIN.xml OUT.png [--group G] [--size WxH]\n"
               "       skin-shot SKIN.xml --window [--group G] [--size WxH]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string skin, out, group;
  int width = 0, height = 0;
  bool show = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--group" && i + 1 < argc) {
      group = argv[++i];
    } else if (arg == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
        return Usage();
    } else if (arg == "--window") {
      show = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (skin.empty()) {
      skin = arg;
    } else if (out.empty()) {
      out = arg;
    } else {
      return Usage();
    }
  }
  if (skin.empty() || out.empty() == !show) return Usage();

  std::error_code error;
  const fs::path path = fs::absolute(skin, error);
  if (error || !fs::is_regular_file(path)) {
    std::fprintf(stderr, "skin-shot: no skin file %s\n", skin.c_str());
    return 1;
  }
  fs::path root = path.parent_path();
  if (!group.empty()) {
    if (root.filename() != group) {
      std::fprintf(stderr, "skin-shot: %s is not in the folder of skin group %s\n", skin.c_str(),
                   group.c_str());
      return 1;
    }
    root = root.parent_path();
  }

  if (!show) setenv("ZL_UI_BACKEND", "headless", 1);
  base::MessageLoopForUI loop;
  DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->SetResourcePath(
      base::UTF8ToWide(root.string()));
  ShotWindow window(base::UTF8ToWide(path.filename().string()), base::UTF8ToWide(group));
  if (!window.Create(nullptr, L"skin-shot", WS_POPUP, 0, 0, 0, 0, 0)) {
    std::fprintf(stderr, "skin-shot: cannot build %s\n", skin.c_str());
    return 1;
  }
  if (width > 0) window.ResizeClient(width, height);
  RECT client;
  ::GetClientRect(window.GetHWND(), &client);
  if (IsRectEmpty(client)) window.ResizeClient(800, 600);
  if (show) {
    if (DuiLib::WindowSystem::Get().backend().GetName() == std::string("headless")) {
      std::fprintf(stderr, "skin-shot: --window needs a display\n");
      return 1;
    }
    window.CenterWindow();
    window.ShowModal();
    return 0;
  }
  window.ShowWindow(true, true);
  auto image = DuiLib::RenderWindowImage(window.GetHWND());
  if (!image || !image->writePng(out)) {
    std::fprintf(stderr, "skin-shot: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s: %dx%d\n", out.c_str(), image->width(), image->height());
  return 0;
}
