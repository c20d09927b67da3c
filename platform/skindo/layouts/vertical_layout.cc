#include "platform/skindo/layouts/vertical_layout.h"

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

namespace DuiLib {

const wchar_t* CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

void* CVerticalLayoutUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"VerticalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

SIZE CVerticalLayoutUI::LayoutChildren(const RECT& rect) {
  const SIZE scroll = GetScrollPos();
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  int fixed = 0;
  int count = 0;
  std::vector<std::pair<int, int>> limits;
  for (CControlUI* child : m_items) {
    if (!child->IsVisible() || child->IsFloat()) continue;
    const RECT padding = child->GetPadding();
    const SIZE size = child->EstimateSize(SIZE{width - padding.left - padding.right, height});
    if (size.cy == 0)
      limits.emplace_back(child->GetMinHeight(), child->GetMaxHeight());
    else
      fixed += std::clamp<int>(size.cy, child->GetMinHeight(),
                               std::max(child->GetMinHeight(), child->GetMaxHeight()));
    fixed += padding.top + padding.bottom;
    ++count;
  }
  if (count > 1) fixed += (count - 1) * m_iChildPadding;
  const std::vector<int> shares = ShareSpace(height - fixed, limits);

  int y = rect.top - scroll.cy;
  const int top = y;
  int need_x = 0;
  int placed = 0;
  int autos_seen = 0;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* child = m_items[static_cast<size_t>(i)];
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const RECT padding = child->GetPadding();
    const SIZE size = child->EstimateSize(SIZE{width - padding.left - padding.right, height});
    int cy = size.cy;
    if (cy == 0) cy = shares[static_cast<size_t>(autos_seen++)];
    cy = std::clamp<int>(cy, child->GetMinHeight(),
                         std::max(child->GetMinHeight(), child->GetMaxHeight()));
    int cx = size.cx == 0 ? width - padding.left - padding.right : size.cx;
    cx = std::clamp<int>(cx, child->GetMinWidth(),
                         std::max(child->GetMinWidth(), child->GetMaxWidth()));
    cx = std::max(0, cx);
    const int x = rect.left + padding.left - scroll.cx;
    child->SetPos(RECT{x, y + padding.top, x + cx, y + padding.top + cy}, false);
    y += padding.top + cy + padding.bottom + m_iChildPadding;
    need_x = std::max<int>(need_x, cx + padding.left + padding.right);
    ++placed;
  }
  if (placed > 0) y -= m_iChildPadding;
  return SIZE{need_x, y - top};
}

}  // namespace DuiLib
