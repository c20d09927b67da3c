/*
 * Hosts a page in a skinned native window. The factory functions create the window; OnCreate
 * builds the page's skin, attaches it and calls the page's OnInit. Messages, notifications and
 * default keys then reach the page, and OnClose applies the close rule for the window's kind. File
 * drags go through DragEnter, DragOver and Drop, which pick the receiving page under the cursor
 * and queue the files; a message posted to the window later delivers them through DeliverDrop.
 * OnFinalMessage drops the drag state and reports the window's end to the page manager.
 */
#include "ZLMain/WrapMainWnd.h"

#include <algorithm>
#include <vector>

#include "ZLMain/IMainOperation.h"
#include "ZLMain/WrapPage.h"
#include "ZLUtils/PersistConfig.h"
#include "ZLUtils/ShareDataManager.h"
#include "ZLUtils/SharedRecords.h"
#include "platform/fundo/logging.h"
#include "platform/skindo/core/dialog_builder.h"
#include "platform/skindo/window/window_api.h"

namespace {

constexpr DWORD kMainWindowStyle = 0x868A0000;
constexpr DWORD kTabWindowStyle = 0x46000000;
constexpr DWORD kPopupWindowStyle = 0x96000000;
constexpr DWORD kOtherWindowStyle = 0x06000000;
constexpr int kMainWidth = 1002;
constexpr int kMainHeight = 650;
constexpr int kPageWidth = 700;
constexpr int kPageHeight = 451;
// The render device the windows were made for; all painting is cairo here.
constexpr int kRenderDeviceType = 2;
constexpr wchar_t kShadowImage[] = L"file='Misc/wnd_shadow.png' corner='8,8,8,8' hole='true'";

// Modal, modeless and focus pages share one style; an unknown kind gets the fallback style.
DWORD StyleOf(int kind) {
  switch (kind) {
    case kPageMainWindow:
      return kMainWindowStyle;
    case kPageTab:
      return kTabWindowStyle;
    case kPageModal:
    case kPageModeless:
    case kPageFocus:
      return kPopupWindowStyle;
    default:
      return kOtherWindowStyle;
  }
}

// False when no config is registered.
bool MinimizeOnClose() {
  auto* config = GetSharedObject<ZLPersistConfig>("ZLPersistConfig");
  return config && config->GetBool("sys", "minOnClose", false);
}

// "." and ".." (alone or as the last part of a path) are no files to drop.
bool IsDotEntry(const std::wstring& path) {
  // Both separators count; for example "C:\dir\.." ends in ".." and is skipped, while "a.b" is
  // kept.
  const size_t slash = path.find_last_of(L"/\\");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  return name == L"." || name == L"..";
}

// When creation fails, the returned null lets the unique_ptr free the unused window object.
std::unique_ptr<WrapMainWnd> CreateWindowOfKind(IMainOperation* manager, const std::wstring& plugin,
                                                const std::wstring& pageName, IPageLogic* page,
                                                HWND owner, int kind, const std::wstring& title,
                                                int width, int height) {
  auto window = std::make_unique<WrapMainWnd>(manager, plugin, pageName, page, kind);
  if (!window->Create(owner, title.c_str(), StyleOf(kind), 0, 0, 0, width, height)) {
    LOG(ERROR) << "no window for page " << plugin << "/" << pageName;
    return nullptr;
  }
  return window;
}

}  // namespace

WrapMainWnd::WrapMainWnd(IMainOperation* manager, const std::wstring& plugin,
                         const std::wstring& pageName, IPageLogic* page, int kind)
    : kind_(kind), pageName_(pageName), plugin_(plugin), page_(page), manager_(manager) {}

// Releases our reference only if OnFinalMessage has not already done so, because that method nulls
// dropTarget_.
WrapMainWnd::~WrapMainWnd() {
  if (dropTarget_) {
    dropTarget_->Detach();
    dropTarget_->Release();
  }
}

// Returning -1 aborts window creation, so created_ stays false and the manager never hears of this
// window's end.
LRESULT WrapMainWnd::OnCreate(UINT, WPARAM, LPARAM, bool& handled) {
  handled = true;
  m_PaintManager.Init(m_hWnd, kRenderDeviceType);
  m_PaintManager.SetResourceGroup(plugin_);
  m_PaintManager.AddPreMessageFilter(this);
  DuiLib::CDialogBuilder builder;
  root_ = builder.Create(pageName_, nullptr, this, &m_PaintManager, nullptr, plugin_);
  if (!root_) {
    LOG(ERROR) << "skin " << plugin_ << "/" << pageName_ << ": " << builder.GetLastError();
    return -1;
  }
  // Only the main, modal and modeless windows get the shadow; tab and focus windows do not.
  if (kind_ == kPageMainWindow || kind_ == kPageModal || kind_ == kPageModeless) {
    m_PaintManager.GetShadow()->ShowShadow(true);
    m_PaintManager.GetShadow()->SetImage(kShadowImage);
  }
  // The dialog is attached before OnInit, so the page can already find its controls there.
  m_PaintManager.AttachDialog(root_);
  m_PaintManager.AddNotifier(this);
  if (page_) page_->OnInit(plugin_, &m_PaintManager, this, root_);
  dropTarget_ = new CDropTargetEx(m_hWnd, this);
  dropTarget_->AddRef();
  dropTarget_->Register();
  created_ = true;
  return 0;
}

// Setting handled to true stops the close; leaving it false lets the default close go ahead.
LRESULT WrapMainWnd::OnClose(UINT, WPARAM wParam, LPARAM, bool& handled) {
  handled = false;
  switch (kind_) {
    case kPageMainWindow:
      // A close that comes from the tray's exit always goes on to QueryClose instead of hiding the
      // window.
      if (wParam != kCloseFromTrayExit && MinimizeOnClose()) {
        // Hidden only while a tray icon can bring it back; else minimised, so
        // it stays in the task bar.
        if (DuiLib::IsTrayIconShown(m_hWnd))
          ShowWindow(false);
        else
          ::ShowWindow(m_hWnd, SW_MINIMIZE);
        handled = true;
        return 0;
      }
      // A false answer from QueryClose marks the message handled, which keeps the window open.
      handled = !manager_->QueryClose();
      return 0;
    case kPageModal:
      handled = !manager_->QueryClose();
      return 0;
    case kPageModeless:
    case kPageFocus:
      return 0;
    default:
      LOG(ERROR) << "Assert failed: 0. ";
      return 0;
  }
}

LRESULT WrapMainWnd::HandleCustomMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                         bool& handled) {
  handled = false;
  // A focus page closes as soon as its window loses activation.
  if (kind_ == kPageFocus && message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) {
    Close(IDCANCEL);
    return 0;
  }
  // The tray that held the hidden main window went: it comes back minimised.
  if (kind_ == kPageMainWindow && message == WM_TRAYICONSHOWN && !lParam &&
      !::IsWindowVisible(m_hWnd) && !DuiLib::IsTrayIconShown(m_hWnd))
    ::ShowWindow(m_hWnd, SW_SHOWMINNOACTIVE);
  if (message == WM_PAGE_DROPFILES) {
    handled = true;
    DeliverDrop(reinterpret_cast<IPageLogic*>(wParam));
  }
  // The page sees every message, including the drop message, and its answer decides handled.
  if (page_) handled = page_->HandleMessage(message, wParam, lParam);
  return 0;
}

LRESULT WrapMainWnd::ResponseDefaultKeyEvent(WPARAM key) {
  if (page_) page_->OnKeyEvent(key);
  return FALSE;
}

// The page sees each notification before the base window, and tab windows do not close on
// "btn_close".
void WrapMainWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (page_) page_->Notify(msg);
  PageWindow::Notify(msg);
  if (msg.sType == DuiLib::DUI_MSGTYPE_CLICK && msg.pSender &&
      msg.pSender->GetName() == L"btn_close" &&
      (kind_ == kPageMainWindow || kind_ == kPageModal || kind_ == kPageModeless ||
       kind_ == kPageFocus))
    Close(IDCANCEL);
}

DuiLib::CControlUI* WrapMainWnd::CreateControl(const wchar_t* className) {
  return create_page_control(page_, className);
}

// The base class runs first; the drag state is then cleared so no drop is delivered after the
// window's end.
void WrapMainWnd::OnFinalMessage(HWND hwnd) {
  PageWindow::OnFinalMessage(hwnd);
  RevokeDragDrop(hwnd);
  if (dropTarget_) {
    dropTarget_->Detach();
    dropTarget_->Release();
    dropTarget_ = nullptr;
  }
  ForgetDrag();
  pendingDrops_.clear();
  // The manager may delete this object: nothing may follow.
  if (created_ && manager_) manager_->OnPageDestroyed(page_);
}

DuiLib::CControlUI* WrapMainWnd::ControlAt(POINTL screen) {
  POINT point{screen.x, screen.y};
  ::ScreenToClient(m_hWnd, &point);
  // Layout is brought up to date so the hit test uses the current control positions.
  m_PaintManager.UpdateLayout();
  return m_PaintManager.FindControl(point);
}

void WrapMainWnd::ForgetDrag() {
  dropped_.clear();
  hovered_ = nullptr;
  receiver_ = nullptr;
  receiverAccepts_ = false;
}

// Only the file list is gathered here; the effect stays none until DragOver finds a receiver. A
// disabled window or data without files leaves dropped_ empty, so every later DragOver answers
// none.
HRESULT WrapMainWnd::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  if (effect) *effect = DROPEFFECT_NONE;
  dropped_.clear();
  if (!::IsWindowEnabled(m_hWnd) || !data) return S_OK;
  std::vector<std::wstring> files;
  if (data->GetFiles(&files) != S_OK) return S_OK;
  for (auto& file : files)
    if (!IsDotEntry(file)) dropped_.push_back(std::move(file));
  return S_OK;
}

// The receiving page is looked up only when the hovered control changes. On a change of page, the
// old page gets OnDragLeave and the new one OnDragEnter, and the answer is cached. So moving
// across two controls of the same page calls neither.
HRESULT WrapMainWnd::DragOver(DWORD, POINTL pt, DWORD* effect) {
  DWORD answer = DROPEFFECT_NONE;
  if (!dropped_.empty()) {
    if (DuiLib::CControlUI* control = ControlAt(pt)) {
      if (control != hovered_) {
        hovered_ = control;
        IPageLogic* page = manager_->FindPageByControl(page_, control);
        if (page != receiver_) {
          if (receiver_) receiver_->OnDragLeave();
          receiver_ = page;
          receiverAccepts_ = page && page->OnDragEnter();
        }
      }
      answer = receiverAccepts_ ? DROPEFFECT_LINK : DROPEFFECT_NONE;
    }
  }
  if (effect) *effect = answer;
  return S_OK;
}

HRESULT WrapMainWnd::DragLeave() {
  // The receiver is saved before the state is cleared, so it is told after this window has
  // forgotten the drag.
  IPageLogic* receiver = receiver_;
  ForgetDrag();
  if (receiver) receiver->OnDragLeave();
  return S_OK;
}

// The effect reported to the drag source stays none even when files are accepted.
HRESULT WrapMainWnd::Drop(IDataObject*, DWORD, POINTL pt, DWORD* effect) {
  if (effect) *effect = DROPEFFECT_NONE;
  if (dropped_.empty() || !::IsWindowEnabled(m_hWnd)) {
    DragLeave();
    return S_OK;
  }
  DuiLib::CControlUI* control = ControlAt(pt);
  // The target is looked up again at the drop point rather than taken from the last DragOver.
  IPageLogic* target = control ? manager_->FindPageByControl(page_, control) : nullptr;
  if (receiver_ && receiver_ != target) receiver_->OnDragLeave();
  if (target) {
    // The target's hover state ends before its files are queued. The post makes OnDropFiles run
    // later from the message loop, not inside the drop callback.
    target->OnDragLeave();
    pendingDrops_.push_back(PendingDrop{target, std::move(dropped_)});
    PostMessage(WM_PAGE_DROPFILES, reinterpret_cast<WPARAM>(target), 0);
  }
  ForgetDrag();
  return S_OK;
}

void WrapMainWnd::DeliverDrop(IPageLogic* receiver) {
  if (!receiver) return;
  // The oldest pending drop for this receiver is taken first, matching the order of the posted
  // messages.
  const auto found =
      std::find_if(pendingDrops_.begin(), pendingDrops_.end(),
                   [receiver](const PendingDrop& drop) { return drop.receiver == receiver; });
  if (found == pendingDrops_.end()) return;
  const std::list<std::wstring> paths = std::move(found->paths);
  pendingDrops_.erase(found);
  // The receiver may have been closed since the drop: only an open page of
  // this window's tree gets the files.
  if (!root_ || !manager_->FindPageByControl(receiver, root_)) {
    LOG(INFO) << "dropped files for a closed page discarded";
    return;
  }
  receiver->OnDropFiles(paths);
}

std::unique_ptr<WrapMainWnd> create_main_window(IMainOperation* manager, const std::wstring& plugin,
                                                const std::wstring& pageName, IPageLogic* page) {
  // The title comes from the fixed info record; the window has no owner.
  return CreateWindowOfKind(manager, plugin, pageName, page, nullptr, kPageMainWindow,
                            fixed_info_record().windowName, kMainWidth, kMainHeight);
}

std::unique_ptr<WrapMainWnd> create_page_window(IMainOperation* manager, const std::wstring& plugin,
                                                const std::wstring& pageName, IPageLogic* page,
                                                HWND owner, int kind) {
  // The page name doubles as the window title.
  return CreateWindowOfKind(manager, plugin, pageName, page, owner, kind, pageName, kPageWidth,
                            kPageHeight);
}
