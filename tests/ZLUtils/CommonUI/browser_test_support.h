// A modal dialog with a browser control (skin "wnd_browser.xml" of the test
// group "BrowserTest") against the simulator, for the browser tests of both
// window backends.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZLMain/MainOperation.h"
#include "ZLUtils/CommonUI/BrowserControlUI.h"
#include "ZLUtils/CommonUI/BrowserDelegate.h"
#include "platform/fundo/message_loop.h"
#include "tests/support/sim_fixture.h"

namespace zl::test {

// What the page's delegate heard; outlives the page.
struct Heard {
  std::vector<std::string> json;
  std::vector<std::string> navigations;
  int shows = 0;
  int placed = 0;
};

class BrowserPage final : public IPageLogic, public BrowserDelegate {
 public:
  BrowserPage(Heard* heard, std::string url, std::string script)
      : heard_(heard), url_(std::move(url)), script_(std::move(script)) {}

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void OnBrowserShow() override;
  void OnReturnJson(std::string json) override { heard_->json.push_back(std::move(json)); }
  void OnBrowserPlaced() override { ++heard_->placed; }
  bool OnBeforeNavigate(std::string url) override;

  // Answers OnBeforeNavigate (all false when unset).
  std::function<bool(const std::string& url)> take;

 private:
  Heard* heard_;
  std::string url_;
  std::string script_;
  BrowserControlUI* browser_ = nullptr;
};

// Log lines written since the fixture's set-up.
bool LogHas(const std::string& text);
std::vector<std::string> Logs();
HWND FindDialog();
BrowserControlUI* BrowserOf(HWND dialog);
// The host window's rectangle in its parent's client space.
RECT HostRect(BrowserControlUI* control);
bool SameRect(const RECT& a, const RECT& b);

class BrowserControlTest : public SimulatorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A page of the service host (the simulator's https listener) with that
  // body and content type.
  std::string Page(const std::string& body, const std::string& type = "text/html");
  // Shows the dialog, runs `action` on it and closes it; the dialog's result.
  int Show(BrowserPage* page, const std::function<void(HWND, BrowserControlUI*)>& action);

  bool withLibrary_ = true;
  base::MessageLoopForUI loop_;
  TempDir temp_;
  std::unique_ptr<MainOperation> op_;
  Heard heard_;
};

}  // namespace zl::test
