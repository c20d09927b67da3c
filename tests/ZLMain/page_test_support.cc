/*
 * Implements the test pages and the fixture declared in the header. Each TestPage callback appends
 * an "event id" line to the shared Journal, from which tests read order and counts. OnInit keeps
 * the paint manager, window and root so that Find and hwnd work afterwards. The fixture
 * constructor selects the headless backend, links the shipped ZLMain skin and this folder's ZLTest
 * skin into a temporary folder, registers a settings object, starts log capture and only then
 * creates the MainOperation, which the destructor drops first.
 */
#include "tests/ZLMain/page_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "ZLUtils/ShareDataManager.h"
#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/skindo/controls/button.h"
#include "platform/skindo/core/container.h"
#include "platform/skindo/core/ui_system.h"
#include "platform/skindo/window/window_api.h"
#include "tests/support/log_capture.h"

namespace zl::test {

namespace {

namespace fs = std::filesystem;

}  // namespace

bool Journal::Has(const std::string& line) const { return IndexOf(line) >= 0; }

int Journal::Count(const std::string& line) const {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

int Journal::IndexOf(const std::string& line) const {
  const auto found = std::find(lines.begin(), lines.end(), line);
  return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
}

// Tests see a deletion only through this line, so the journal must outlive every page.
TestPage::~TestPage() { Log("delete"); }

void TestPage::Log(const std::string& what) { journal_->lines.push_back(what + " " + id_); }

// Always succeeds; until this runs the stored pointers are null, so Find and hwnd return null.
bool TestPage::OnInit(const std::wstring&, DuiLib::CPaintManagerUI* pm, DuiLib::CWindowWnd* wnd,
                      DuiLib::CControlUI* root) {
  pm_ = pm;
  wnd_ = wnd;
  root_ = root;
  Log("init");
  return true;
}

void TestPage::OnAttach(IMainOperation* manager) {
  op = manager;
  Log("attach");
}

// Logs before running the hook, so a hook already finds its own close line.
void TestPage::OnClose() {
  Log("close");
  if (onClose) onClose();
}

DuiLib::CControlUI* TestPage::Find(const std::wstring& name) const {
  return pm_ && root_ ? pm_->FindSubControlByName(root_, name) : nullptr;
}

DuiLib::CContainerUI* TestPage::GetTabContainer() {
  return tabContainer.empty() ? nullptr : dynamic_cast<DuiLib::CContainerUI*>(Find(tabContainer));
}

// Returns null when no toolbar is named or found. Otherwise the button shows the caption and its
// tag holds the index, and the bar takes ownership only when AddAt succeeds.
DuiLib::CControlUI* TestPage::CreateTabButton(int index, const TabInfo& tab) {
  auto* bar = toolbar.empty() ? nullptr : dynamic_cast<DuiLib::CContainerUI*>(Find(toolbar));
  if (!bar) return nullptr;
  auto button = std::make_unique<DuiLib::CButtonUI>();
  button->SetText(tab.caption);
  button->SetTag(static_cast<UINT_PTR>(index));
  DuiLib::CButtonUI* raw = button.get();
  if (bar->AddAt(raw, index)) (void)button.release();
  return raw;
}

// Records every message and never handles one; only a deactivation also writes a journal line.
bool TestPage::HandleMessage(UINT msg, WPARAM wParam, LPARAM) {
  messages.push_back(msg);
  if (msg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) Log("deactivated");
  return false;
}

// afterOpen rises only after onOpen has returned, so tests can check that this page's code ran to
// the end of the click.
void TestPage::Notify(DuiLib::TNotifyUI& msg) {
  notifications.emplace_back(msg.sType, msg.lParam);
  if (msg.sType == L"click" && msg.pSender && msg.pSender->GetName() == L"btn_open" && onOpen) {
    onOpen();
    ++afterOpen;  // the page must still be alive here
  }
}

bool TestPage::OnDragEnter() {
  Log("dragenter");
  return acceptDrag;
}

void TestPage::OnDragLeave() { Log("dragleave"); }

bool TestPage::OnDropFiles(const std::list<std::wstring>& paths) {
  Log("drop");
  dropped = paths;
  return true;
}

PageFrameworkTest::PageFrameworkTest() {
  setenv("ZL_UI_BACKEND", "headless", 1);
  fs::create_directory_symlink(StageDir() / "skin" / "ZLMain", skins_.path() / "ZLMain");
  fs::create_directory_symlink(fs::path(ZL_SOURCE_DIR) / "tests/ZLMain/skin/ZLTest",
                               skins_.path() / "ZLTest");
  DuiLib::CSingletonBase<DuiLib::CUISystem>::GetInstance()->SetResourcePath(
      base::UTF8ToWide(skins_.path().string()));
  config_.reset(create_persist_config(base::UTF8ToWide((env_.home() / "fixed.json").string()),
                                      base::UTF8ToWide((env_.home() / "varConfig.json").string())));
  // Closing the main window then destroys it instead of minimising it; tests that need the other
  // behaviour set this back to true.
  config_->SetBool("sys", "minOnClose", false);
  getShareDataManager()->Register("ZLPersistConfig", config_.get());
  LogCapture::Clear();
  LogCapture::Start(LogCapture::Keep::kMessage);
  op_ = std::make_unique<MainOperation>();
}

// MainOperation goes first, so pages it still holds are deleted while the settings object is
// registered and the log is captured.
PageFrameworkTest::~PageFrameworkTest() {
  op_.reset();
  getShareDataManager()->Unregister("ZLPersistConfig");
  LogCapture::Stop();
}

TestPage* PageFrameworkTest::OpenMain() {
  TestPage* main = NewPage("main");
  main->tabContainer = L"main_tab";
  main->toolbar = L"toolbar";
  // Deletes the page itself when the create fails, in line with the rule that a failed add leaves
  // the page with its caller.
  if (!op_->CreateMainWindow(L"ZLTest", L"test_main.xml", main)) {
    delete main;
    return nullptr;
  }
  return main;
}

bool PageFrameworkTest::WaitGone(HWND hwnd) {
  return UiDriver::PumpUntil([hwnd] { return !::IsWindow(hwnd); });
}

bool PageFrameworkTest::LogHas(const std::string& text) { return LogCapture::Has(text); }

std::vector<std::string> PageFrameworkTest::Logs() { return LogCapture::Lines(); }

}  // namespace zl::test
