/*
 * Runs a skinned window's message handling. On WM_CREATE it builds the skin document into the
 * paint manager and registers itself as that manager's pre-message filter and notifier.
 * HandleMessage then routes each message in a fixed order: the filter, a switch of overridable
 * handlers, HandleCustomMessage, the paint manager, and finally CWindowWnd. Return and Escape
 * reach ResponseDefaultKeyEvent through the filter hook MessageHandler. OnFinalMessage undoes the
 * registrations made in OnCreate.
 */
#include "platform/skindo/window/window_impl_base.h"

#include "platform/fundo/logging.h"
#include "platform/skindo/core/dialog_builder.h"
#include "platform/skindo/window/window_api.h"

namespace DuiLib {

namespace {

// Covers key messages from WM_KEYDOWN through WM_SYSCHAR plus the mouse range; these are the only
// messages offered to the paint manager's pre-filters.
bool IsInputMessage(UINT message) {
  return (message >= WM_KEYDOWN && message <= WM_SYSCHAR) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

}  // namespace

WindowImplBase::WindowImplBase() = default;
WindowImplBase::~WindowImplBase() = default;

void WindowImplBase::Notify(TNotifyUI&) {}

CControlUI* WindowImplBase::CreateControl(const wchar_t*) { return nullptr; }

// Only Escape is acted on here. Return gets FALSE, so by default it is not marked handled and goes
// on to the focused control.
LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM key) {
  if (key == VK_ESCAPE) {
    Close(IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

// Pre-filter hook. For a Return or Escape key-down it asks ResponseDefaultKeyEvent and marks the
// message handled only when that answer is non-zero; every other message passes through with
// FALSE.
LRESULT WindowImplBase::MessageHandler(UINT message, WPARAM wParam, LPARAM, bool& handled) {
  if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    const LRESULT result = ResponseDefaultKeyEvent(wParam);
    handled = result != 0;
    return result;
  }
  return FALSE;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, bool& handled) {
  handled = true;
  // Init comes first because the resource group, filter and builder calls below all work on the
  // manager bound to this window.
  m_PaintManager.Init(m_hWnd);
  m_PaintManager.SetResourceGroup(GetSkinGroup());
  m_PaintManager.AddPreMessageFilter(this);
  std::wstring file = GetSkinFolder();
  // A separator is added only when one is missing. Folder "skin" and file "main.xml" give
  // "skin/main.xml", a folder ending in a backslash is kept as it is, and an empty folder leaves
  // the file name alone.
  if (!file.empty() && file.back() != L'/' && file.back() != L'\\') file += L'/';
  file += GetSkinFile();
  CDialogBuilder builder;
  CControlUI* root = builder.Create(file, nullptr, this, &m_PaintManager, nullptr, GetSkinGroup());
  if (!root) {
    LOG(ERROR) << "window skin " << file << " not built: " << builder.GetLastError();
    // -1 is the WM_CREATE failure result; the window system's CreateWindowEx answers it by
    // destroying the window and returning no handle.
    return -1;
  }
  m_PaintManager.AttachDialog(root);
  // The notifier and InitWindow come only after the root is attached, so InitWindow can already
  // find the skin's controls.
  m_PaintManager.AddNotifier(this);
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnActivate(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Pre-filters answer first, and only for input messages. A filter that consumes the message
  // returns its result directly, skipping every handler below.
  if (IsInputMessage(message) && m_PaintManager.PreMessageHandler(message, wParam, lParam, result))
    return result;
  bool handled = true;
  switch (message) {
    case WM_CREATE:
      result = OnCreate(message, wParam, lParam, handled);
      break;
    case WM_CLOSE:
      result = OnClose(message, wParam, lParam, handled);
      break;
    case WM_DESTROY:
      result = OnDestroy(message, wParam, lParam, handled);
      break;
    case WM_SIZE:
      result = OnSize(message, wParam, lParam, handled);
      break;
    case WM_SETFOCUS:
      result = OnSetFocus(message, wParam, lParam, handled);
      break;
    case WM_KILLFOCUS:
      result = OnKillFocus(message, wParam, lParam, handled);
      break;
    case WM_SYSCOMMAND:
      result = OnSysCommand(message, wParam, lParam, handled);
      break;
    case WM_KEYDOWN:
      result = OnKeyDown(message, wParam, lParam, handled);
      break;
    case WM_LBUTTONDOWN:
      result = OnLButtonDown(message, wParam, lParam, handled);
      break;
    case WM_LBUTTONUP:
      result = OnLButtonUp(message, wParam, lParam, handled);
      break;
    case WM_MOUSEMOVE:
      result = OnMouseMove(message, wParam, lParam, handled);
      break;
    case WM_GETMINMAXINFO: {
      // The skin's "mininfo" and "maxinfo" bound the window's size.
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      const SIZE low = m_PaintManager.GetMinInfo();
      const SIZE high = m_PaintManager.GetMaxInfo();
      // A zero width means the skin gave no bound, so that limit stays with the system. For
      // example, mininfo 400,300 sets a minimum track size of 400 by 300.
      if (info && low.cx > 0) info->ptMinTrackSize = POINT{low.cx, low.cy};
      if (info && high.cx > 0) info->ptMaxTrackSize = POINT{high.cx, high.cy};
      // A null MINMAXINFO leaves the message unhandled so it continues down the chain.
      handled = info != nullptr;
      break;
    }
    default:
      handled = false;
      break;
  }
  // Messages the switch did not keep try HandleCustomMessage next. WM_ACTIVATE reaches OnActivate
  // only after that, and a handled OnActivate always answers 0.
  if (handled) return result;
  result = HandleCustomMessage(message, wParam, lParam, handled);
  if (handled) return result;
  if (message == WM_ACTIVATE) {
    OnActivate(message, wParam, lParam, handled);
    if (handled) return 0;
  }
  // The paint manager comes next; CWindowWnd's default handling runs only when the manager
  // declines too.
  if (m_PaintManager.MessageHandler(message, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}

void WindowImplBase::OnFinalMessage(HWND) {
  // Drops the filter and notifier added in OnCreate so the paint manager stops calling back into
  // this object once its handle is gone.
  m_PaintManager.RemovePreMessageFilter(this);
  m_PaintManager.RemoveNotifier(this);
}

}  // namespace DuiLib
