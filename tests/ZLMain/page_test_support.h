// Small test pages and a fixture for the page framework in the headless
// window backend: the skin group "ZLTest" of this folder beside the shipped
// "ZLMain" group, a settings object in the registry, captured log lines.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ZLMain/IMainOperation.h"
#include "ZLMain/MainOperation.h"
#include "ZLUtils/PersistConfig.h"
#include "platform/fundo/message_loop.h"
#include "platform/skindo/core/paint_manager.h"
#include "platform/skindo/window/window_wnd.h"
#include "tests/support/test_environment.h"
#include "tests/support/ui_driver.h"

namespace zl::test {

// What the pages saw, in order: "init x", "attach x", "close x", "delete x",
// "dragenter x", "dragleave x", "drop x".
struct Journal {
  std::vector<std::string> lines;
  bool Has(const std::string& line) const;
  int Count(const std::string& line) const;
  // Position of a line, -1 when absent.
  int IndexOf(const std::string& line) const;
};

class TestPage : public IPageLogic {
 public:
  TestPage(Journal* journal, std::string id) : journal_(journal), id_(std::move(id)) {}
  ~TestPage() override;

  bool OnInit(const std::wstring& plugin, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
              DuiLib::CControlUI* root) override;
  void OnAttach(IMainOperation* op) override;
  bool CanClose() override { return canClose; }
  void OnClose() override;
  DuiLib::CContainerUI* GetTabContainer() override;
  DuiLib::CControlUI* CreateTabButton(int index, const TabInfo& tab) override;
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  bool OnDragEnter() override;
  void OnDragLeave() override;
  bool OnDropFiles(const std::list<std::wstring>& paths) override;

  HWND hwnd() const { return wnd_ ? wnd_->GetHWND() : nullptr; }
  DuiLib::CControlUI* root() const { return root_; }
  DuiLib::CControlUI* Find(const std::wstring& name) const;

  // Settings of the page.
  bool canClose = true;
  bool acceptDrag = true;
  std::wstring tabContainer;      // control name answered by GetTabContainer
  std::wstring toolbar;           // where CreateTabButton puts buttons
  std::function<void()> onOpen;   // "click" on "btn_open"
  std::function<void()> onClose;  // runs inside OnClose

  // What the page saw.
  IMainOperation* op = nullptr;
  std::vector<UINT> messages;
  std::vector<std::pair<std::wstring, LPARAM>> notifications;
  std::list<std::wstring> dropped;
  int afterOpen = 0;

 private:
  void Log(const std::string& what);

  Journal* journal_;
  std::string id_;
  DuiLib::CPaintManagerUI* pm_ = nullptr;
  DuiLib::CWindowWnd* wnd_ = nullptr;
  DuiLib::CControlUI* root_ = nullptr;
};

class PageFrameworkTest : public ::testing::Test {
 protected:
  PageFrameworkTest();
  ~PageFrameworkTest() override;

  // The main window with the page "main" (tab container "main_tab").
  TestPage* OpenMain();
  TestPage* NewPage(const std::string& id) { return new TestPage(&journal_, id); }
  // Runs the loop until the window is gone.
  static bool WaitGone(HWND hwnd);
  static bool LogHas(const std::string& text);
  static std::vector<std::string> Logs();

  base::MessageLoopForUI loop_;
  ScopedUserEnvironment env_;
  TempDir skins_;
  std::unique_ptr<ZLPersistConfig> config_;
  Journal journal_;
  std::unique_ptr<MainOperation> op_;
};

}  // namespace zl::test
