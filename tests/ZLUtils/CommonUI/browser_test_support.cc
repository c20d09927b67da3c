#include "tests/ZLUtils/CommonUI/browser_test_support.h"

#include <algorithm>
#include <filesystem>

#include "ZLUtils/ComDef.h"
#include "ZLUtils/CommonUI/BrowserControlWnd.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/netvane/netvane.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_api.h"
#include "tests/support/log_capture.h"
#include "tests/support/ui_driver.h"

namespace zl::test {
namespace {

namespace fs = std::filesystem;

}  // namespace

bool LogHas(const std::string& text) { return LogCapture::Has(text); }

std::vector<std::string> Logs() { return LogCapture::Lines(); }

bool BrowserPage::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd*,
                         DuiLib::CControlUI*) {
  // The skin must contain a control named "browser" that is a BrowserControlUI, since the result
  // is used without a check.
  browser_ = dynamic_cast<BrowserControlUI*>(pm->FindControl(L"browser"));
  browser_->setDelegate(this);
  browser_->navigateUrl(base::UTF8ToWide(url_).c_str(), script_.c_str());
  return true;
}

void BrowserPage::OnBrowserShow() {
  // Each show notice is counted and answered by showing the browser.
  ++heard_->shows;
  browser_->showBrowser(true);
}

bool BrowserPage::OnBeforeNavigate(std::string url) {
  heard_->navigations.push_back(url);
  // The URL is recorded before take answers. An unset take answers false, so the navigation goes
  // ahead.
  return take && take(url);
}

// The dialog's window title is its skin file name.
HWND FindDialog() { return UiDriver::FindWindowByTitle(L"wnd_browser.xml"); }

BrowserControlUI* BrowserOf(HWND dialog) {
  return dynamic_cast<BrowserControlUI*>(UiDriver::FindControl(dialog, L"browser"));
}

RECT HostRect(BrowserControlUI* control) {
  RECT rect{};
  const HWND host = control->window()->GetHWND();
  GetWindowRect(host, &rect);
  POINT corner{rect.left, rect.top};
  ScreenToClient(GetParent(host), &corner);
  // The size is kept. A screen rectangle (130,240)-(450,440) under a parent whose client origin is
  // at (100,200) gives (30,40)-(350,240).
  return RECT{corner.x, corner.y, corner.x + rect.right - rect.left,
              corner.y + rect.bottom - rect.top};
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void BrowserControlTest::SetUp() {
  SimulatorTest::SetUp();
  fs::create_directories(temp_.path() / "skin");
  fs::create_directory_symlink(fs::path(ZL_SOURCE_DIR) / "tests/ZLUtils/CommonUI/skin/BrowserTest",
                               temp_.path() / "skin" / "BrowserTest");
  InstallClientAt(temp_.path() / "bin");
  // Without this link the client finds no browser library, which the no-library tests rely on.
  if (withLibrary_)
    fs::create_symlink(fs::path(ZL_STAGE_DIR) / "bin" / "libwebvane.so",
                       temp_.path() / "bin" / "libwebvane.so");
  LogCapture::Clear();
  // Capture starts from here, so LogHas and Logs see only this test's lines.
  LogCapture::Start(LogCapture::Keep::kMessage);
  zl_common_init();
  op_ = std::make_unique<MainOperation>();
}

void BrowserControlTest::TearDown() {
  // Released in the reverse order of SetUp: the operation goes before the common shut-down.
  op_.reset();
  zl_common_uninit();
  LogCapture::Stop();
  SimulatorTest::TearDown();
}

std::string BrowserControlTest::Page(const std::string& body, const std::string& type) {
  return sim().Url("/diag/page?type=" + nvane::url_escape(type) +
                   "&body=" + nvane::url_escape(body));
}

int BrowserControlTest::Show(BrowserPage* page,
                             const std::function<void(HWND, BrowserControlUI*)>& action) {
  // ShowModal blocks until the dialog closes, so the watcher is set first and runs the action
  // inside the modal loop.
  UiDriver::WhenWindow(FindDialog, [&](HWND dialog) {
    action(dialog, BrowserOf(dialog));
    UiDriver::Close(dialog, IDOK);
  });
  return op_->ShowModal(L"BrowserTest", L"wnd_browser.xml", page);
}

}  // namespace zl::test
