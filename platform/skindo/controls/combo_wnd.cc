/*
 * The pop-up of a combo box. Open creates the window at the full drop-box height; its WM_CREATE
 * fills a list with copies of the owner's items; Open then measures the visible items and shrinks
 * and re-places the window to fit them. A click on an item or Return goes through Choose, which
 * closes the window once and then passes the index to the owner's SelectItem. OnFinalMessage tells
 * the owner the pop-up is gone and deletes the object.
 */
#include "platform/skindo/controls/combo_wnd.h"

#include <algorithm>

#include "platform/skindo/controls/combo.h"
#include "platform/skindo/controls/list.h"
#include "platform/skindo/controls/list_label_element.h"
#include "platform/skindo/window/window_api.h"

namespace DuiLib {

CComboWnd* CComboWnd::Open(CComboUI* owner) {
  CPaintManagerUI* manager = owner->GetManager();
  if (!manager || !::IsWindow(manager->GetPaintWindow())) return nullptr;
  auto* window = new CComboWnd(owner);
  const RECT place = window->PlaceBelowOwner(owner->GetDropBoxSize().cy);
  // Create runs WM_CREATE, so the item copies exist before the measuring below; on failure the
  // object is deleted here.
  if (!window->Create(manager->GetPaintWindow(), L"", WS_POPUP, WS_EX_TOOLWINDOW, place)) {
    delete window;
    return nullptr;
  }
  // Shrink to the items when they need less than the drop box height.
  window->m_pm.UpdateLayout();
  // The 2 covers the list's one-pixel inset at top and bottom; three visible items 22 high give
  // 68, which stays under the default 150.
  int content = 2;
  for (int i = 0; i < window->m_pList->GetCount(); ++i) {
    CControlUI* item = window->m_pList->GetItemAt(i);
    if (item->IsVisible()) content += item->EstimateSize(SIZE{place.right - place.left, 0}).cy;
  }
  // The height is capped at the drop-box height and never below 8, which an empty list gets.
  const int height = std::min<int>(place.bottom - place.top, std::max(content, 8));
  // Placing again is needed because whether the pop-up flips above the box depends on its height.
  const RECT final_place = window->PlaceBelowOwner(height);
  ::SetWindowPos(window->GetHWND(), nullptr, final_place.left, final_place.top,
                 final_place.right - final_place.left, final_place.bottom - final_place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  window->ShowWindow(true, true);
  // Focus goes to the list so arrow keys reach it.
  window->m_pm.SetFocusNeeded(window->m_pList);
  return window;
}

// Returns screen coordinates of width drop.cx, or the box's width when that is 0. The pop-up moves
// above the box only when it would pass the work area's bottom and fits above; otherwise it stays
// below even if clipped.
RECT CComboWnd::PlaceBelowOwner(int height) const {
  const RECT box = m_pOwner->GetPos();
  POINT origin{box.left, box.bottom};
  POINT top_left{box.left, box.top};
  const HWND parent = m_pOwner->GetManager()->GetPaintWindow();
  ::ClientToScreen(parent, &origin);
  ::ClientToScreen(parent, &top_left);
  const SIZE drop = m_pOwner->GetDropBoxSize();
  const int width = drop.cx > 0 ? drop.cx : box.right - box.left;
  RECT place{origin.x, origin.y, origin.x + width, origin.y + height};
  const RECT work = GetWorkArea();
  if (place.bottom > work.bottom && top_left.y - height >= work.top) {
    place.top = top_left.y - height;
    place.bottom = top_left.y;
  }
  return place;
}

void CComboWnd::Choose(int index) {
  // The flag makes Choose act once even when a click and Return both arrive.
  if (m_bChosen) return;
  m_bChosen = true;
  CComboUI* owner = m_pOwner;
  Close(IDOK);
  // Last: the page's handler may delete the combo box and with it this window.
  if (owner && index >= 0) owner->SelectItem(index, false, true);
}

void CComboWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_ITEMCLICK && msg.pSender && m_pList) {
    // The pop-up list's indexes match the owner's, because the copies were added in the owner's
    // order.
    Choose(m_pList->GetItemIndex(msg.pSender));
  }
}

LRESULT CComboWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      m_pm.Init(m_hWnd);
      m_pm.SetResourceGroup(m_pOwner->GetManager()->GetResourceGroup());
      m_pList = new CListUI;
      m_pList->SetBkColor(0xFFFFFFFF);
      m_pList->SetBorderColor(0xFFABADB3);
      m_pList->SetBorderSize(1);
      m_pList->SetInset(RECT{1, 1, 1, 1});
      *m_pList->GetListInfo() = *m_pOwner->GetListInfo();
      m_pm.AttachDialog(m_pList);
      m_pList->ApplyAttributeList(m_pOwner->GetDropBoxAttributeList());
      for (int i = 0; i < m_pOwner->GetCount(); ++i) {
        CControlUI* original = m_pOwner->GetItemAt(i);
        auto* copy = new CListLabelElementUI;
        copy->SetName(original->GetName());
        copy->SetText(original->GetText());
        copy->SetTag(original->GetTag());
        copy->SetEnabled(original->IsEnabled());
        copy->SetVisible(original->IsVisible());
        copy->SetFixedHeight(original->GetFixedHeight());
        m_pList->Add(copy);
      }
      // Mirrors the owner's selection without sending an event.
      m_pList->SelectItem(m_pOwner->GetCurSel(), false, false);
      m_pm.AddNotifier(this);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) Close(IDCANCEL);
      break;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        Close(IDCANCEL);
        return 0;
      }
      if (wParam == VK_RETURN) {
        // With no current item, -1 reaches Choose, which closes without selecting.
        Choose(m_pList ? m_pList->GetCurSel() : -1);
        return 0;
      }
      break;
    default:
      break;
  }
  LRESULT result = 0;
  if (m_pm.MessageHandler(message, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}

void CComboWnd::OnFinalMessage(HWND) {
  // Detach has nulled m_pOwner when the combo is gone, so the owner is told only while it lives.
  if (m_pOwner) m_pOwner->OnDropClosed();
  delete this;
}

}  // namespace DuiLib
